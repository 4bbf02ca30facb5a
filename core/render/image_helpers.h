#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>

#include <cstdint>

class QPainter;

namespace corvelle {

// Drawing primitives shared by the frame, callout and overlay renderers. Everything is CPU work on
// QImage::Format_ARGB32_Premultiplied images and may run on any thread.
//
// Layout frames, shape rects and sprite hotspots are given in canvas pixels with the origin at the
// bottom left; QPainter works top-left. CanvasSpace is the one place that flips between the two.
namespace CanvasSpace {
// A bottom-left-origin rect on a canvas `height` pixels high, as a QPainter rect.
inline QRectF toPainter(const QRectF &rect, double height)
{
    return QRectF(rect.x(), height - rect.y() - rect.height(), rect.width(), rect.height());
}
inline QPointF toPainter(const QPointF &point, double height)
{
    return QPointF(point.x(), height - point.y());
}
} // namespace CanvasSpace

namespace ImageHelpers {

// Longest side of any bitmap the renderers make; larger requests draw nothing.
constexpr int maxBitmapSide = 8192;

// A new transparent premultiplied image; a null image when a side is not in 1..maxBitmapSide.
QImage transparentImage(int width, int height);

// Clamps a corner radius to [0, half the rect's shorter side]; not-a-number counts as 0.
double clampRadius(const QRectF &rect, double radius);

QPainterPath roundedRectPath(const QRectF &rect, double radius);

// Fills a rounded rectangle (radius clamped as above) with a straight, not premultiplied, colour.
void fillRoundedRect(QPainter &painter, const QRectF &rect, double radius, const QColor &color);

// Makes every pixel of `image` outside the rounded rect `rect` (image coordinates) transparent, with
// antialiased corners. With a radius of 0.5 or less only the rect itself is kept.
void clipToRoundedRect(QImage &image, const QRectF &rect, double radius);

// The opacity a fade applies: 1 for alpha >= 0.999 or not a number, else alpha clamped to [0, 1].
double fadeOpacity(double alpha);

// The image with all four premultiplied channels scaled by alpha; the very same image (shared data)
// when fadeOpacity(alpha) is 1.
QImage fade(const QImage &image, double alpha);

// In-place Gaussian blur approximated by three box passes per axis, edges clamped. Its cost grows
// with the pixels, not with sigma.
void gaussianBlur(QImage &image, double sigma);

// Averages blocks of factorX by factorY pixels (a box prescale before a strong bilinear shrink).
QImage boxDownscale(const QImage &image, int factorX, int factorY);
// The same for the part `area` of the image only.
QImage boxDownscale(const QImage &image, const QRect &area, int factorX, int factorY);

// A source ready for a bilinear draw into a target of `targetSize`: the image itself, or, for a shrink
// stronger than 2:1 on an axis, its visible part box-averaged, with the matching sub-rect.
struct PreparedSource {
    QImage image;
    QRectF rect;
};
PreparedSource prepareScaled(const QImage &source, const QRectF &sourceRect, QSizeF targetSize);

// Fills the rounded rect `target` with the part `sourceRect` of the image scaled onto it, in one
// antialiased pass. The source rect must lie inside the image (a texture fill would repeat it).
void fillRoundedWithImage(
    QPainter &painter, const QRectF &target, double radius, const QImage &image, const QRectF &sourceRect);

// Draws `source` (its sub-rect `sourceRect`) into `target` with bilinear filtering. When the shrink
// is stronger than 2:1 on an axis the source is first box-averaged, since bilinear sampling aliases.
void drawScaled(QPainter &painter, const QRectF &target, const QImage &source, const QRectF &sourceRect);

// A soft drop shadow: a rounded rect of `color` blurred with `sigma`. The rect is in painter
// coordinates; the shadow is drawn only inside `crop` (painter coordinates). Shadows are cached by
// size, radius, sigma, colour and sub-pixel phase, since they repeat from frame to frame.
void drawShadow(QPainter &painter, const QRectF &rect, double radius, double sigma, const QColor &color,
    const QRectF &crop);

// A colour from straight sRGB components, each clamped to [0, 1] (not-a-number counts as 0).
QColor colorFromComponents(double r, double g, double b, double a);

} // namespace ImageHelpers
} // namespace corvelle
