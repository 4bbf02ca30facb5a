/*
 * Supplies the font, text colour, frame size and fill of a button style; the button's state
 * changes only the fill, since the text stays opaque white.
 */
#include "app/ui/accent_compact_button_style.h"

#include "app/ui/rounded_shape.h"
#include "app/ui/theme.h"

namespace corvelle {

namespace {
constexpr double padding = 14;
constexpr double height = 28;
// Equal to ringRadius() in the class, so the focus ring follows the fill's corners.
constexpr double radius = 8;
} // namespace

QFont AccentCompactButtonStyle::font() const
{
    return Theme::font(12, QFont::DemiBold);
}

QColor AccentCompactButtonStyle::foreground(const ButtonState &) const
{
    return Qt::white;
}

QSizeF AccentCompactButtonStyle::frameSize(const QSizeF &label) const
{
    return { label.width() + 2 * padding, height };
}

void AccentCompactButtonStyle::paintChrome(QPainter &painter, const QRectF &frame, const ButtonState &state) const
{
    // Pressed is tested first, so it wins over disabled.
    const double opacity = state.pressed ? 0.8 : state.enabled ? 1.0 : 0.4;
    RoundedShape::fill(painter, frame, radius, Theme::withOpacity(Theme::accent(), opacity));
}

} // namespace corvelle
