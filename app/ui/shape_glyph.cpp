/*
 * Draws the small sample pictures of the shape kinds and the plus icon. ShapeGlyphView keeps a
 * kind and a colour and hands them to ShapeGlyph::paint() on each repaint; a view that paints its
 * own rows can call that function with another origin. plusIcon() instead returns a size with a
 * drawing closure, so the stroke is worked out when the icon is painted.
 */
#include "app/ui/shape_glyph.h"

#include "app/ui/button_label.h"
#include "app/ui/rounded_shape.h"

#include <QPainter>
#include <QPainterPath>

namespace corvelle {

namespace ShapeGlyph {

void paint(QPainter &painter, QPointF origin, ShapeKind kind, const RGBA &rgba)
{
    // Coordinates below are relative to the glyph's corner. The outer save and restore hand the
    // caller's painter back with its transform, pen, brush and hints unchanged.
    painter.save();
    painter.translate(origin);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QColor color = rgba.toQColor();
    switch (kind) {
    case ShapeKind::box:
        painter.strokePath(RoundedShape::path(QRectF(3, 3, 38, 16), 3), QPen(color, 2.5));
        break;
    case ShapeKind::circle:
        painter.setPen(QPen(color, 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(4, 3, 36, 16));
        break;
    case ShapeKind::arrow: {
        // Each stroke restarts with moveTo, so the shaft and the two head strokes are separate
        // lines that meet at (36, 5) in round caps rather than in a join.
        QPainterPath path;
        path.moveTo(4, 18);
        path.lineTo(36, 5);
        path.moveTo(36, 5);
        path.lineTo(27, 5);
        path.moveTo(36, 5);
        path.lineTo(33, 13);
        painter.strokePath(path, QPen(color, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
        break;
    }
    case ShapeKind::spotlight:
        painter.fillPath(RoundedShape::path(QRectF(0, 0, 44, 22), 3), QColor(0, 0, 0, 140));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x3A, 0x3A, 0x44));
        painter.drawEllipse(QRectF(12, 5, 20, 12));
        break;
    case ShapeKind::blur: {
        const QPainterPath box = RoundedShape::path(QRectF(4, 3, 36, 16), 3);
        painter.fillPath(box, QColor(0x4A, 0x4A, 0x55));
        // The inner save confines the clip to the mosaic: its squares are cut at the box's rounded
        // corners, while the dashed outline drawn afterwards keeps its full width.
        painter.save();
        painter.setClipPath(box);
        for (int column = 0; column < 9; ++column) {
            for (int row = 0; row < 4; ++row)
                painter.fillRect(QRectF(4 + 4 * column, 3 + 4 * row, 2, 2), QColor(0x5E, 0x5E, 0x6A));
        }
        painter.restore();
        QPen dash(QColor(0x8A, 0x8A, 0x96), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        // Dash lengths count in pen widths; the pen is 1 wide, so this is 3 on and 2 off.
        dash.setDashPattern({ 3, 2 });
        painter.strokePath(box, dash);
        break;
    }
    }
    painter.restore();
}

} // namespace ShapeGlyph

ShapeGlyphView::ShapeGlyphView(ShapeKind kind, const RGBA &color, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_color(color)
{
    setFixedSize(sizeHint());
}

void ShapeGlyphView::set(ShapeKind kind, const RGBA &color)
{
    if (kind == m_kind && color == m_color)
        return;
    m_kind = kind;
    m_color = color;
    update();
}

void ShapeGlyphView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    ShapeGlyph::paint(painter, QPointF(0, 0), m_kind, m_color);
}

LabelIcon plusIcon(double size, double weight)
{
    LabelIcon icon;
    icon.size = QSizeF(size, size);
    icon.paint = [weight](QPainter &painter, const QRectF &rect, const QColor &foreground) {
        const double w = rect.width();
        const double h = rect.height();
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        // At 12 px and weight 2 the stroke is 12 × 2 ÷ 24 = 1 wide, and each line runs from 2.5 to
        // 9.5.
        QPen pen(foreground, w * weight / 24, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.translate(rect.topLeft());
        painter.drawLine(QPointF(w / 2, 5 * h / 24), QPointF(w / 2, 19 * h / 24));
        painter.drawLine(QPointF(5 * w / 24, h / 2), QPointF(19 * w / 24, h / 2));
        painter.restore();
    };
    return icon;
}

} // namespace corvelle
