/*
 * Builds the timeline's icons as vector paths and paints them through whatever painter the caller
 * supplies. Glyphs and tool icons are written in fixed grid coordinates, and gridTransform places
 * that grid on the target square, so the drawing code holds no sizes of its own. The play, pause
 * and playhead shapes instead return finished paths in the caller's coordinates, to be filled
 * there. glyphIcon and toolIcon wrap the painting functions in callbacks for button labels, and
 * toolCursor renders a tool icon into a pixmap once per tool.
 */
#include "app/timeline/timeline_icons.h"

#include "app/ui/theme.h"

#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTransform>

#include <cmath>

namespace corvelle {
namespace TimelineIcons {

namespace {

// The path stays open, so a stroke has two free ends; a caller that wants a closed outline calls
// closeSubpath itself, as the select arrow does.
QPainterPath polyline(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    bool first = true;
    for (const QPointF &p : points) {
        if (first)
            path.moveTo(p);
        else
            path.lineTo(p);
        first = false;
    }
    return path;
}

QPainterPath ellipse(double x, double y, double w, double h)
{
    QPainterPath path;
    path.addEllipse(QRectF(x, y, w, h));
    return path;
}

QPainterPath rounded(double x, double y, double w, double h, double r)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), r, r);
    return path;
}

// A glyph is a list of separate paths because paintGlyph strokes them one after another with the
// same pen.
QList<QPainterPath> glyphPaths(Glyph glyph)
{
    switch (glyph) {
    case Glyph::undo: {
        QPainterPath tail;
        tail.moveTo(4, 9);
        tail.lineTo(15, 9);
        // Qt measures angles counter-clockwise from three o'clock, so 90 is the top of the box,
        // (15, 9), exactly where the line ended. The sweep of -180 runs clockwise over the right
        // side to (15, 19).
        tail.arcTo(QRectF(10, 9, 10, 10), 90, -180);
        tail.lineTo(12, 19);
        return {polyline({{9, 14}, {4, 9}, {9, 4}}), tail};
    }
    case Glyph::redo: {
        QPainterPath tail;
        tail.moveTo(20, 9);
        tail.lineTo(9, 9);
        // The mirror image of undo: the arc starts at (9, 9) and a positive sweep takes it over
        // the left side to (9, 19).
        tail.arcTo(QRectF(4, 9, 10, 10), 90, 180);
        tail.lineTo(12, 19);
        return {polyline({{15, 14}, {20, 9}, {15, 4}}), tail};
    }
    case Glyph::zoomOutCircle: return {ellipse(3, 3, 18, 18), polyline({{7.5, 12}, {16.5, 12}})};
    case Glyph::zoomInCircle:
        return {ellipse(3, 3, 18, 18), polyline({{7.5, 12}, {16.5, 12}}), polyline({{12, 7.5}, {12, 16.5}})};
    case Glyph::plus: return {polyline({{5, 12}, {19, 12}}), polyline({{12, 5}, {12, 19}})};
    case Glyph::magnifier: return {ellipse(4, 4, 14, 14), polyline({{21, 21}, {16.7, 16.7}})};
    case Glyph::splitScreen: return {rounded(3, 5, 18, 14, 2), polyline({{12, 5}, {12, 19}})};
    case Glyph::textT:
        return {polyline({{5, 6}, {5, 4.5}, {19, 4.5}, {19, 6}}), polyline({{12, 4.5}, {12, 19.5}}),
            polyline({{9, 19.5}, {15, 19.5}})};
    case Glyph::shapes: return {rounded(3.5, 9.5, 10, 10, 1.5), ellipse(10.5, 3.5, 10, 10)};
    case Glyph::bubble:
        return {ellipse(3, 3, 18, 18), ellipse(9, 8, 6, 6), polyline({{6.5, 18.5}, {9, 16}}),
            polyline({{15, 16}, {17.5, 18.5}})};
    case Glyph::hiddenEye: return {polyline({{3, 3}, {21, 21}}), ellipse(8, 8, 8, 8)};
    case Glyph::cameraFull: return {rounded(3, 5, 18, 14, 2), ellipse(9, 8, 6, 6)};
    }
    // Reached when the value matches no case; paintGlyph then draws nothing.
    return {};
}

// The scale comes from the width alone, so the rect has to be square for the icon to fit it. In a
// 12 pt square k is 0.5 and the grid's centre (12, 12) lands 6 pt in from the left and the top.
QTransform gridTransform(const QRectF &rect)
{
    const double k = rect.width() / 24;
    return QTransform(k, 0, 0, k, rect.x(), rect.y());
}

} // namespace

void paintGlyph(QPainter &painter, Glyph glyph, const QRectF &rect, double lineWidth, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Passing true combines the grid with the painter's current transform, so an icon drawn inside
    // a scrolled or translated view stays in place. The pen is scaled too: width 2 in a 12 pt
    // square comes out 1 pt wide.
    painter.setTransform(gridTransform(rect), true);
    QPen pen(color, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (const QPainterPath &path : glyphPaths(glyph))
        painter.drawPath(path);
    painter.restore();
}

void paintToolIcon(QPainter &painter, TimelineTool tool, const QRectF &rect, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(gridTransform(rect), true);
    // Flat caps end a line exactly at its end point, where paintGlyph's round caps reach half a
    // line width further.
    const auto stroke = [&](const QPainterPath &path, double width) {
        QPen pen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    };
    switch (tool) {
    case TimelineTool::select: {
        QPainterPath arrow = polyline({{5, 3}, {19, 11}, {13, 12.5}, {10, 19}});
        arrow.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(arrow);
        break;
    }
    case TimelineTool::split: {
        QTransform turn;
        // QTransform applies the last call first: a point is moved so that the grid's centre is
        // the origin, turned by 40 degrees counter-clockwise on screen, and moved back. In another
        // order the icon would swing out of its square.
        turn.translate(12, 12);
        turn.rotateRadians(-0.6981317);
        turn.translate(-12, -12);
        stroke(turn.map(rounded(2.5, 7.5, 19, 9, 1.5)), 2);
        stroke(turn.map(polyline({{8, 12}, {16, 12}})), 2);
        // The box spans y 7.5 to 16.5, so this thinner line runs along its lower edge.
        stroke(turn.map(polyline({{2.5, 16.5}, {21.5, 16.5}})), 1);
        break;
    }
    case TimelineTool::cut: {
        // The parts share one path and are stroked in one go. The lines start on the rings: the
        // upper ring has its centre at (6, 6) and radius 3, so its 45 degree point is near (8.1,
        // 8.1), and the lower ring's is near (8.1, 15.9).
        QPainterPath path = ellipse(3, 3, 6, 6);
        path.addEllipse(QRectF(3, 15, 6, 6));
        path.addPath(polyline({{20, 4}, {8.1, 15.9}}));
        path.addPath(polyline({{14.5, 14.5}, {20, 20}}));
        path.addPath(polyline({{8.1, 8.1}, {12, 12}}));
        stroke(path, 2);
        break;
    }
    case TimelineTool::text: {
        QPainterPath path = polyline({{5, 6}, {5, 4.5}, {19, 4.5}, {19, 6}});
        path.addPath(polyline({{12, 4.5}, {12, 19.5}}));
        path.addPath(polyline({{9, 19.5}, {15, 19.5}}));
        stroke(path, 2);
        break;
    }
    case TimelineTool::shape: {
        QPainterPath path = rounded(3.5, 9.5, 10, 10, 1.5);
        path.addEllipse(QRectF(10.5, 3.5, 10, 10));
        stroke(path, 2);
        break;
    }
    }
    painter.restore();
}

// Works on a 12-unit grid scaled by the width; the height is not read. A rect 24 wide at the
// origin gives u = 2 and the corners (6, 3), (6, 21) and (21, 12).
QPainterPath playTriangle(const QRectF &rect)
{
    const double u = rect.width() / 12;
    QPainterPath path;
    path.moveTo(rect.x() + 3 * u, rect.y() + 1.5 * u);
    path.lineTo(rect.x() + 3 * u, rect.y() + 10.5 * u);
    path.lineTo(rect.x() + 10.5 * u, rect.y() + 6 * u);
    path.closeSubpath();
    return path;
}

// The bars cover 2.5 to 5 and 7 to 9.5 of 12 units, so they sit evenly about the middle. They
// share the play triangle's top and bottom, 1.5 and 10.5, and the symbol keeps its height when the
// two are swapped in the same rect.
QPainterPath pauseBars(const QRectF &rect)
{
    const double u = rect.width() / 12;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect.x() + 2.5 * u, rect.y() + 1.5 * u, 2.5 * u, 9 * u), 0.8, 0.8);
    path.addRoundedRect(QRectF(rect.x() + 7 * u, rect.y() + 1.5 * u, 2.5 * u, 9 * u), 0.8, 0.8);
    return path;
}

// Width and height scale separately here, from a 14 × 12 grid, so the rect need not keep that
// ratio. Some control points lie outside the grid, such as y = 12.4, but a quadratic curve does
// not reach its control point: the tip ends at y = 11.4.
QPainterPath playheadHead(const QRectF &rect)
{
    const double sx = rect.width() / 14;
    const double sy = rect.height() / 12;
    const auto p = [&](double x, double y) { return QPointF(rect.x() + x * sx, rect.y() + y * sy); };
    QPainterPath path;
    path.moveTo(p(2.2, 0));
    path.lineTo(p(11.8, 0));
    path.quadTo(p(14.2, 0.4), p(13.4, 3.2));
    path.lineTo(p(8.6, 10.4));
    path.quadTo(p(7, 12.4), p(5.4, 10.4));
    path.lineTo(p(0.6, 3.2));
    path.quadTo(p(-0.2, 0.4), p(2.2, 0));
    path.closeSubpath();
    return path;
}

LabelIcon glyphIcon(Glyph glyph, double size, double lineWidth)
{
    LabelIcon icon;
    icon.size = QSizeF(size, size);
    // Glyph and line width are captured by value because the callback runs after this function has
    // returned; the colour arrives at paint time.
    icon.paint = [glyph, lineWidth](QPainter &painter, const QRectF &rect, const QColor &fg) {
        paintGlyph(painter, glyph, rect, lineWidth, fg);
    };
    return icon;
}

LabelIcon toolIcon(TimelineTool tool, double size)
{
    LabelIcon icon;
    icon.size = QSizeF(size, size);
    icon.paint = [tool](QPainter &painter, const QRectF &rect, const QColor &fg) { paintToolIcon(painter, tool, rect, fg); };
    return icon;
}

} // namespace TimelineIcons

const QCursor &toolCursor(TimelineTool tool)
{
    // Built on the GUI thread only; at most five entries, never replaced.
    static QHash<TimelineTool, QCursor> cache;
    auto it = cache.constFind(tool);
    if (it != cache.constEnd())
        return *it;
    const double dpr = 2;
    QImage image(QSize(26, 26) * dpr, QImage::Format_ARGB32_Premultiplied);
    // Set before painting starts, so that the painter below works in 26 × 26 points while the
    // image holds 52 × 52 pixels.
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is turned into a pixmap.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(0, 0, 26, 26);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0.08, 0.08, 0.08, 0.92));
        painter.drawEllipse(bounds.adjusted(1, 1, -1, -1));
        painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.35), 1));
        painter.setBrush(Qt::NoBrush);
        // A 1 pt pen centred 1.5 pt in covers 1 to 2 pt, so the ring's outer edge meets the edge
        // of the disc.
        painter.drawEllipse(bounds.adjusted(1.5, 1.5, -1.5, -1.5));
        TimelineIcons::paintToolIcon(painter, tool, QRectF((26 - 13) / 2.0, (26 - 13) / 2.0, 13, 13), Qt::white);
    }
    return *cache.insert(tool, QCursor(QPixmap::fromImage(image), 13, 13));
}

QFont TLIconButtonStyle::font() const
{
    return Theme::font(12, QFont::Medium);
}

void TLIconButtonStyle::paintChrome(QPainter &painter, const QRectF &frame, const ButtonState &state) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // When pressed, the fill takes the border's colour and the outline merges into it.
    painter.setBrush(state.pressed ? QColor(44, 44, 53) : QColor(34, 34, 41));
    painter.drawRoundedRect(frame, 8, 8);
    painter.setPen(QPen(QColor(44, 44, 53), 1));
    painter.setBrush(Qt::NoBrush);
    // Inset by half the pen width so the border stays inside the frame; the radius shrinks by the
    // same half point to keep the corners concentric with the fill.
    painter.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
    painter.restore();
}

} // namespace corvelle
