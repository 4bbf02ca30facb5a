#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace corvelle {

// The shapes every view draws its rounded rectangles and capsules with: continuous (squircle) corners,
// whose curvature ramps up instead of jumping from a straight edge onto a circular arc, and borders
// stroked inside the shape's edge so that a 1-px line never grows the shape. Painting is antialiased
// and leaves the painter's state as it was.
namespace RoundedShape {

// A rounded rectangle with continuous corners. Each corner starts 1.53 × radius from the corner;
// where the sides are too short for that (a capsule, radius half the height), the corner is a
// circular arc of the radius clamped to half the shorter side.
QPainterPath path(const QRectF &rect, double radius);

// A radius of half the shorter side: a capsule or circle.
double capsuleRadius(const QRectF &rect);

void fill(QPainter &painter, const QRectF &rect, double radius, const QColor &color);
// A `width`-px line inside the edge of path(rect, radius): the shape inset by half the width.
void border(QPainter &painter, const QRectF &rect, double radius, const QColor &color, double width = 1);

} // namespace RoundedShape
} // namespace corvelle
