/*
 * Strokes an arrow-and-tray outline held in fixed grid units, leaving the scaling to the painter's
 * transform, and wraps that as an icon for button labels.
 */
#include "app/ui/export_arrow_icon.h"

#include <QPainter>

namespace corvelle::ExportArrowIcon {

QPainterPath gridPath()
{
    QPainterPath path;
    path.moveTo(12, 15);
    path.lineTo(12, 3);
    path.moveTo(7, 8);
    path.lineTo(12, 3);
    path.lineTo(17, 8);
    path.moveTo(5, 13);
    path.lineTo(5, 20);
    path.lineTo(19, 20);
    path.lineTo(19, 13);
    return path;
}

void paint(QPainter &painter, const QPointF &origin, double width, const QColor &color)
{
    const double u = width / 24;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(origin);
    // Scaling the painter scales the pen as well, so the 2-unit stroke comes out about 1.08 px
    // wide at width 13; save and restore keep the transform from the caller.
    painter.scale(u, u);
    QPen pen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(gridPath());
    painter.restore();
}

LabelIcon labelIcon(double side)
{
    LabelIcon icon;
    icon.size = QSizeF(side, side);
    icon.paint = [](QPainter &painter, const QRectF &rect, const QColor &color) {
        paint(painter, rect.topLeft(), rect.width(), color);
    };
    return icon;
}

} // namespace corvelle::ExportArrowIcon
