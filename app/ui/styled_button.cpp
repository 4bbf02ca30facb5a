/*
 * Paints a push button through a shared ButtonStyle and feeds that style the button's current
 * state. Hover is tracked here, in m_hovered, while pressed and enabled are read from Qt whenever
 * state() is called. paintEvent() hands the state to the style for chrome, colour and opacity. A
 * new style or label goes through refreshGeometry(), so layouts ask for the size again, and then
 * update() for the repaint.
 */
#include "app/ui/styled_button.h"

#include "app/ui/focus_ring.h"

#include <QEnterEvent>
#include <QPainter>

#include <cmath>

namespace corvelle {

// The style must not be null: it is dereferenced here and again in painting and sizing.
StyledButton::StyledButton(std::shared_ptr<const ButtonStyle> style, ButtonLabel label, QWidget *parent)
    : QAbstractButton(parent)
    , m_style(std::move(style))
    , m_label(std::move(label))
{
    setAttribute(Qt::WA_Hover, true);
    // Tab can reach the button, but a click does not take the keyboard focus from another widget.
    setFocusPolicy(Qt::TabFocus);
    FocusRing::setRadius(this, m_style->ringRadius());
    // Painting uses m_label; text() gives Qt the same title for its own uses, such as the
    // accessible name.
    setText(m_label.title);
    refreshGeometry();
}

StyledButton::StyledButton(std::shared_ptr<const ButtonStyle> style, const QString &title, QWidget *parent)
    : StyledButton(std::move(style), ButtonLabel { title, {}, TrailingIconLabelStyle::spacing }, parent)
{
}

void StyledButton::setButtonStyle(std::shared_ptr<const ButtonStyle> style)
{
    m_style = std::move(style);
    FocusRing::setRadius(this, m_style->ringRadius());
    refreshGeometry();
    update();
}

void StyledButton::setLabel(ButtonLabel label)
{
    m_label = std::move(label);
    setText(m_label.title);
    refreshGeometry();
    update();
}

bool StyledButton::showsFocusRing() const
{
    return FocusRing::shows(this);
}

ButtonState StyledButton::state() const
{
    return { isDown(), m_hovered, isEnabled() };
}

QSize StyledButton::sizeHint() const
{
    const QSizeF frame = m_style->frameSize(TrailingIconLabelStyle::size(m_label, m_style->font()));
    // Rounded up so a fractional frame still fits: 40.2 by 17.5 gives 41 by 18.
    return { int(std::ceil(frame.width())), int(std::ceil(frame.height())) };
}

QSize StyledButton::minimumSizeHint() const
{
    return sizeHint();
}

void StyledButton::refreshGeometry()
{
    // Fixed makes sizeHint() the exact size, so the hint must cover the whole frame; Expanding
    // lets only the width grow.
    setSizePolicy(m_style->fullWidth() ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateGeometry();
}

void StyledButton::paintEvent(QPaintEvent *)
{
    const ButtonState current = state();
    const QRectF frame = rect();
    const auto draw = [&](QPainter &painter) {
        m_style->paintChrome(painter, frame, current);
        TrailingIconLabelStyle::paint(painter, frame, m_label, m_style->font(), m_style->foreground(current));
    };
    const double opacity = m_style->opacity(current);
    QPainter painter(this);
    if (opacity >= 1) {
        draw(painter);
        return;
    }
    // The whole button fades as one layer, so the border does not show the fill through it.
    const double ratio = devicePixelRatioF();
    // The layer has device pixels, 60 for a width of 40 at ratio 1.5, while the ratio set on it
    // keeps draw() in widget coordinates.
    QImage layer((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the layer is drawn onto the widget.
        QPainter layerPainter(&layer);
        draw(layerPainter);
    }
    painter.setOpacity(opacity);
    painter.drawImage(QPointF(0, 0), layer);
}

void StyledButton::enterEvent(QEnterEvent *event)
{
    setHovered(true);
    QAbstractButton::enterEvent(event);
}

void StyledButton::leaveEvent(QEvent *event)
{
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void StyledButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    QAbstractButton::changeEvent(event);
}

// Hover starts false every time the button is shown again.
void StyledButton::hideEvent(QHideEvent *event)
{
    setHovered(false);
    QAbstractButton::hideEvent(event);
}

bool StyledButton::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}

void StyledButton::setHovered(bool hovered)
{
    // Leaving and then hiding both report false; this check makes that one repaint and one signal.
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    update();
    Q_EMIT hoveredChanged();
}

} // namespace corvelle
