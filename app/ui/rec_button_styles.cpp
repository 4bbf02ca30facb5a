/*
 * Gives the three record setup button styles their font, size and background. They share one font
 * and one frame calculation and differ in their fill, their border and where the height comes
 * from: the constructor for the primary and secondary styles, a constant for the ghost style.
 */
#include "app/ui/rec_button_styles.h"

#include "app/ui/rounded_shape.h"
#include "app/ui/theme.h"

namespace corvelle {

namespace {
constexpr double padding = 13;
constexpr double radius = 8;

QFont recFont()
{
    return Theme::font(12.5, QFont::DemiBold);
}

// The label's own height is ignored; a label 100 wide at height 32 gives a frame of 126 × 32.
QSizeF recFrame(const QSizeF &label, double height)
{
    return { label.width() + 2 * padding, height };
}
} // namespace

QFont RecPrimaryButtonStyle::font() const
{
    return recFont();
}

QColor RecPrimaryButtonStyle::foreground(const ButtonState &) const
{
    return Qt::white;
}

QSizeF RecPrimaryButtonStyle::frameSize(const QSizeF &label) const
{
    return recFrame(label, m_height);
}

void RecPrimaryButtonStyle::paintChrome(QPainter &painter, const QRectF &frame, const ButtonState &state) const
{
    // Pressed is tested before enabled, so it wins if both apply. Only the fill fades; the text
    // colour ignores the state.
    const double opacity = state.pressed ? 0.8 : state.enabled ? 1.0 : 0.4;
    RoundedShape::fill(painter, frame, radius, Theme::withOpacity(Theme::accent(), opacity));
}

QFont RecSecondaryButtonStyle::font() const
{
    return recFont();
}

QColor RecSecondaryButtonStyle::foreground(const ButtonState &) const
{
    return Theme::text();
}

QSizeF RecSecondaryButtonStyle::frameSize(const QSizeF &label) const
{
    return recFrame(label, m_height);
}

void RecSecondaryButtonStyle::paintChrome(QPainter &painter, const QRectF &frame, const ButtonState &state) const
{
    static const QColor lit(0x2A, 0x2A, 0x32);
    static const QColor rest(0x22, 0x22, 0x29);
    static const QColor border(0x2C, 0x2C, 0x35);
    RoundedShape::fill(painter, frame, radius, state.pressed || state.hovered ? lit : rest);
    RoundedShape::border(painter, frame, radius, border);
}

QFont RecGhostButtonStyle::font() const
{
    return recFont();
}

QColor RecGhostButtonStyle::foreground(const ButtonState &) const
{
    return Theme::text();
}

QSizeF RecGhostButtonStyle::frameSize(const QSizeF &label) const
{
    return recFrame(label, height);
}

void RecGhostButtonStyle::paintChrome(QPainter &painter, const QRectF &frame, const ButtonState &state) const
{
    // At rest nothing is painted, so whatever is behind the button shows through.
    if (state.pressed || state.hovered)
        RoundedShape::fill(painter, frame, radius, QColor(255, 255, 255, 15)); // 6 %
}

} // namespace corvelle
