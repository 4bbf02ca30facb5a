/*
 * Gives the error card buttons their measurements and painting, and draws the crosshair that can
 * sit in a button label. The style keeps no state but the primary flag; the pressed state arrives
 * with each paint call. The icon wraps its paint function in a lambda, so that a label can call it
 * later with its own rectangle and colour.
 */
#include "app/ui/error_card_button_style.h"

#include "app/ui/rounded_shape.h"
#include "app/ui/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace corvelle {

namespace {
constexpr double padding = 12;
constexpr double radius = 7;
} // namespace

QFont ErrorCardButtonStyle::font() const
{
    return Theme::font(12, QFont::DemiBold);
}

QColor ErrorCardButtonStyle::foreground(const ButtonState &) const
{
    return m_primary ? QColor(Qt::white) : Theme::text();
}

QSizeF ErrorCardButtonStyle::frameSize(const QSizeF &label) const
{
    // Only the width follows the label: 50 px of text gives a 74 × 28 frame, whatever the text
    // height.
    return { label.width() + 2 * padding, height };
}

void ErrorCardButtonStyle::paintChrome(QPainter &painter, const QRectF &frame, const ButtonState &state) const
{
    if (m_primary) {
        RoundedShape::fill(painter, frame, radius, Theme::withOpacity(Theme::accent(), state.pressed ? 0.8 : 1.0));
        RoundedShape::border(painter, frame, radius, Theme::accent());
        return;
    }
    RoundedShape::fill(painter, frame, radius, state.pressed ? QColor(0x2A, 0x2A, 0x32) : QColor(0x22, 0x22, 0x29));
    RoundedShape::border(painter, frame, radius, QColor(0x2C, 0x2C, 0x35));
}

namespace SettingsTargetGlyph {

void paint(QPainter &painter, const QRectF &rect, const QColor &foreground)
{
    const double u = rect.width() / 24;
    // A zero or negative width would give the pen a zero or negative width too, so nothing is
    // drawn.
    if (u <= 0)
        return;
    const QPointF o = rect.topLeft();
    auto at = [&](double x, double y) { return o + QPointF(x * u, y * u); };
    QPainterPath path;
    // The box of 6u starting at (9, 9) centres the ring on (12, 12), the point all four ticks aim
    // at.
    path.addEllipse(QRectF(at(9, 9), QSizeF(6 * u, 6 * u)));
    const double ticks[4][4] = { { 12, 2, 12, 5 }, { 12, 19, 12, 22 }, { 2, 12, 5, 12 }, { 19, 12, 22, 12 } };
    for (const auto &t : ticks) {
        path.moveTo(at(t[0], t[1]));
        path.lineTo(at(t[2], t[3]));
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(foreground, 2 * u, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

LabelIcon icon(double side)
{
    return { QSizeF(side, side), [](QPainter &painter, const QRectF &rect, const QColor &foreground) { paint(painter, rect, foreground); } };
}

} // namespace SettingsTargetGlyph
} // namespace corvelle
