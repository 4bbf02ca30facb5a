#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace corvelle {

// Plain geometry of the model. Equality is exact (Qt's own types compare fuzzily, which would make
// two different projects compare equal). Stored as [x, y], [width, height] and [[x, y], [width, height]].
struct Point {
    double x = 0;
    double y = 0;

    QPointF toQPointF() const { return { x, y }; }
    bool operator==(const Point &) const = default;
};

struct Size {
    double width = 0;
    double height = 0;

    QSizeF toQSizeF() const { return { width, height }; }
    bool operator==(const Size &) const = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    // The same rectangle with a non-negative width and height.
    Rect standardized() const
    {
        Rect r = *this;
        if (r.width < 0) {
            r.x += r.width;
            r.width = -r.width;
        }
        if (r.height < 0) {
            r.y += r.height;
            r.height = -r.height;
        }
        return r;
    }
    Point origin() const { return { x, y }; }
    Size size() const { return { width, height }; }
    QRectF toQRectF() const { return { x, y, width, height }; }
    bool operator==(const Rect &) const = default;
};

} // namespace corvelle
