#include "app/ui/rp_note.h"

#include "app/ui/palette.h"
#include "app/ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace corvelle {

QFont RPNote::font()
{
    return Theme::font(11);
}

RPNote::RPNote(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void RPNote::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_heights.clear();
    updateGeometry();
    update();
}

// Lays the text out at `width`, drawing it when given a painter; returns the height.
double RPNote::layoutText(double width, QPainter *painter) const
{
    QTextLayout layout(m_text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    const QFontMetricsF metrics(font());
    double y = 0;
    int lines = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1.0, width));
        if (lines > 0)
            y += extraLineSpacing;
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++lines;
    }
    layout.endLayout();
    if (painter) {
        painter->setPen(Palette::textFaint());
        layout.draw(painter, QPointF());
    }
    return std::ceil(y);
}

int RPNote::heightForWidth(int width) const
{
    // A layout pass asks for the same few widths many times; shaping the text each time was much of
    // the inspector's relayout after an edit.
    for (const auto &[w, h] : m_heights)
        if (w == width)
            return h;
    const int height = int(layoutText(width, nullptr));
    if (m_heights.size() >= 4)
        m_heights.removeFirst();
    m_heights.append({width, height});
    return height;
}

QSize RPNote::sizeHint() const
{
    const int w = 240;
    return { w, heightForWidth(w) };
}

QSize RPNote::minimumSizeHint() const
{
    return { 40, int(std::ceil(QFontMetricsF(font()).height())) };
}

void RPNote::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    layoutText(width(), &painter);
}

} // namespace corvelle
