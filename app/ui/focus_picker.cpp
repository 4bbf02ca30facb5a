/*
 * Draws a picture with the zoom's view marked on it and turns mouse positions into a focus point.
 * Press and drag both go through aim(), which maps the pointer into pictureRect() and hands the
 * result to the binding; paintEvent() reads the binding back and places it with the same
 * rectangle. The two must keep sharing that geometry, or the marker would drift from the pointer.
 */
#include "app/ui/focus_picker.h"

#include "app/ui/rounded_shape.h"
#include "app/ui/theme.h"
#include "core/render/zoom_path.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace corvelle {

FocusPicker::FocusPicker(Binding<Point> focus, QWidget *parent)
    : QWidget(parent)
    , m_focus(std::move(focus))
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void FocusPicker::setImage(const QImage &image)
{
    m_image = image;
    update();
}

void FocusPicker::setAspect(double aspect)
{
    m_aspect = std::isfinite(aspect) && aspect > 0 ? aspect : 16.0 / 9.0;
    // The size hint depends on the aspect, so the layout has to ask for it again.
    updateGeometry();
    update();
}

void FocusPicker::setScale(double scale)
{
    m_scale = scale;
    update();
}

QRectF FocusPicker::pictureRect() const
{
    const double w = width();
    const double h = height();
    if (w <= 0 || h <= 0)
        return {};
    // A 400 by 180 widget at 16/9 is too wide: the picture becomes 180 * 16/9 = 320 wide and
    // starts at x = 40.
    if (w / h > m_aspect) {
        const double fitted = h * m_aspect;
        return { (w - fitted) / 2, 0, fitted, h };
    }
    const double fitted = w / m_aspect;
    return { 0, (h - fitted) / 2, w, fitted };
}

Rect FocusPicker::visibleRect(Point focus, double scale)
{
    const double s = std::isfinite(scale) ? std::max(scale, 1.0) : 1.0;
    // Half the side of the visible part. Scale 2 gives 0.25, so a focus at 0.1 moves to 0.25; at
    // scale 1 both bounds are 0.5 and the focus is centred. As s is at least 1, the lower bound
    // cannot pass the upper one, which std::clamp requires.
    const double h = 0.5 / s;
    const auto clampAxis = [h](double v) { return std::isfinite(v) ? std::clamp(v, h, 1 - h) : 0.5; };
    return ZoomState(s, Point { clampAxis(focus.x), clampAxis(focus.y) }).viewport();
}

QSize FocusPicker::sizeHint() const
{
    return { 280, heightForWidth(280) };
}

int FocusPicker::heightForWidth(int width) const
{
    return int(std::ceil(width / m_aspect));
}

void FocusPicker::paintEvent(QPaintEvent *)
{
    const QRectF area = pictureRect();
    if (area.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    QPainterPath clip;
    clip.addRoundedRect(area, radius, radius);
    painter.save();
    painter.setClipPath(clip);
    if (m_image.isNull())
        painter.fillRect(area, Theme::raised());
    else
        painter.drawImage(area, m_image);
    const Point focus = m_focus.get ? m_focus.get() : Point { 0.5, 0.5 };
    const Rect v = visibleRect(focus, m_scale);
    const double W = area.width();
    const double H = area.height();
    const QRectF visible(area.left() + W * v.x, area.top() + H * v.y, W * v.width, H * v.height);
    QPainterPath shade;
    // With odd-even filling the inner rectangle counts as a hole, so only the surroundings darken.
    shade.setFillRule(Qt::OddEvenFill);
    shade.addRect(area);
    shade.addRect(visible);
    painter.fillPath(shade, QColor(0, 0, 0, 128));
    painter.setPen(QPen(Theme::accent(), outlineWidth));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path; the inset of half its width keeps the outline within the
    // visible part.
    painter.drawRect(visible.adjusted(outlineWidth / 2, outlineWidth / 2, -outlineWidth / 2, -outlineWidth / 2));
    // The marker sits on the unclamped focus; outside the frame the clip cuts it.
    const QRectF marker(area.left() + W * focus.x - markerSize / 2, area.top() + H * focus.y - markerSize / 2,
        markerSize, markerSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::accent());
    painter.drawEllipse(marker);
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(marker.adjusted(1, 1, -1, -1));
    painter.restore();
    // Comes after restore() so that the rounded clip no longer applies to the border.
    RoundedShape::border(painter, area, radius, Theme::hairline());
}

void FocusPicker::aim(const QPointF &position)
{
    const QRectF area = pictureRect();
    if (area.isEmpty() || !m_focus.set)
        return;
    // The isEmpty() test above keeps both divisors above zero. With the picture at x = 40 and 320
    // wide, a press at 120 gives 0.25, and one in the empty band at 10 gives 0.
    const Point focus { std::clamp((position.x() - area.left()) / area.width(), 0.0, 1.0),
        std::clamp((position.y() - area.top()) / area.height(), 0.0, 1.0) };
    m_focus.set(focus);
    update();
}

void FocusPicker::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    aim(event->position());
}

void FocusPicker::mouseMoveEvent(QMouseEvent *event)
{
    // The grab keeps delivering moves outside the widget; they pin to the edges.
    if (m_dragging)
        aim(event->position());
}

void FocusPicker::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing another button during the drag leaves it running.
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
}

} // namespace corvelle
