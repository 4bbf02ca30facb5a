/*
 * Derives a button's font, text colour, frame size and painted chrome from two flags and a fixed
 * height. Nothing is cached, so each call works from those members and the state passed in.
 */
#include "app/ui/flow_button_style.h"

#include "app/ui/palette.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/theme.h"

namespace corvelle {

namespace {
constexpr double radius = 8;
const QColor &neutralText()
{
    static const QColor color(0xF4, 0xF4, 0xF6);
    return color;
}
} // namespace

QFont FlowButtonStyle::font() const
{
    return Theme::font(m_large ? 13 : 12.5, QFont::DemiBold);
}

QColor FlowButtonStyle::foreground(const ButtonState &) const
{
    return m_primary ? QColor(Qt::white) : neutralText();
}

QSizeF FlowButtonStyle::frameSize(const QSizeF &label) const
{
    const double padding = m_large ? 16 : 13;
    // The label's height is ignored: a large label 50 wide gives 50 + 2 * 16 = 82 by m_height,
    // however tall its text.
    return { label.width() + 2 * padding, m_height };
}

void FlowButtonStyle::paintChrome(QPainter &painter, const QRectF &frame, const ButtonState &state) const
{
    if (m_primary) {
        // Pressed is tested first, so a state both pressed and disabled gets 0.8.
        const double opacity = state.pressed ? 0.8 : state.enabled ? 1.0 : 0.4;
        RoundedShape::fill(painter, frame, radius, Theme::withOpacity(Theme::accent(), opacity));
    } else {
        RoundedShape::fill(painter, frame, radius, state.pressed ? Theme::raisedHigh() : Palette::controlFill());
    }
    if (!m_large)
        RoundedShape::border(painter, frame, radius, m_primary ? Theme::accent() : Palette::controlBorder());
}

} // namespace corvelle
