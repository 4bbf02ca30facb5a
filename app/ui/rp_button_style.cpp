/*
 * Gives panel buttons their font, text colour, size and background, computed from the label and
 * ButtonState passed in, and hands out one shared style for accent text buttons.
 */
#include "app/ui/rp_button_style.h"

#include "app/ui/palette.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/theme.h"

namespace corvelle {

QFont RPButtonStyle::font() const
{
    return Theme::font(11.5, QFont::DemiBold);
}

QColor RPButtonStyle::foreground(const ButtonState &state) const
{
    return Theme::withOpacity(QColor(0xF4, 0xF4, 0xF6), state.enabled ? 1.0 : 0.4);
}

QSizeF RPButtonStyle::frameSize(const QSizeF &label) const
{
    // Only the width follows the label: 60 wide gives an 80 by 26 frame.
    return { label.width() + 2 * padding, height };
}

void RPButtonStyle::paintChrome(QPainter &painter, const QRectF &frame, const ButtonState &state) const
{
    RoundedShape::fill(painter, frame, radius, state.pressed ? Theme::raisedHigh() : Palette::controlFill());
    RoundedShape::border(painter, frame, radius, Palette::controlBorder());
}

std::shared_ptr<const ButtonStyle> accentTextButtonStyle()
{
    // Built on the first call and shared afterwards, so the font and accent are read once.
    static const auto style
        = std::make_shared<const PlainButtonStyle>(Theme::font(11.5, QFont::DemiBold), Theme::accent());
    return style;
}

} // namespace corvelle
