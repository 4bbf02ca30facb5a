/*
 * Wraps child widgets into rows and draws the clickable chips that fill them. The size queries and
 * the final placement all feed the sizes of the visible children through one static pass, so a
 * height reported for a width matches the rows later laid out at that width. Nothing is cached
 * between calls. A chip holds only its lit state and an action; whoever owns it relights it from
 * outside.
 */
#include "app/editor/card_chips.h"

#include "app/ui/focus_ring.h"
#include "app/ui/theme.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace corvelle {

namespace {

const QColor chipOffFill(0x2A, 0x2A, 0x33);
const QColor chipOffBorder(0x34, 0x34, 0x3E);
const QColor chipOffText(0xE6, 0xE6, 0xEA);
constexpr double chipPadding = 10;
constexpr double chipRadius = 7;

QFont chipFont()
{
    return Theme::font(11.5, QFont::DemiBold);
}

} // namespace

FlowLayout::FlowLayout(QWidget *parent, int spacing)
    : QLayout(parent)
{
    setSpacing(spacing);
}

FlowLayout::~FlowLayout()
{
    // The layout owns its items, so they are deleted here; taking from the front shortens the list
    // until takeAt gives null and ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

FlowLayout::Pass FlowLayout::arrange(const QList<QSizeF> &sizes, double maxWidth, double spacing)
{
    Pass pass;
    double x = 0, y = 0, rowHeight = 0, widest = 0;
    for (const QSizeF &size : sizes) {
        // With widths 60, 50 and 40, height 26, spacing 6 and a limit of 120, the second child
        // ends at 116 and stays; the third would end at 162, so it starts a row at y 32. The
        // result is 116 by 58.
        if (x > 0 && x + size.width() > maxWidth) {
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        pass.frames.append(QRectF(QPointF(x, y), size));
        x += size.width() + spacing;
        // x already includes the gap after this child, which must not count towards the width.
        widest = std::max(widest, x - spacing);
        rowHeight = std::max(rowHeight, size.height());
    }
    pass.size = sizes.isEmpty() ? QSizeF(0, 0) : QSizeF(widest, y + rowHeight);
    return pass;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

QList<QSizeF> FlowLayout::itemSizes() const
{
    QList<QSizeF> sizes;
    for (QLayoutItem *item : m_items) {
        // Hidden widgets take no room.
        if (item->isEmpty())
            continue;
        sizes.append(QSizeF(item->sizeHint()));
    }
    return sizes;
}

QSize FlowLayout::sizeHint() const
{
    // No sum exceeds infinity, so the preferred size is that of a single unwrapped row.
    const QSizeF size = arrange(itemSizes(), std::numeric_limits<double>::infinity(), spacing()).size;
    const QMargins m = contentsMargins();
    return QSize(int(std::ceil(size.width())) + m.left() + m.right(), int(std::ceil(size.height())) + m.top() + m.bottom());
}

QSize FlowLayout::minimumSize() const
{
    // As narrow as the widest child; the height follows heightForWidth.
    int widest = 0;
    for (const QSizeF &size : itemSizes())
        widest = std::max(widest, int(std::ceil(size.width())));
    const QMargins m = contentsMargins();
    return QSize(widest + m.left() + m.right(), 0);
}

int FlowLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    // Takes off the same margins as setGeometry does, or the rows could break differently there.
    const QSizeF size = arrange(itemSizes(), width - m.left() - m.right(), spacing()).size;
    return int(std::ceil(size.height())) + m.top() + m.bottom();
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const Pass pass = arrange(itemSizes(), inner.width(), spacing());
    qsizetype i = 0;
    for (QLayoutItem *item : std::as_const(m_items)) {
        if (item->isEmpty())
            continue;
        // Frames exist for visible items only, so this index moves on separately from the item
        // list; the skip above must match the one in itemSizes.
        const QRectF frame = pass.frames[i++];
        item->setGeometry(QRect(inner.left() + int(std::lround(frame.x())), inner.top() + int(std::lround(frame.y())),
                                int(frame.width()), int(frame.height())));
    }
}

CardChip::CardChip(const QString &title, bool on, std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent)
    , m_on(on)
    , m_action(std::move(action))
{
    setText(title);
    // Tab can reach a chip, but clicking one leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    FocusRing::setRadius(this, chipRadius);
    setFont(chipFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Looked up at click time, so an action set later applies without reconnecting; calling an
        // empty one would throw.
        if (m_action)
            m_action();
    });
}

void CardChip::setOn(bool on)
{
    if (m_on == on)
        return;
    m_on = on;
    update();
}

void CardChip::setTitle(const QString &title)
{
    if (title == text())
        return;
    setText(title);
    updateGeometry();
    update();
}

QSize CardChip::sizeHint() const
{
    const double textWidth = QFontMetricsF(font()).horizontalAdvance(text());
    // Rounded up so the title keeps its full width: a 40.3 pt text gives 60.3 with padding, hence
    // 61.
    return QSize(int(std::ceil(textWidth + 2 * chipPadding)), height);
}

void CardChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(frame, chipRadius, chipRadius);
    painter.fillPath(shape, m_on ? Theme::accent() : chipOffFill);
    // The border lies inside the edge: a 1-pt stroke centred half a point in.
    QPainterPath border;
    border.addRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), chipRadius - 0.5, chipRadius - 0.5);
    painter.strokePath(border, QPen(m_on ? Theme::accent() : chipOffBorder, 1));
    painter.setPen(m_on ? QColor(Qt::white) : chipOffText);
    painter.setFont(font());
    painter.drawText(frame, Qt::AlignCenter | Qt::TextSingleLine, text());
}

} // namespace corvelle
