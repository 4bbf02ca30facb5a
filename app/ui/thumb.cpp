/*
 * Shows one image as a tile that fills its whole area: setImage() stores the picture and schedules
 * a repaint, and paint() fills the background, asks cropRect() for the centred part to show and
 * draws that part over the full rect.
 */
#include "app/ui/thumb.h"

#include "app/ui/theme.h"

#include <QPainter>

namespace corvelle {

Thumb::Thumb(QWidget *parent)
    : QWidget(parent)
{
}

void Thumb::setImage(const QImage &image)
{
    m_image = image;
    update();
}

QRectF Thumb::cropRect(const QSizeF &imageSize, const QSizeF &target)
{
    if (imageSize.isEmpty() || target.isEmpty())
        return {};
    // The larger ratio covers both sides. A 400x300 image in a 160x160 target gives max(0.4,
    // 0.533) = 0.533, so 300x300 of it shows, starting at (50, 0).
    const double scale = std::max(target.width() / imageSize.width(), target.height() / imageSize.height());
    const QSizeF shown(target.width() / scale, target.height() / scale);
    return QRectF(QPointF((imageSize.width() - shown.width()) / 2, (imageSize.height() - shown.height()) / 2), shown);
}

void Thumb::paint(QPainter &painter, const QRectF &rect, const QImage &image)
{
    painter.fillRect(rect, Theme::raised());
    if (image.isNull())
        return;
    const QSizeF logical = QSizeF(image.size()) / image.devicePixelRatio();
    const QRectF source = cropRect(logical, rect.size());
    if (source.isEmpty())
        return;
    const double ratio = image.devicePixelRatio();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(rect, Qt::IntersectClip);
    // The crop was worked out in logical units, while drawImage() takes its source rect in image
    // pixels, hence the ratio.
    painter.drawImage(rect, image,
                      QRectF(source.topLeft() * ratio, source.size() * ratio));
    painter.restore();
}

void Thumb::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect(), m_image);
}

} // namespace corvelle
