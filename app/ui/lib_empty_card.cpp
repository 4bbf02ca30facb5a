/*
 * Draws a card of fixed width whose height follows its wrapped texts and the caller's row of
 * buttons. layout() is the one source of the vertical positions: sizeHint() takes the height from
 * it, place() the top of the buttons, and paintEvent() the lines and their tops, so the drawn text
 * and the child widget agree. New texts go through place() before the repaint, since more or fewer
 * lines change the card's height.
 */
#include "app/ui/lib_empty_card.h"

#include "app/ui/info_card.h"
#include "app/ui/lib_palette.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/symbols.h"
#include "app/ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace corvelle {

namespace {
constexpr double inset = 28;
constexpr double spacing = 10;
constexpr double tileSide = 44;
QFont titleFont()
{
    return Theme::font(14, QFont::DemiBold);
}
QFont messageFont()
{
    return Theme::font(12.5);
}
} // namespace

LibEmptyCard::LibEmptyCard(
    const QString &icon, const QString &title, const QString &message, QWidget *buttons, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_title(title)
    , m_message(message)
    , m_buttons(buttons)
{
    if (m_buttons)
        m_buttons->setParent(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    place();
}

void LibEmptyCard::place()
{
    // sizeHint() does not depend on the current size, so a repeated call from resizeEvent() asks
    // for the same size again and the resizing settles.
    setFixedSize(sizeHint());
    if (m_buttons) {
        const Layout l = layout();
        m_buttons->setGeometry(
            int(inset), int(std::round(l.buttonsTop)), int(cardWidth - 2 * inset), buttonsHeight());
    }
}

int LibEmptyCard::buttonsHeight() const
{
    if (!m_buttons)
        return 0;
    // A plain widget without a layout has an invalid size hint of height -1; the largest of the
    // three then falls back to its minimum height, which is at least 0.
    return std::max({ m_buttons->sizeHint().height(), m_buttons->minimumSizeHint().height(),
        m_buttons->minimumHeight() });
}

void LibEmptyCard::setTexts(const QString &icon, const QString &title, const QString &message)
{
    m_icon = icon;
    m_title = title;
    m_message = message;
    place();
    update();
}

LibEmptyCard::Layout LibEmptyCard::layout() const
{
    Layout result;
    const double textWidth = cardWidth - 2 * inset;
    result.title = InfoCard::wrappedLines(m_title, titleFont(), textWidth);
    result.message = InfoCard::wrappedLines(m_message, messageFont(), textWidth);
    const double titleLine = QFontMetricsF(titleFont()).height();
    const double messageLine = QFontMetricsF(messageFont()).height();
    result.titleTop = inset + tileSide + spacing;
    // A title without lines still keeps the height of one, while a message without lines adds
    // none. With a 17 px title line and two 15 px message lines, titleTop is 28 + 44 + 10 = 82,
    // messageTop 82 + 17 + 10 = 109 and buttonsTop 109 + 30 + 10 = 149.
    result.messageTop = result.titleTop + std::max<qsizetype>(1, result.title.size()) * titleLine + spacing;
    result.buttonsTop = result.messageTop + result.message.size() * messageLine + spacing;
    const double buttons = buttonsHeight();
    result.height = std::ceil(result.buttonsTop + buttons + inset);
    return result;
}

QSize LibEmptyCard::sizeHint() const
{
    return { cardWidth, int(layout().height) };
}

void LibEmptyCard::resizeEvent(QResizeEvent *event)
{
    place();
    QWidget::resizeEvent(event);
}

void LibEmptyCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = rect();
    RoundedShape::fill(painter, frame, 12, QColor(0x14, 0x14, 0x18));
    QPen dashed(QColor(0x34, 0x34, 0x3E), 1);
    dashed.setDashPattern({ 5, 4 });
    painter.setPen(dashed);
    painter.setBrush(Qt::NoBrush);
    // Half a pixel in, the 1 px pen covers the outermost pixels whole instead of being cut at the
    // widget's edge; the radius shrinks by the same half.
    painter.drawPath(RoundedShape::path(frame.adjusted(0.5, 0.5, -0.5, -0.5), 11.5));

    const QRectF tile(inset, inset, tileSide, tileSide);
    RoundedShape::fill(painter, tile, 12, QColor(0x22, 0x22, 0x2A));
    const QImage symbol = Symbols::image(m_icon, 17, QColor(0xA0, 0xA0, 0xAD), devicePixelRatioF());
    // Centred by half its side, then put on a whole pixel: the tile's centre is 28 + 22 = 50, and
    // 50 - 8.5 = 41.5 becomes 42.
    if (!symbol.isNull())
        painter.drawImage(
            QPointF(std::round(tile.center().x() - 8.5), std::round(tile.center().y() - 8.5)), symbol);

    const Layout l = layout();
    const double textWidth = cardWidth - 2 * inset;
    painter.setFont(titleFont());
    painter.setPen(LibPalette::primaryText());
    double y = l.titleTop;
    const double titleLine = QFontMetricsF(titleFont()).height();
    for (const QString &line : l.title) {
        painter.drawText(QRectF(inset, y, textWidth, titleLine), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += titleLine;
    }
    painter.setFont(messageFont());
    painter.setPen(LibPalette::textMuted());
    y = l.messageTop;
    const double messageLine = QFontMetricsF(messageFont()).height();
    for (const QString &line : l.message) {
        painter.drawText(QRectF(inset, y, textWidth, messageLine), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += messageLine;
    }
}

} // namespace corvelle
