#include "app/ui/flow_icon.h"

#include "app/ui/rounded_shape.h"

#include <QPainter>

#include <cmath>

namespace corvelle {

namespace {
constexpr double grid = 24;
} // namespace

FlowIcon::FlowIcon(Kind kind, double size, double weight, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_size(size)
    , m_weight(weight)
{
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground, true);
}

void FlowIcon::setKind(Kind kind)
{
    if (m_kind == kind)
        return;
    m_kind = kind;
    update();
}

QSize FlowIcon::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return { side, side };
}

QPainterPath FlowIcon::gridPath(Kind kind)
{
    QPainterPath path;
    // Qt's quadTo takes the control point first, then the end point.
    switch (kind) {
    case Kind::check:
        path.moveTo(5, 12);
        path.lineTo(10, 17);
        path.lineTo(19, 7);
        break;
    case Kind::warning:
        path.moveTo(12, 3.5);
        path.lineTo(22, 20.5);
        path.lineTo(2, 20.5);
        path.closeSubpath();
        path.moveTo(12, 9.5);
        path.lineTo(12, 14);
        // A 0.1-unit stroke that the round caps turn into a dot.
        path.moveTo(12, 17.2);
        path.lineTo(12, 17.3);
        break;
    case Kind::copy:
        path.addPath(RoundedShape::path(QRectF(8, 8, 12, 12), 2));
        // The back sheet shows only where the front one does not cover it.
        path.moveTo(16, 8);
        path.lineTo(16, 6);
        path.quadTo(16, 4, 14, 4);
        path.lineTo(6, 4);
        path.quadTo(4, 4, 4, 6);
        path.lineTo(4, 14);
        path.quadTo(4, 16, 6, 16);
        path.lineTo(8, 16);
        break;
    case Kind::folder:
        path.moveTo(3, 7);
        path.quadTo(3, 5, 5, 5);
        path.lineTo(9, 5);
        path.lineTo(11, 7);
        path.lineTo(19, 7);
        path.quadTo(21, 7, 21, 9);
        path.lineTo(21, 17);
        path.quadTo(21, 19, 19, 19);
        path.lineTo(5, 19);
        path.quadTo(3, 19, 3, 17);
        path.closeSubpath();
        break;
    case Kind::refresh:
        // From the left point down through the bottom and the right to the upper right. moveTo first:
        // arcTo on an empty path would start with a line from the origin.
        path.moveTo(3, 12);
        path.arcTo(QRectF(3, 3, 18, 18), 180, 235);
        path.moveTo(3, 4);
        path.lineTo(3, 9);
        path.lineTo(8, 9);
        break;
    }
    return path;
}

void FlowIcon::paint(QPainter &painter, const QRectF &rect, Kind kind, double weight, const QColor &color)
{
    const double unit = rect.width() / grid;
    if (!(unit > 0))
        return;
    QTransform toRect;
    toRect.translate(rect.x(), rect.y());
    toRect.scale(unit, unit);
    QPen pen(color, weight * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(toRect.map(gridPath(kind)));
    painter.restore();
}

LabelIcon FlowIcon::labelIcon(Kind kind, double size, double weight)
{
    LabelIcon icon;
    icon.size = QSizeF(size, size);
    icon.paint = [kind, weight](QPainter &painter, const QRectF &rect, const QColor &foreground) {
        paint(painter, rect, kind, weight, foreground);
    };
    return icon;
}

void FlowIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QRectF(0, 0, m_size, m_size), m_kind, m_weight, palette().color(foregroundRole()));
}

} // namespace corvelle
