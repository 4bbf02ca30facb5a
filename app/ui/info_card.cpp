/*
 * Lays out and paints a notice card whose height follows from its width. layoutFor is the one
 * source of the geometry: the size hints, resizeEvent, titleLines and paintEvent each call it
 * again with the width at hand, and no result is cached. Because the same wrapped lines are both
 * counted for the height and drawn one by one, the painted text ends where the buttons are placed.
 * A change to a metric or gap therefore belongs in layoutFor, with paintEvent stepping by the same
 * amounts.
 */
#include "app/ui/info_card.h"

#include "app/ui/lib_palette.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/symbols.h"
#include "app/ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace corvelle {

namespace {
constexpr double inset = 14;
constexpr double spacing = 10;
constexpr double iconSide = 13;
constexpr double messageLineSpacing = 2;
constexpr double radius = 12;
constexpr int titleMaxLines = 2;

QFont titleFont()
{
    return Theme::font(13, QFont::DemiBold);
}
QFont messageFont()
{
    return Theme::font(12);
}
const QColor &messageColor()
{
    static const QColor color(0xB4, 0xB4, 0xBF);
    return color;
}
// A 360 px card leaves 360 - 28 - 30 - 13 = 289 for the title. The floor of 1 keeps the line width
// positive on a card narrower than its insets.
double titleWidth(double cardWidth)
{
    // Title, a flexible space of at least 10 and the symbol, 10 apart.
    return std::max(1.0, cardWidth - 2 * inset - 3 * spacing - iconSide);
}
} // namespace

InfoCard::KindColors InfoCard::colors(Kind kind)
{
    switch (kind) {
    case Kind::neutral:
        return { QColor(0x1C, 0x1C, 0x24), QColor(0x34, 0x34, 0x3E), QColor(0xB4, 0xB4, 0xBF) };
    case Kind::warn:
        return { QColor(0x2A, 0x24, 0x14), QColor(0x5A, 0x4A, 0x24), QColor(0xF2, 0xC9, 0x4C) };
    case Kind::error:
        return { QColor(0x2A, 0x16, 0x19), QColor(0x5A, 0x2A, 0x30), QColor(0xFF, 0x8A, 0x94) };
    case Kind::ok:
        return { QColor(0x15, 0x24, 0x1E), QColor(0x2E, 0x5A, 0x48), QColor(0x6F, 0xD3, 0xA8) };
    }
    // Reached only by a value outside the enum, since each kind returns above. Leaving out a
    // default case lets the compiler warn when a kind is added without colours.
    return colors(Kind::neutral);
}

InfoCard::InfoCard(Kind kind, const QString &icon, const QString &title, const QString &message, QWidget *buttons,
    QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_icon(icon)
    , m_title(title)
    , m_message(message)
    , m_buttons(buttons)
{
    // As a child the row is deleted with the card. If it is destroyed earlier, the QPointer turns
    // null, which the later tests of m_buttons rely on.
    if (m_buttons)
        m_buttons->setParent(this);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QStringList InfoCard::wrappedLines(const QString &text, const QFont &font, double width, int maxLines)
{
    QStringList lines;
    // Empty text gives no lines rather than one blank line, so it adds no height in layoutFor.
    if (text.isEmpty())
        return lines;
    QTextLayout layout(text, font);
    QTextOption option;
    // A single word wider than the line is broken inside instead of running past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    // The ranges are collected first because whether the last kept line needs an ellipsis depends
    // on the total, known only once the layout is finished.
    QList<std::pair<int, int>> ranges;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ranges.append({ line.textStart(), line.textLength() });
    }
    layout.endLayout();
    const QFontMetricsF metrics(font);
    for (qsizetype i = 0; i < ranges.size(); ++i) {
        if (maxLines > 0 && i == maxLines - 1 && ranges.size() > maxLines) {
            const QString rest = text.mid(ranges[i].first).simplified();
            lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        // The range includes the space the line was broken at; trimming drops it.
        lines.append(text.mid(ranges[i].first, ranges[i].second).trimmed());
    }
    return lines;
}

InfoCard::Layout InfoCard::layoutFor(double width) const
{
    Layout layout;
    const double contentWidth = std::max(1.0, width - 2 * inset);
    layout.title = wrappedLines(m_title, titleFont(), titleWidth(width), titleMaxLines);
    layout.message = wrappedLines(m_message, messageFont(), contentWidth);
    const double titleLine = QFontMetricsF(titleFont()).height();
    const double messageLine = QFontMetricsF(messageFont()).height();
    // The symbol sets the least height, so a card with an empty title still has room for it.
    layout.headerHeight = std::max(iconSide, titleLine * layout.title.size());
    double y = inset + layout.headerHeight + spacing;
    layout.messageTop = y;
    // There is one gap fewer than lines: three lines take 3 * messageLine + 4. An empty message
    // adds nothing, and the guard avoids counting -1 gaps.
    if (!layout.message.isEmpty())
        y += layout.message.size() * messageLine + (layout.message.size() - 1) * messageLineSpacing;
    if (m_buttons) {
        y += spacing;
        layout.buttonsTop = y;
        y += m_buttons->sizeHint().height();
    }
    // Rounded up here so that the conversion to int in heightForWidth cuts nothing off.
    layout.height = std::ceil(y + inset);
    return layout;
}

QStringList InfoCard::titleLines() const
{
    return layoutFor(width()).title;
}

QSize InfoCard::sizeHint() const
{
    const int width = 360;
    return { width, heightForWidth(width) };
}

QSize InfoCard::minimumSizeHint() const
{
    // 28 + 30 + 13 + 40 = 111, the width at which titleWidth still gives the title 40 px.
    return { int(2 * inset + 3 * spacing + iconSide + 40), heightForWidth(int(2 * inset + 3 * spacing + iconSide + 40)) };
}

int InfoCard::heightForWidth(int width) const
{
    return int(layoutFor(width).height);
}

void InfoCard::setMessage(const QString &message)
{
    if (m_message == message)
        return;
    m_message = message;
    // A new line count changes the height, and the buttons are placed again in resizeEvent once
    // the card gets it. When the height stays the same no resize follows, so the repaint is asked
    // for separately.
    updateGeometry();
    update();
}

void InfoCard::resizeEvent(QResizeEvent *event)
{
    if (m_buttons) {
        const Layout layout = layoutFor(width());
        // The whole inner width, so a row that starts with a stretch ends at the trailing edge.
        m_buttons->setGeometry(int(inset), int(std::round(layout.buttonsTop)),
            std::max(0, width() - int(2 * inset)), m_buttons->sizeHint().height());
    }
    QWidget::resizeEvent(event);
}

void InfoCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const KindColors palette = colors(m_kind);
    const QRectF frame = rect();
    RoundedShape::fill(painter, frame, radius, palette.fill);
    const Layout layout = layoutFor(width());

    const double titleLine = QFontMetricsF(titleFont()).height();
    // Centres the block of title lines in the header, which matters when the symbol is taller than
    // the title.
    double y = inset + (layout.headerHeight - titleLine * layout.title.size()) / 2;
    painter.setFont(titleFont());
    painter.setPen(LibPalette::primaryText());
    for (const QString &line : layout.title) {
        // The extra pixel gives a line that measures exactly titleWidth some slack against
        // rounding.
        painter.drawText(QRectF(inset, y, titleWidth(width()) + 1, titleLine), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += titleLine;
    }
    const QImage symbol = Symbols::image(m_icon, iconSide, palette.tint, devicePixelRatioF());
    // Without an image the header just stays empty at that end; titleWidth reserves the place
    // either way.
    if (!symbol.isNull())
        painter.drawImage(QPointF(width() - inset - iconSide, std::round(inset + (layout.headerHeight - iconSide) / 2)), symbol);

    const double messageLine = QFontMetricsF(messageFont()).height();
    y = layout.messageTop;
    painter.setFont(messageFont());
    painter.setPen(messageColor());
    for (const QString &line : layout.message) {
        painter.drawText(QRectF(inset, y, width() - 2 * inset + 1, messageLine), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += messageLine + messageLineSpacing;
    }
    // Drawn last so that the border lies over the fill and everything else on the card.
    RoundedShape::border(painter, frame, radius, palette.border);
}

} // namespace corvelle
