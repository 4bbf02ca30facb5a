/*
 * Paints one text in one font and colour, and tells layouts how much room it needs. A setter
 * stores its value, then asks for a new layout pass, a repaint or both. Measuring and painting
 * read the same fields, so font, wrapping and spacing must be treated alike in both, or the text
 * will not fit its widget.
 */
#include "app/setup/setup_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace corvelle {

SetupText::SetupText(const QString &text, QFont font, QColor color, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_font(std::move(font))
    , m_color(std::move(color))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Mouse events go to whatever lies beneath, so the label does not swallow clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SetupText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // This only reaches the layout; the repaint is requested separately because new text of the
    // same size would otherwise not be drawn.
    updateGeometry();
    update();
}

void SetupText::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void SetupText::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void SetupText::setWrap(bool wrap)
{
    m_wrap = wrap;
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(wrap);
    setSizePolicy(policy);
    updateGeometry();
}

void SetupText::setElide(bool elide)
{
    m_elide = elide;
    // An ignored width policy lets the layout make the line narrower than its text, and paintEvent
    // then elides it.
    if (elide)
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    updateGeometry();
}

void SetupText::setMinimumTextHeight(int height)
{
    m_minHeight = height;
    updateGeometry();
}

QSize SetupText::sizeHint() const
{
    const QFontMetricsF metrics(m_font);
    double width = 0;
    for (const QString &line : m_text.split(QLatin1Char('\n')))
        width = std::max(width, metrics.horizontalAdvance(line));
    const int lines = int(m_text.count(QLatin1Char('\n'))) + 1;
    // Extra spacing goes between lines only: two lines of 16 with 4 extra give 36, not 40.
    const double height = lines * metrics.height() + (lines - 1) * m_lineSpacing;
    return { int(std::ceil(width)), std::max(m_minHeight, int(std::ceil(height))) };
}

QSize SetupText::minimumSizeHint() const
{
    if (m_wrap || m_elide)
        return { 0, m_wrap ? 0 : sizeHint().height() };
    return sizeHint();
}

int SetupText::heightForWidth(int width) const
{
    if (!m_wrap)
        return sizeHint().height();
    const QFontMetricsF metrics(m_font);
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, width, 1e6), int(Qt::TextWordWrap | (m_alignment & Qt::AlignHorizontal_Mask)), m_text);
    // The line count is recovered from the measured height: 48 at a line spacing of 16 is 3 lines,
    // so 4 extra adds 8 and gives 56. Counting at least one line keeps empty text from subtracting
    // spacing.
    const int lines = std::max(1, int(std::round(bounds.height() / metrics.lineSpacing())));
    return std::max(m_minHeight, int(std::ceil(bounds.height() + (lines - 1) * m_lineSpacing)));
}

void SetupText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(m_font);
    painter.setPen(m_color);
    const QFontMetricsF metrics(m_font);
    if (m_wrap) {
        if (m_lineSpacing <= 0) {
            painter.drawText(rect(), int(Qt::TextWordWrap | m_alignment), m_text);
            return;
        }
        // Extra leading between wrapped lines.
        QTextLayout layout(m_text, m_font);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        option.setAlignment(m_alignment & Qt::AlignHorizontal_Mask);
        layout.setTextOption(option);
        layout.beginLayout();
        double y = 0;
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width());
            line.setPosition(QPointF(0, y));
            y += line.height() + m_lineSpacing;
        }
        layout.endLayout();
        layout.draw(&painter, QPointF());
        return;
    }
    const QString text = m_elide ? metrics.elidedText(m_text, Qt::ElideRight, width()) : m_text;
    painter.drawText(rect(), int(m_alignment), text);
}

} // namespace corvelle
