/*
 * Builds one outline with path() and paints it in two ways: fill() covers it, border() strokes an
 * inset copy. path() limits the radius to capsuleRadius() and then picks a plain rectangle,
 * circular arcs or the three-cubic corners, by how much room the sides leave. The functions keep
 * no state between calls.
 */
#include "app/ui/rounded_shape.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace corvelle::RoundedShape {

namespace {

// One continuous corner as three cubic curves, in multiples of the radius: `a` runs back along the
// edge that arrives at the corner, `b` along the edge that leaves it.
struct CornerPoint {
    double a;
    double b;
};
constexpr double cornerReach = 1.52866483;
constexpr CornerPoint cornerCurves[3][3] = {
    { { 1.08849323, 0 }, { 0.86840689, 0 }, { 0.66993427, 0.06549600 } },
    { { 0.37282392, 0.16157482 }, { 0.16157299, 0.37282401 }, { 0.06549600, 0.66993427 } },
    { { 0, 0.86840701 }, { 0, 1.08849299 }, { 0, cornerReach } },
};

} // namespace

double capsuleRadius(const QRectF &rect)
{
    return std::max(0.0, std::min(rect.width(), rect.height()) / 2);
}

QPainterPath path(const QRectF &rect, double radius)
{
    QPainterPath result;
    // Zero or negative width or height gives an empty path, which also keeps the clamp below from
    // getting an upper bound under 0.
    if (!rect.isValid())
        return result;
    // A NaN or infinite radius counts as 0, so the corners are square.
    const double r = std::isfinite(radius) ? std::clamp(radius, 0.0, capsuleRadius(rect)) : 0.0;
    if (r <= 0) {
        result.addRect(rect);
        return result;
    }
    // Two corners share a side, so each may use half of the shorter one. With a 26-high shape that
    // half is 13: radius 7 reaches 10.7 and gets the continuous corner, radius 9 reaches 13.8 and
    // gets arcs.
    if (r * cornerReach > capsuleRadius(rect)) {
        result.addRoundedRect(rect, r, r);
        return result;
    }
    struct Corner {
        QPointF at;
        QPointF back; // unit vector toward the previous corner
        QPointF forward; // unit vector toward the next corner
    };
    const Corner corners[4] = {
        { rect.topLeft(), { 0, 1 }, { 1, 0 } },
        { rect.topRight(), { -1, 0 }, { 0, 1 } },
        { rect.bottomRight(), { 0, -1 }, { -1, 0 } },
        { rect.bottomLeft(), { 1, 0 }, { 0, -1 } },
    };
    // Maps a table point onto a real corner through its two edge directions, so one table serves
    // all four.
    auto point = [r](const Corner &corner, CornerPoint p) {
        return corner.at + corner.back * (p.a * r) + corner.forward * (p.b * r);
    };
    result.moveTo(point(corners[0], { cornerReach, 0 }));
    for (const Corner &corner : corners) {
        result.lineTo(point(corner, { cornerReach, 0 }));
        for (const auto &curve : cornerCurves)
            result.cubicTo(point(corner, curve[0]), point(corner, curve[1]), point(corner, curve[2]));
    }
    result.closeSubpath();
    return result;
}

void fill(QPainter &painter, const QRectF &rect, double radius, const QColor &color)
{
    if (color.alpha() == 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(path(rect, radius));
    painter.restore();
}

void border(QPainter &painter, const QRectF &rect, double radius, const QColor &color, double width)
{
    if (color.alpha() == 0 || !(width > 0))
        return;
    // A pen is centred on its path, so half the width lies outside it. Insetting by that half, and
    // shrinking the radius equally, keeps the line within `rect`: width 1 on radius 7 strokes
    // radius 6.5.
    const double half = width / 2;
    const QRectF inset = rect.adjusted(half, half, -half, -half);
    if (!inset.isValid())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(color, width);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path(inset, std::max(0.0, radius - half)));
    painter.restore();
}

} // namespace corvelle::RoundedShape
