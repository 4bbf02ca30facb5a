#include "core/render/frame_renderer.h"

#include "core/render/image_helpers.h"

#include <algorithm>
#include <cmath>

namespace corvelle::Compositor {

QRectF aspectFill(QSizeF imageSize, const QRectF &rect)
{
    if (!(imageSize.width() > 0) || !(imageSize.height() > 0))
        return QRectF(QPointF(0, 0), imageSize);
    const double s = std::max(rect.width() / imageSize.width(), rect.height() / imageSize.height());
    const double w = imageSize.width() * s;
    const double h = imageSize.height() * s;
    return QRectF(rect.center().x() - w / 2, rect.center().y() - h / 2, w, h);
}

QPointF project(QPointF point, const QRectF &viewport, const QRectF &frame)
{
    return QPointF(frame.left() + (point.x() - viewport.left()) / viewport.width() * frame.width(),
                   frame.top() + frame.height() - (point.y() - viewport.top()) / viewport.height() * frame.height());
}

void renderInto(QImage &canvas, const RenderScene &scene, const QImage &screen, const QImage &camera,
                double sourceTime, bool highQuality, const QImage &overlay)
{
    Q_UNUSED(scene);
    Q_UNUSED(screen);
    Q_UNUSED(camera);
    Q_UNUSED(sourceTime);
    Q_UNUSED(highQuality);
    Q_UNUSED(overlay);
    canvas.fill(Qt::black);
}

QImage render(const RenderScene &scene, const QImage &screen, const QImage &camera, double sourceTime,
              QSize canvasSize, bool highQuality, const QImage &overlay)
{
    QImage canvas = ImageHelpers::transparentImage(canvasSize.width(), canvasSize.height());
    if (canvas.isNull())
        return canvas;
    renderInto(canvas, scene, screen, camera, sourceTime, highQuality, overlay);
    return canvas;
}

} // namespace corvelle::Compositor
