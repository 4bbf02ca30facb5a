#include "app/ui/popover.h"

#include "app/ui/focus_order.h"
#include "app/ui/rounded_shape.h"
#include "core/render/image_helpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace corvelle {

namespace {

constexpr double shadowSigma = 7; // blur radius 14
constexpr double shadowOffset = 6;
constexpr int shadowSpread = 18;
const QColor shadowColor(0, 0, 0, 115);

bool vertical(PopoverSide side)
{
    return side == PopoverSide::above || side == PopoverSide::below;
}

PopoverSide opposite(PopoverSide side)
{
    switch (side) {
    case PopoverSide::above: return PopoverSide::below;
    case PopoverSide::below: return PopoverSide::above;
    case PopoverSide::leading: return PopoverSide::trailing;
    case PopoverSide::trailing: return PopoverSide::leading;
    }
    return side;
}

// The room between the anchor and the bounds on `side`, less the margin.
double room(PopoverSide side, const QRectF &anchor, const QRectF &bounds)
{
    const double m = PopoverPlacement::margin;
    switch (side) {
    case PopoverSide::above: return anchor.top() - bounds.top() - m;
    case PopoverSide::below: return bounds.bottom() - anchor.bottom() - m;
    case PopoverSide::leading: return anchor.left() - bounds.left() - m;
    case PopoverSide::trailing: return bounds.right() - anchor.right() - m;
    }
    return 0;
}

// `start` held so that [start, start + length] stays inside [lo, hi]; the low end wins when it cannot.
double shiftInside(double start, double length, double lo, double hi)
{
    return std::max(lo, std::min(start, hi - length));
}

} // namespace

PopoverPlacement PopoverPlacement::compute(const QRectF &anchor, const QSizeF &boxSize, const QRectF &bounds,
    PopoverSide preferred, double cornerRadius)
{
    PopoverPlacement p;
    const auto need = [&](PopoverSide side) {
        return (vertical(side) ? boxSize.height() : boxSize.width()) + arrowLength;
    };
    const PopoverSide other = opposite(preferred);
    if (room(preferred, anchor, bounds) >= need(preferred))
        p.side = preferred;
    else if (room(other, anchor, bounds) >= need(other))
        p.side = other;
    else
        p.side = room(preferred, anchor, bounds) >= room(other, anchor, bounds) ? preferred : other;

    // One axis runs along the anchor's facing edge, the other across it, towards the box.
    const bool alongX = vertical(p.side);
    const bool after = p.side == PopoverSide::below || p.side == PopoverSide::trailing;
    const auto span = [](const QRectF &r, bool x) { return std::pair { x ? r.left() : r.top(), x ? r.width() : r.height() }; };
    const auto [anchorAlong, anchorAlongLength] = span(anchor, alongX);
    const auto [anchorAcross, anchorAcrossLength] = span(anchor, !alongX);
    const auto [boundsAlong, boundsAlongLength] = span(bounds, alongX);
    const auto [boundsAcross, boundsAcrossLength] = span(bounds, !alongX);
    const double boxAlong = alongX ? boxSize.width() : boxSize.height();
    const double boxAcross = alongX ? boxSize.height() : boxSize.width();
    const double anchorMiddle = anchorAlong + anchorAlongLength / 2;

    const double along = shiftInside(anchorMiddle - boxAlong / 2, boxAlong, boundsAlong + margin,
        boundsAlong + boundsAlongLength - margin);
    const double wanted = after ? anchorAcross + anchorAcrossLength + arrowLength : anchorAcross - arrowLength - boxAcross;
    const double across = shiftInside(wanted, boxAcross, boundsAcross + margin, boundsAcross + boundsAcrossLength - margin);
    const double inset = cornerRadius + arrowHalfWidth;
    const double tipAlong = std::clamp(anchorMiddle, along + inset, std::max(along + inset, along + boxAlong - inset));
    const double tipAcross = after ? across - arrowLength : across + boxAcross + arrowLength;
    p.box = alongX ? QRectF(along, across, boxSize.width(), boxSize.height()) : QRectF(across, along, boxSize.width(), boxSize.height());
    p.tip = alongX ? QPointF(tipAlong, tipAcross) : QPointF(tipAcross, tipAlong);
    return p;
}

QPainterPath PopoverPlacement::shape(double cornerRadius) const
{
    QPainterPath arrow;
    const double h = arrowHalfWidth;
    // The base sinks 1 into the box so the union has no seam.
    switch (side) {
    case PopoverSide::below:
        arrow.moveTo(tip.x() - h, box.top() + 1);
        arrow.lineTo(tip);
        arrow.lineTo(tip.x() + h, box.top() + 1);
        break;
    case PopoverSide::above:
        arrow.moveTo(tip.x() - h, box.bottom() - 1);
        arrow.lineTo(tip);
        arrow.lineTo(tip.x() + h, box.bottom() - 1);
        break;
    case PopoverSide::trailing:
        arrow.moveTo(box.left() + 1, tip.y() - h);
        arrow.lineTo(tip);
        arrow.lineTo(box.left() + 1, tip.y() + h);
        break;
    case PopoverSide::leading:
        arrow.moveTo(box.right() - 1, tip.y() - h);
        arrow.lineTo(tip);
        arrow.lineTo(box.right() - 1, tip.y() + h);
        break;
    }
    arrow.closeSubpath();
    return RoundedShape::path(box, cornerRadius).united(arrow);
}

QRectF PopoverPlacement::frame() const
{
    switch (side) {
    case PopoverSide::below: return box.adjusted(0, -arrowLength, 0, 0);
    case PopoverSide::above: return box.adjusted(0, 0, 0, arrowLength);
    case PopoverSide::trailing: return box.adjusted(-arrowLength, 0, 0, 0);
    case PopoverSide::leading: return box.adjusted(0, 0, arrowLength, 0);
    }
    return box;
}

ShadowLayer::ShadowLayer(Look look, QWidget *parent)
    : QWidget(parent)
    , m_look(look)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void ShadowLayer::setBox(const QRectF &box, double radius)
{
    if (box == m_box && radius == m_radius)
        return;
    // Repaints only where the old and the new shadow fall: the layer may cover a whole view, and a
    // repaint of all of it would repaint every widget below.
    update(extent(m_box));
    m_box = box;
    m_radius = radius;
    update(extent(m_box));
}

void ShadowLayer::castFrom(const QRectF &box, double radius)
{
    const QRect area = extent(box);
    if (geometry() != area)
        setGeometry(area);
    setBox(box.translated(-QPointF(area.topLeft())), radius);
}

QRect ShadowLayer::extent(const QRectF &box) const
{
    if (box.isEmpty())
        return {};
    // The blur reaches 3 sigma and a rounding step past the box (ImageHelpers::drawShadow).
    const double reach = m_look.sigma * 4 + 4;
    return box.translated(0, m_look.offsetY).adjusted(-reach, -reach, reach, reach).toAlignedRect();
}

void ShadowLayer::paintEvent(QPaintEvent *)
{
    if (m_box.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ImageHelpers::drawShadow(painter, m_box.translated(0, m_look.offsetY), m_radius, m_look.sigma, m_look.color, QRectF(rect()));
}

Popover::Popover(QWidget *content, Look look, QWidget *host)
    : QWidget(host)
    , m_content(content)
    , m_look(look)
    , m_shadow(new ShadowLayer({ shadowSigma, shadowOffset, shadowColor }, host))
{
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    FocusOrder::setScope(this);
    if (m_content) {
        m_content->setParent(this);
        m_content->show(); // with the popover
        m_content->installEventFilter(this);
    }
    QWidget::hide();
    m_shadow->hide();
}

Popover::~Popover()
{
    delete m_shadow;
}

void Popover::setFill(const QColor &fill)
{
    if (m_look.fill == fill)
        return;
    m_look.fill = fill;
    update();
}

QRectF Popover::boxInHost() const
{
    return m_placement.box;
}

QPointF Popover::tipInHost() const
{
    return m_placement.tip;
}

QSize Popover::contentSize() const
{
    if (!m_content)
        return {};
    // A nested widget's layout passes a change of its items on to its parent's only when activated,
    // which a hidden one is not until a posted event after the show: activate them from the innermost
    // out, so that the box opens at the size it keeps and nothing in it moves once shown.
    const QList<QWidget *> nested = m_content->findChildren<QWidget *>();
    for (auto it = nested.crbegin(); it != nested.crend(); ++it) {
        if (QLayout *layout = (*it)->layout())
            layout->activate();
    }
    if (QLayout *layout = m_content->layout())
        layout->activate();
    const int fixedWidth = m_content->minimumWidth() == m_content->maximumWidth() ? m_content->minimumWidth() : -1;
    const int width = fixedWidth >= 0 ? fixedWidth : m_content->sizeHint().width();
    int height = m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : m_content->sizeHint().height();
    height = std::max(height, m_content->minimumHeight());
    if (m_content->maximumHeight() < QWIDGETSIZE_MAX)
        height = std::min(height, m_content->maximumHeight());
    return { width, height };
}

void Popover::place(const QRect &anchor, PopoverSide preferred)
{
    m_anchor = anchor;
    m_side = preferred;
    m_placed = true;
    refit();
}

void Popover::refit()
{
    QWidget *host = parentWidget();
    if (!host || !m_placed)
        return;
    const QSize inner = contentSize();
    const QSizeF boxSize(inner.width() + 2, inner.height() + 2);
    m_placement = PopoverPlacement::compute(QRectF(m_anchor), boxSize, QRectF(host->rect()), m_side, m_look.radius);
    // Whole pixels: the content's text stays sharp; the tip moves with the box across, not along.
    const QPointF rounded(std::round(m_placement.box.left()), std::round(m_placement.box.top()));
    const QPointF shift = rounded - m_placement.box.topLeft();
    m_placement.box.moveTopLeft(rounded);
    m_placement.tip += vertical(m_placement.side) ? QPointF(0, shift.y()) : QPointF(shift.x(), 0);
    const QRect frame = m_placement.frame().toAlignedRect();
    setGeometry(frame);
    if (m_content)
        m_content->setGeometry(QRect(m_placement.box.topLeft().toPoint() - frame.topLeft() + QPoint(1, 1), inner));
    m_shadow->setGeometry(frame.adjusted(-shadowSpread, -shadowSpread, shadowSpread, shadowSpread + int(shadowOffset)));
    m_shadow->setBox(m_placement.box.translated(-m_shadow->pos()), m_look.radius);
    update();
}

void Popover::open(const QRect &anchor, PopoverSide preferred)
{
    place(anchor, preferred);
    const bool wasHidden = isHidden();
    m_shadow->show();
    show();
    m_shadow->raise();
    raise();
    if (wasHidden) {
        QWidget *focus = QApplication::focusWidget();
        if (focus && !isAncestorOf(focus))
            m_previousFocus = focus;
        // The box holds the keyboard without showing a ring until Tab moves onto a button.
        setFocus(Qt::PopupFocusReason);
    }
}

void Popover::close()
{
    hide();
}

void Popover::hideEvent(QHideEvent *event)
{
    m_shadow->hide();
    const bool hadFocus = hasFocus() || (QApplication::focusWidget() && isAncestorOf(QApplication::focusWidget()));
    if (hadFocus && m_previousFocus && m_previousFocus->isVisible())
        m_previousFocus->setFocus(Qt::PopupFocusReason);
    else if (hadFocus)
        clearFocus();
    m_previousFocus = nullptr;
    QWidget::hideEvent(event);
}

bool Popover::focusNextPrevChild(bool next)
{
    // Hiding hands the focus on from here: the window finds it a place outside.
    if (!isVisible())
        return QWidget::focusNextPrevChild(next);
    // Tab stays inside the box, in its reading order.
    FocusOrder::move(this, next);
    return true;
}

bool Popover::event(QEvent *event)
{
    // Return and Enter belong to the focused button here, not to a window shortcut.
    if (event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter)
            && qobject_cast<QAbstractButton *>(QApplication::focusWidget())) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void Popover::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        auto *button = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        if (button && isAncestorOf(button) && button->isEnabled()) {
            button->animateClick();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void Popover::mousePressEvent(QMouseEvent *event)
{
    // A press on the box stays here: the view under it would take it.
    event->accept();
}

bool Popover::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content && isVisible()
        && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)) {
        const QSize boxInner = (m_placement.box.size() - QSizeF(2, 2)).toSize();
        if (event->type() == QEvent::LayoutRequest || m_content->size() != boxInner || contentSize() != boxInner)
            refit();
    }
    return QWidget::eventFilter(watched, event);
}

void Popover::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-QPointF(pos()));
    const QPainterPath shape = m_placement.shape(m_look.radius);
    painter.fillPath(shape, m_look.fill);
    // The border inside the outline: stroke it clipped to the shape.
    painter.setClipPath(shape);
    painter.strokePath(shape, QPen(m_look.border, 2));
}

} // namespace corvelle
