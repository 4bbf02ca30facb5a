/*
 * Draws small pictures of cursor kinds with QPainter, either straight into a caller's frame or
 * through a fixed-size widget. The paint function picks one branch per kind: two trace vector
 * paths laid out on a 24-unit grid, one strokes a ring, and one asks the shared cursor renderer
 * for a sprite. The widget holds only a kind and a colour; its setters store the value and
 * schedule a repaint, and paintEvent hands both to paint.
 */
#include "app/ui/cursor_glyph.h"

#include "core/render/cursor_renderer.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace corvelle {

namespace CursorGlyph {

namespace {

QPainterPath arrowPath(const QRectF &rect)
{
    // The shorter side sets the scale, so the arrow keeps its shape in a frame that is not square;
    // an 18 px frame gives s = 0.75 and puts the tip at (3.75, 2.25).
    const double s = std::min(rect.width(), rect.height()) / 24;
    const QPointF o = rect.topLeft();
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.moveTo(o + QPointF(5 * s, 3 * s));
    path.lineTo(o + QPointF(19 * s, 11 * s));
    path.lineTo(o + QPointF(13 * s, 12.5 * s));
    path.lineTo(o + QPointF(10 * s, 19 * s));
    path.closeSubpath();
    return path;
}

QPainterPath crossedEyePath(const QRectF &rect)
{
    const double u = rect.width() / 24;
    const QPointF o = rect.topLeft();
    auto p = [&](double x, double y) { return o + QPointF(x * u, y * u); };
    QPainterPath path;
    path.moveTo(p(3, 3));
    path.lineTo(p(21, 21));
    path.moveTo(p(10.6, 6.1));
    path.cubicTo(p(15, 5.6), p(19, 8.5), p(21, 12));
    path.cubicTo(p(20.4, 13.4), p(19.6, 14.4), p(18.6, 15.2));
    path.moveTo(p(6.5, 6.6));
    path.cubicTo(p(4.7, 7.9), p(3.6, 10.2), p(3, 12));
    path.cubicTo(p(3, 12), p(6, 18), p(12, 18));
    path.cubicTo(p(13.5, 18), p(14.8, 17.6), p(16, 17));
    return path;
}

} // namespace

void paint(QPainter &painter, const QRectF &frame, CursorKind kind, const QColor &foreground)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    switch (kind) {
    case CursorKind::arrow:
        painter.fillPath(arrowPath(frame), foreground);
        break;
    case CursorKind::arrowWhite: {
        const QRectF target(frame.left() + 9.0 / 7, frame.top() - 15.0 / 7, 24, 240.0 / 7);
        // The sprite is requested in device pixels so that it stays sharp on scaled screens: a
        // height of 240/7 asks for 35 at ratio 1 and 69 at ratio 2.
        const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        const std::optional<CursorSprite> sprite
            = CursorRenderer::shared().sprite(CursorKind::arrowWhite, std::ceil(target.height() * ratio));
        if (sprite && !sprite->image.isNull()) {
            // The target starts above the frame and ends below an 18 px one, so without the clip
            // the sprite would paint over its surroundings.
            painter.setClipRect(frame, Qt::IntersectClip);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            // The sprite keeps its width-to-height ratio inside the target's height.
            const double scale = target.height() / sprite->image.height();
            painter.drawImage(
                QRectF(target.left(), target.top(), sprite->image.width() * scale, target.height()),
                sprite->image);
        }
        break;
    }
    case CursorKind::dot: {
        const QRectF ring(frame.center().x() - 7, frame.center().y() - 7, 14, 14);
        painter.setPen(QPen(foreground, 2));
        painter.setBrush(Qt::NoBrush);
        // The pen straddles its path, so pulling the ellipse in by half the 2 px stroke puts the
        // outer edge on the 14 px ring.
        painter.drawEllipse(ring.adjusted(1, 1, -1, -1));
        break;
    }
    case CursorKind::hidden: {
        QPen pen(foreground, 1.8 * frame.width() / 24, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(crossedEyePath(frame));
        break;
    }
    }
    painter.restore();
}

} // namespace CursorGlyph

CursorGlyphView::CursorGlyphView(CursorKind kind, const QColor &foreground, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_foreground(foreground)
{
    setFixedSize(sizeHint());
}

void CursorGlyphView::setKind(CursorKind kind)
{
    m_kind = kind;
    update();
}

void CursorGlyphView::setForeground(const QColor &foreground)
{
    m_foreground = foreground;
    update();
}

void CursorGlyphView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    CursorGlyph::paint(painter, QRectF(0, 0, CursorGlyph::side, CursorGlyph::side), m_kind, m_foreground);
}

} // namespace corvelle
