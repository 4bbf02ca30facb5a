/*
 * Paints a text wrapped to the widget's width and reports the height this takes; measuring and
 * painting both go through lines(), so they break the text alike at the same width.
 */
#include "app/ui/wrapped_text.h"

#include "app/ui/info_card.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace corvelle {

WrappedText::WrappedText(const QString &text, const QFont &font, const QColor &color, int maxLines,
    double lineSpacing, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_font(font)
    , m_color(color)
    , m_maxLines(maxLines)
    , m_lineSpacing(lineSpacing)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag in the policy, layouts would not ask heightForWidth() and would settle for
    // the plain size hint.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WrappedText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

QStringList WrappedText::lines(int width) const
{
    // A widget without any width yet still wraps as if it were 1 px wide, never 0 or less.
    return InfoCard::wrappedLines(m_text, m_font, std::max(1, width), m_maxLines);
}

int WrappedText::heightForWidth(int width) const
{
    const qsizetype n = lines(width).size();
    const double line = QFontMetricsF(m_font).height();
    // Spacing goes between lines only: three lines of 18 px with a spacing of 2 give 3 * 18 + 2 *
    // 2 = 58. The max keeps an empty list at 0.
    return int(std::ceil(n * line + std::max<qsizetype>(0, n - 1) * m_lineSpacing));
}

QSize WrappedText::sizeHint() const
{
    return { 200, heightForWidth(width() > 0 ? width() : 200) };
}

QSize WrappedText::minimumSizeHint() const
{
    // One line: the layouts ask heightForWidth for the rest, at the width they give.
    return { 0, int(std::ceil(QFontMetricsF(m_font).height())) };
}

void WrappedText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(m_font);
    painter.setPen(m_color);
    const double line = QFontMetricsF(m_font).height();
    double y = 0;
    for (const QString &text : lines(width())) {
        painter.drawText(
            QRectF(0, y, width(), line), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        y += line + m_lineSpacing;
    }
}

} // namespace corvelle
