/*
 * Gives a button its font, label colour, size and background. The look is fixed by the
 * constructor's values, while hover and press arrive with each call in ButtonState, so the style
 * itself never changes.
 */
#include "app/ui/lib_button_style.h"

#include "app/ui/lib_palette.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/theme.h"

namespace corvelle {

namespace {
constexpr double padding = 12;
} // namespace

QFont LibButtonStyle::font() const
{
    return Theme::font(m_fontSize, QFont::DemiBold);
}

QColor LibButtonStyle::foreground(const ButtonState &) const
{
    return m_primary ? QColor(Qt::white) : LibPalette::primaryText();
}

QSizeF LibButtonStyle::frameSize(const QSizeF &label) const
{
    // The label's height is ignored: a label 40 wide gives a frame of 64 by m_height.
    return { label.width() + 2 * padding, m_height };
}

void LibButtonStyle::paintChrome(QPainter &painter, const QRectF &frame, const ButtonState &state) const
{
    const double radius = cornerRadius(m_height);
    // The first match wins, so hovering shows only on a button that is neither primary nor active.
    QColor fill;
    if (m_primary)
        fill = Theme::withOpacity(Theme::accent(), state.pressed ? 0.8 : 1.0);
    else if (m_active)
        fill = LibPalette::accentWash();
    else if (state.hovered)
        fill = Theme::raisedHigh();
    else
        fill = LibPalette::button();
    RoundedShape::fill(painter, frame, radius, fill);
    RoundedShape::border(painter, frame, radius, m_primary || m_active ? Theme::accent() : LibPalette::buttonStroke());
}

} // namespace corvelle
