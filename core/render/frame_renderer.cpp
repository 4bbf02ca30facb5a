/*
 * Paints one video frame onto a canvas in a fixed order: background, screen picture or overlay
 * clip with its shadow and pointer, camera, callouts, overlays. The screen is planned before
 * anything is painted, because the plan tells the background which pixels an opaque picture will
 * cover. Every length that should look alike at all resolutions is multiplied by u, the canvas's
 * short side over 1080. Layout frames and the pointer maths have y upwards while QPainter has y
 * downwards, so positions are flipped just before drawing. Finished gradient and picture
 * backgrounds are kept between frames in one cache.
 */
#include "core/render/frame_renderer.h"

#include "core/render/callout_renderer.h"
#include "core/render/cursor_renderer.h"
#include "core/render/image_helpers.h"
#include "core/render/overlay_renderer.h"
#include "core/render/render_cache.h"
#include "core/render/render_scene.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <vector>

namespace corvelle::Compositor {

namespace {

// Frames from damaged settings can be huge as well as not finite; beyond a few million pixels nothing of
// them could be seen, and integer pixel rects made from them would overflow.
constexpr double largestCoordinate = 1e7;

// The limit itself is refused, and so are NaN and both infinities.
bool sane(double v)
{
    return std::isfinite(v) && std::abs(v) < largestCoordinate;
}

// Each component is tested alone, so a right or bottom edge can still come near 2e7, which fits an
// int.
bool finite(const QRectF &r)
{
    return sane(r.x()) && sane(r.y()) && sane(r.width()) && sane(r.height());
}

// Drops the stored alpha, so a background colour can't leave the canvas see-through.
QColor opaque(const RGBA &c)
{
    return ImageHelpers::colorFromComponents(c.r, c.g, c.b, 1);
}

QColor toColor(const RGBA &c)
{
    return ImageHelpers::colorFromComponents(c.r, c.g, c.b, c.a);
}

// Copies a same-sized image into the canvas, keeping the canvas's own buffer.
// Rows of `skip` (which the screen picture will cover) copy only their parts left and right of it.
void copyInto(QImage &canvas, const QImage &image, const QRect &skip)
{
    // Rows can be copied as bytes only when size and format agree. The offsets of 4 bytes per
    // pixel also count on a 32-bit format and on `skip` lying within the canvas, as planScreen's
    // covered rect does.
    if (image.size() == canvas.size() && image.format() == canvas.format()) {
        const size_t bytes = size_t(std::min(image.bytesPerLine(), canvas.bytesPerLine()));
        for (int y = 0; y < canvas.height(); ++y) {
            // QRect::bottom() is the last row inside the rect, hence > and not >=.
            if (skip.isEmpty() || y < skip.top() || y > skip.bottom()) {
                std::memcpy(canvas.scanLine(y), image.constScanLine(y), bytes);
                continue;
            }
            std::memcpy(canvas.scanLine(y), image.constScanLine(y), size_t(skip.left()) * 4);
            // right() is the last covered column, so the copy resumes one pixel after it. A skip
            // with left 100 and width 50 copies 400 bytes on the left and goes on from byte 600.
            const size_t right = size_t(skip.right() + 1) * 4;
            std::memcpy(canvas.scanLine(y) + right, image.constScanLine(y) + right, bytes - right);
        }
        return;
    }
    // Source mode replaces the old canvas pixels instead of blending with them. `skip` is not used
    // here; the screen picture is painted over those pixels later anyway.
    QPainter painter(&canvas);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRectF(canvas.rect()), image);
}

// Full-canvas images (8 MB at 1080p, 33 MB at 2160p): a preview and an export or two.
BoundedCache<QImage> &backgroundCache()
{
    // Gradients and pictures share this one cache, which is why their keys start with different
    // words.
    static BoundedCache<QImage> cache(4);
    return cache;
}

// Gives a null image when the angle is not finite or the image can't be allocated; paintBackground
// then falls back to the plain colour.
QImage gradientImage(const Background &background, QSize size)
{
    const double angle = background.angle * std::numbers::pi / 180;
    if (!std::isfinite(angle))
        return {};
    // The key has to name everything that changes the pixels. 17 significant digits tell any two
    // different doubles apart, so a slowly turned angle never hits the entry of its neighbour.
    QByteArray key = "gradient|" + QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height())
        + '|' + QByteArray::number(angle, 'g', 17) + '|'
        + QByteArray::number(opaque(background.color).rgba(), 16) + '|'
        + QByteArray::number(opaque(background.color2).rgba(), 16);
    if (auto hit = backgroundCache().find(key))
        return *hit;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    const double w = size.width();
    const double h = size.height();
    // Half the diagonal, so the gradient line reaches from corner to corner when it points at one.
    // At 1920x1080 this is about 1101.5; at angle 0 the line then runs from x = -141.5 to 2061.5,
    // and the left and right edges show colours slightly short of the two end colours.
    const double half = std::hypot(w, h) / 2;
    const double cx = w / 2;
    const double cy = h / 2;
    // Gradient points are worked out with y upwards, then flipped for QPainter.
    const QPointF p0(cx - std::cos(angle) * half, h - (cy - std::sin(angle) * half));
    // The end point lies opposite p0 through the centre. At 90 degrees p0 is below the canvas and
    // p1 above it, so the first colour is at the bottom.
    const QPointF p1(cx + std::cos(angle) * half, h - (cy + std::sin(angle) * half));
    QLinearGradient gradient(p0, p1);
    gradient.setColorAt(0, opaque(background.color));
    gradient.setColorAt(1, opaque(background.color2));
    {
        QPainter painter(&image);
        painter.fillRect(image.rect(), gradient);
    }
    backgroundCache().insert(key, image);
    return image;
}

QImage pictureImage(const QImage &picture, QSize size)
{
    // QImage::cacheKey() changes when the picture's pixels are modified, so an edited or replaced
    // picture gets a new entry.
    QByteArray key = "picture|" + QByteArray::number(picture.cacheKey()) + '|'
        + QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height());
    if (auto hit = backgroundCache().find(key))
        return *hit;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    // Transparent parts of the picture end up black, which keeps the background opaque.
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        // The target may stick out of the image, and the painter cuts off the excess. A 1000x1000
        // picture on 1920x1080 is scaled by 1.92 to 1920x1920 and starts at y = -420.
        const QRectF target = aspectFill(picture.size(), QRectF(image.rect()));
        ImageHelpers::drawScaled(painter, target, picture, QRectF(picture.rect()));
    }
    backgroundCache().insert(key, image);
    return image;
}

// Saturation 1.1 around Rec. 709 luma, then brightness -0.08, on premultiplied pixels, in 8.8 fixed
// point: c' = 1.1 c - 0.1 luma - 0.08 alpha.
void colorControls(QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = row[x];
            const int a = qAlpha(p);
            const int r = qRed(p);
            const int g = qGreen(p);
            const int b = qBlue(p);
            // The three weights add up to 65535, just under one in 16-bit fixed point, so luma
            // can't exceed 255 and white gives 254.
            const int luma = (13926 * r + 46884 * g + 4725 * b) >> 16;
            // The part shared by the three channels; 128 is half a unit, so the shift by 8 rounds.
            // For an opaque pixel (200, 100, 50) luma is 117 and base is -8014, which gives (189,
            // 78, 23).
            const int base = -26 * luma - 20 * a + 128;
            // The upper bound is the alpha and not 255, because a premultiplied channel must not
            // be larger than its alpha.
            auto channel = [&](int c) { return std::clamp((282 * c + base) >> 8, 0, a); };
            row[x] = qRgba(channel(r), channel(g), channel(b), a);
        }
    }
}

// Averages four samples spread over each block of factor x factor pixels.
QImage sampledDownscale(const QImage &image, int factor)
{
    // The loop below reads pixels as 32-bit words with alpha or 0xff in the top byte, so other
    // formats take the general path, as does a factor that shrinks nothing.
    if (factor < 2
        || (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied))
        return ImageHelpers::boxDownscale(image, factor, factor);
    const int w = std::max(1, image.width() / factor);
    const int h = std::max(1, image.height() / factor);
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return out;
    // The samples sit a quarter and three quarters into the block: columns and rows 2 and 6 for a
    // factor of 8. For a factor of 2 they are 0 and 1, so the whole block is averaged.
    const int a = factor / 4;
    const int b = std::min(factor - 1, (3 * factor) / 4);
    for (int y = 0; y < h; ++y) {
        // The row is clamped because h is at least 1 even when the image is lower than one block.
        const auto *top = reinterpret_cast<const uint32_t *>(
            image.constScanLine(std::min(image.height() - 1, y * factor + a)));
        const auto *bottom = reinterpret_cast<const uint32_t *>(
            image.constScanLine(std::min(image.height() - 1, y * factor + b)));
        auto *row = reinterpret_cast<uint32_t *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int x0 = x * factor + a;
            const int x1 = x * factor + b;
            const uint32_t p[4] = { top[x0], top[x1], bottom[x0], bottom[x1] };
            // Two channels are summed at once in 16-bit lanes: blue and red in `even`, green and
            // alpha in `odd`. Four times 255 is 1020, so no lane spills into the next.
            uint32_t even = 0;
            uint32_t odd = 0;
            for (uint32_t v : p) {
                even += v & 0x00ff00ffu;
                odd += (v >> 8) & 0x00ff00ffu;
            }
            // Adding 2 to each lane rounds the division by 4. The mask then removes the low bits
            // that the shift moved from the upper lane into the lower one.
            even = ((even + 0x00020002u) >> 2) & 0x00ff00ffu;
            odd = ((odd + 0x00020002u) >> 2) & 0x00ff00ffu;
            row[x] = even | (odd << 8);
        }
    }
    return out;
}

// Fills the canvas with the screen picture, blurred and slightly darkened. The work is done at a
// quarter of the size, on a sixteenth of the pixels, and the blur hides the enlargement
// afterwards.
void blurredScreen(QImage &canvas, const QImage &screen, double blur, double u, const QRect &skip)
{
    const int w = std::max(1, int(canvas.width() * 0.25));
    const int h = std::max(1, int(canvas.height() * 0.25));
    QImage small(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the screen may have transparent parts; both become
    // black.
    small.fill(Qt::black);
    {
        // Four samples per block are enough for a picture that is blurred right after.
        const QRectF fill = aspectFill(screen.size(), QRectF(0, 0, w, h));
        // Rounded down, so the bilinear draw below still has less than a factor of two to shrink.
        // A 3840x2160 screen on a 1920x1080 canvas fills 480x270 and gives 8.
        const int factor
            = std::max(1, int(std::min(screen.width() / fill.width(), screen.height() / fill.height())));
        const QImage reduced = sampledDownscale(screen, factor);
        QPainter painter(&small);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(fill, reduced);
    }
    // The blur radius is given for a short side of 1080 and converted to pixels of the small
    // picture: a blur of 40 at u = 1 becomes 10. The negated test also turns NaN into the minimum
    // of 2, which smooths out the coarse sampling.
    double sigma = u * blur * 0.25;
    if (!(sigma >= 2))
        sigma = 2;
    // The cap keeps a huge or infinite setting from reaching the blur.
    ImageHelpers::gaussianBlur(small, std::min(sigma, 2048.0));
    colorControls(small);
    QPainter painter(&canvas);
    // An empty `skip` must set no clip; otherwise the pixels under the opaque screen picture are
    // left unpainted.
    if (!skip.isEmpty())
        painter.setClipRegion(QRegion(canvas.rect()).subtracted(QRegion(skip)));
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRectF(canvas.rect()), small); // four times the small picture
}

// A kind that can't be drawn (bad angle, no picture, no screen, failed allocation) leaves the
// switch and gets the plain first colour, so the old canvas content doesn't show through.
void paintBackground(QImage &canvas, const Background &background, const QImage &screen,
    const QImage &picture, double u, const QRect &skip)
{
    const QSize size = canvas.size();
    switch (background.kind) {
    case BackgroundKind::gradient:
        if (const QImage image = gradientImage(background, size); !image.isNull()) {
            copyInto(canvas, image, skip);
            return;
        }
        break;
    case BackgroundKind::image:
        if (!picture.isNull()) {
            if (const QImage image = pictureImage(picture, size); !image.isNull()) {
                copyInto(canvas, image, skip);
                return;
            }
        }
        break;
    // This is the screen recording even while an overlay clip is shown in its place.
    case BackgroundKind::blur:
        if (!screen.isNull()) {
            blurredScreen(canvas, screen, background.blur, u, skip);
            return;
        }
        break;
    case BackgroundKind::solid:
        break;
    }
    canvas.fill(opaque(background.color));
}

// A transparent layer covering `rect` (painter coordinates) as far as it lies on the canvas.
struct Layer {
    QImage image;
    QPoint origin; // canvas position of the layer's top-left pixel

    // Canvas position to layer position; a default Layer has its origin at 0,0 and changes
    // nothing.
    QRectF local(const QRectF &rect) const { return rect.translated(-origin); }
};

// The rect is widened to whole pixels so that antialiased edges fit, then cut to the canvas. A
// rect from x = -20.5 to 79.5 gives a layer of 80 columns at origin 0. The image is null when
// nothing lies on the canvas, which callers must check.
Layer makeLayer(const QRectF &rect, QSize canvas)
{
    const QRect bounds = rect.toAlignedRect().intersected(QRect(QPoint(0, 0), canvas));
    if (bounds.isEmpty())
        return {};
    return Layer { ImageHelpers::transparentImage(bounds.width(), bounds.height()), bounds.topLeft() };
}

// The `source` part of an image ready for a bilinear draw into a target of `size`. With highQuality,
// shrinks below 0.75 are area averaged; strong shrinks always are (prepareScaled).
ImageHelpers::PreparedSource prepareSource(
    const QImage &image, const QRectF &source, QSizeF size, bool highQuality)
{
    const double sx = size.width() / source.width();
    const double sy = size.height() / source.height();
    // A plain bilinear draw reads too few source pixels when it shrinks this much, and fine text
    // starts to flicker or break up. This branch takes scales from 0.5 to 0.75; anything smaller
    // is left to prepareScaled.
    if (highQuality && (sx < 0.75 || sy < 0.75) && sx >= 0.5 && sy >= 0.5) {
        const QRect area = source.toAlignedRect().intersected(image.rect());
        const QSize scaled(std::max(1, int(std::round(area.width() * sx))),
            std::max(1, int(std::round(area.height() * sy))));
        // An empty area or an oversized result also goes to prepareScaled instead.
        if (!area.isEmpty() && scaled.width() <= ImageHelpers::maxBitmapSide
            && scaled.height() <= ImageHelpers::maxBitmapSide) {
            // The rect says where `source` lies within the scaled copy, keeping its fraction of a
            // pixel. With a source x of 10.5, an area x of 10 and a scale of 0.6 it starts at 0.3.
            return { image.copy(area).scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                QRectF((source.x() - area.x()) * sx, (source.y() - area.y()) * sy, source.width() * sx,
                    source.height() * sy) };
        }
    }
    return ImageHelpers::prepareScaled(image, source, size);
}

void drawSource(
    QPainter &painter, const QRectF &target, const QImage &image, const QRectF &source, bool highQuality)
{
    const auto prepared = prepareSource(image, source, target.size(), highQuality);
    if (prepared.image.isNull())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(target, prepared.image, prepared.rect);
    painter.restore();
}

// Draws a prepared picture into `target` on the canvas with antialiased rounded corners. The picture
// is drawn straight (the fast path of QPainter), and only the four corner squares are mended: what
// lay there before shows through outside the rounded outline.
void drawRounded(QPainter &painter, QImage &canvas, const QRectF &target, double radius,
    const ImageHelpers::PreparedSource &prepared)
{
    // The radius is limited to what the target allows, and the same value must serve for the
    // corner squares and for the clip.
    const double r = ImageHelpers::clampRadius(target, radius);
    std::vector<std::pair<QRect, QImage>> corners;
    if (r > 0.5) {
        // Two pixels more than the radius make room for targets that don't start on whole pixels:
        // a radius of 12.4 gives squares of 15.
        const int side = int(std::ceil(r)) + 2;
        const QRect bounds = target.toAlignedRect();
        for (const QPoint corner : { bounds.topLeft(), QPoint(bounds.right() + 1 - side, bounds.top()),
                 QPoint(bounds.left(), bounds.bottom() + 1 - side),
                 QPoint(bounds.right() + 1 - side, bounds.bottom() + 1 - side) }) {
            // The squares are saved before the picture is drawn, since the canvas is the only
            // place that holds what lay there. Corners off the canvas need no mending.
            const QRect square = QRect(corner, QSize(side, side)).intersected(canvas.rect());
            if (!square.isEmpty())
                corners.emplace_back(square, canvas.copy(square));
        }
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setClipRect(target, Qt::IntersectClip);
    painter.drawImage(target, prepared.image, prepared.rect);
    painter.restore();
    for (const auto &[square, before] : corners) {
        // Takes the corner as just drawn and cuts it to the outline. The saved pixels are then put
        // back in Source mode and the cut corner blended over them, so edge pixels mix picture and
        // background in the right shares.
        QImage drawn = canvas.copy(square);
        ImageHelpers::clipToRoundedRect(drawn, target.translated(-square.topLeft()), r);
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(square.topLeft(), before);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(square.topLeft(), drawn);
        painter.restore();
    }
}

void paintShadow(
    QPainter &painter, const QRectF &frame, double radius, double strength, double u, bool opaqueCover)
{
    const double s = std::min(strength, 1.0);
    const double sigma = 14 * u * (s + 0.5);
    const double drop = 14 * u * s;
    // Six times the blur, so that the soft edge fades out before the crop cuts it, even on the
    // side the drop moves it towards.
    const double margin = 84 * u * (s + 0.5);
    const QRectF crop = frame.adjusted(-margin, -margin, margin, margin);
    painter.save();
    if (opaqueCover) {
        // The opaque picture covers the shadow's middle: draw only the ring around it.
        const double r = ImageHelpers::clampRadius(frame, radius);
        // Inset by the radius and one pixel, so the shadow is still painted behind the rounded
        // corners, where drawRounded lets it show.
        const QRect inner = frame.adjusted(r + 1, r + 1, -r - 1, -r - 1).toRect();
        if (inner.width() > 0 && inner.height() > 0) {
            QRegion ring = QRegion(crop.toAlignedRect()).subtracted(QRegion(inner));
            painter.setClipRegion(ring);
        }
    }
    ImageHelpers::drawShadow(painter, frame.translated(0, drop), radius, sigma,
        QColor::fromRgbF(0, 0, 0, float(std::clamp(0.55 * s, 0.0, 1.0))), crop);
    painter.restore();
}

// What the screen steps share for one frame. It holds references, so the scene and the source must
// outlive it.
struct ScreenInputs {
    const RenderScene &scene;
    const QImage &source;
    // The source is an overlay clip in place of the screen: no zoom and no pointer.
    bool isOverlay;
    double t;
    double u;
    bool highQuality;
};

// Draws click effects first and the pointer over them. The effects don't depend on the pointer
// being visible, so they are still drawn when it is hidden or idle.
void paintCursor(QPainter &painter, const Layer &layer, const ScreenInputs &in, const QRectF &frame,
    const QRectF &viewport, double zoomScale, double canvasHeight)
{
    const RenderScene &scene = in.scene;
    const CursorStyle &style = scene.project.cursor;
    const CursorPath *path = scene.cursorPath.get();
    if (!path || (style.kind == CursorKind::hidden && style.clickEffect == ClickEffect::none))
        return;
    // Compares the frame with the canvas height less the padding above and below, so the pointer
    // shrinks along with a small screen frame. For a canvas of 1080 and a padding of 0.05 this is
    // 972; a frame 486 high then gives k = 0.5.
    const double d = canvasHeight * (1 - 2 * scene.project.look.padding);
    const double k0 = d >= 1 ? frame.height() / d : frame.height();
    const double k = (std::isnan(k0) || k0 >= 1.2) ? 1.2 : std::max(k0, 0.45);
    // The pointer grows more slowly than the picture: a zoom of 4 only doubles it.
    const double root = std::sqrt(zoomScale);
    auto toLayer = [&](QPointF bottomLeft) {
        return CanvasSpace::toPainter(bottomLeft, canvasHeight) - QPointF(layer.origin);
    };
    if (style.clickEffect != ClickEffect::none) {
        for (const InputEvent &click : path->activeClicks(in.t, 0.55)) {
            if (!click.x || !click.y)
                continue;
            // Runs from 0 at the click to 1 after 0.55 seconds, the same span that activeClicks is
            // asked for.
            const double progress = (in.t - click.t) / 0.55;
            if (!(progress >= 0 && progress < 1))
                continue;
            const QPointF point = project(QPointF(*click.x, *click.y), viewport, frame);
            if (!sane(point.x()) || !sane(point.y()))
                continue;
            const auto effect = CursorRenderer::clickEffect(
                style.clickEffect, style.clickColor, progress, k * in.u * root, point);
            if (effect) {
                // The effect's origin is its bottom-left corner with y upwards, while drawImage
                // wants the top-left, hence the added height.
                const QPointF topLeft
                    = toLayer(QPointF(effect->origin.x(), effect->origin.y() + effect->image.height()));
                painter.drawImage(topLeft, effect->image);
            }
        }
    }
    if (style.kind == CursorKind::hidden)
        return;
    const auto position = path->position(in.t);
    if (!position)
        return;
    double m = 1;
    if (style.hideWhenIdle) {
        // Fades over 0.35 seconds once the delay has passed. With a delay of 2 seconds, an idle
        // time of 2.1 gives about 0.71 and one of 2.35 gives 0.
        const double idle = path->idleTime(in.t);
        if (std::isinf(idle))
            m = 0;
        else if (idle < style.idleDelay)
            m = 1;
        else
            m = std::max(0.0, 1 - (idle - style.idleDelay) / 0.35);
    }
    // The position is a share of the picture from 0 to 1. A hundredth beyond the edge is still
    // accepted; further out the pointer has left the recorded area.
    const QPointF p = position->toQPointF();
    if (!(m > 0.01) || !(p.x() >= -0.01 && p.x() <= 1.01 && p.y() >= -0.01 && p.y() <= 1.01))
        return;
    // 24 pixels high with all factors at 1; a pressed button shrinks that to 20.64.
    double height = k * root * in.u * style.size * 24;
    if (path->isPressed(in.t))
        height *= 0.86;
    const auto sprite = CursorRenderer::shared().sprite(style.kind, height);
    if (!sprite)
        return;
    const QPointF q = project(p, viewport, frame);
    if (!sane(q.x()) || !sane(q.y()))
        return;
    // Places the sprite so that its hotspot, measured from the bottom-left, falls exactly on the
    // projected point.
    const QPointF bottomLeft(q.x() - sprite->hotspot.x(), q.y() - sprite->hotspot.y());
    painter.save();
    painter.setOpacity(ImageHelpers::fadeOpacity(m));
    painter.drawImage(
        toLayer(QPointF(bottomLeft.x(), bottomLeft.y() + sprite->image.height())), sprite->image);
    painter.restore();
}

// Where and how the screen layer of a frame is drawn, worked out before the background so that the
// background can skip what an opaque screen picture will cover anyway.
struct ScreenPlan {
    QRectF frame; // bottom-left origin
    QRectF target; // painter coordinates
    // The part of the picture that is shown, in shares of its width and height.
    QRectF viewport;
    // The same part in source pixels.
    QRectF sourceRect;
    double zoomScale = 1;
    bool direct = false; // opaque and inside the picture: drawn straight onto the canvas
    QRect covered; // canvas pixels an opaque direct draw covers completely
};

// Decides without painting anything, so showsScreenUnchanged can use it too. No plan means that no
// screen is drawn, and the background must then cover the whole canvas.
std::optional<ScreenPlan> planScreen(
    QSize canvas, const ScreenInputs &in, QSize source, bool opaqueSource, const LayoutState &layout)
{
    const QRectF frame = layout.screenFrame.toQRectF();
    const double alpha = layout.screenAlpha;
    // The comparisons are negated so that NaN also ends here.
    if (!(alpha > 0.002) || !(frame.width() > 2) || !finite(frame) || !(frame.height() > 0))
        return std::nullopt;
    const RenderScene &scene = in.scene;

    ZoomState zoom = in.isOverlay ? ZoomState::identity() : scene.zoomPath.state(in.t);
    if (!std::isfinite(zoom.scale) || !(zoom.scale > 0) || !std::isfinite(zoom.center.x)
        || !std::isfinite(zoom.center.y))
        zoom = ZoomState::identity();
    const double as = source.width() / std::max(double(source.height()), 1.0);
    const double af = frame.width() / std::max(frame.height(), 1.0);
    // When the shapes differ by more than 1%, the picture is cropped, not stretched. A 16:9 source
    // in a 9:16 frame keeps its full height and about 0.316 of its width.
    if (std::abs(as / af - 1) > 0.01) {
        zoom.crop = af < as ? Size { af / as, 1 } : Size { 1, as / af };
        if (!in.isOverlay && scene.followPath) {
            if (const auto p = scene.followPath->position(in.t)) {
                // Without zoom the crop follows the follow path; from a scale of 1.35 on, the
                // zoom's own centre rules. At 1.175 the two are mixed half and half, which avoids
                // a jump as a zoom starts.
                const double w = std::clamp((zoom.scale - 1) / 0.35, 0.0, 1.0);
                zoom.center = Point { p->x + w * (zoom.center.x - p->x), p->y + w * (zoom.center.y - p->y) };
            }
        }
    }
    ScreenPlan plan;
    plan.frame = frame;
    plan.zoomScale = zoom.scale;
    plan.viewport = zoom.viewport().toQRectF();
    if (!finite(plan.viewport) || !(plan.viewport.width() > 0) || !(plan.viewport.height() > 0))
        return std::nullopt;
    plan.sourceRect = QRectF(plan.viewport.x() * source.width(), plan.viewport.y() * source.height(),
        plan.viewport.width() * source.width(), plan.viewport.height() * source.height());
    plan.target = CanvasSpace::toPainter(frame, canvas.height());
    const QRectF &r = plan.sourceRect;
    // The small tolerance absorbs rounding in the products above, which would otherwise send full
    // pictures down the slower layer path.
    const bool insideSource = r.left() >= -1e-6 && r.top() >= -1e-6 && r.right() <= source.width() + 1e-6
        && r.bottom() <= source.height() + 1e-6;
    plan.direct = alpha >= 0.999 && insideSource;
    if (plan.direct && opaqueSource) {
        // Keeps clear of the rounded corners and the antialiased edge, where the background
        // remains visible.
        const double inset = ImageHelpers::clampRadius(plan.target, layout.screenRadius) + 1;
        const QRectF inner = plan.target.adjusted(inset, inset, -inset, -inset);
        // Rounds inwards, since a pixel only partly covered still needs its background. The
        // corners of a QRect are inclusive, hence the -1: a target from x = 100 to 900 with radius
        // 12 covers columns 113 to 886.
        plan.covered = QRect(QPoint(int(std::ceil(inner.left())), int(std::ceil(inner.top()))),
            QPoint(int(std::floor(inner.right())) - 1, int(std::floor(inner.bottom())) - 1))
                           .intersected(QRect(QPoint(0, 0), canvas));
    }
    return plan;
}

void paintScreen(QImage &canvas, const ScreenInputs &in, const LayoutState &layout, const ScreenPlan &plan)
{
    const RenderScene &scene = in.scene;
    const QImage &source = in.source;
    const double H = canvas.height();
    const double alpha = layout.screenAlpha;
    const QRectF &frame = plan.frame;
    const QRectF &target = plan.target;
    const QRectF &viewport = plan.viewport;
    const QRectF &sourceRect = plan.sourceRect;
    const double shadow = scene.project.look.shadow;
    if (plan.direct) {
        // Opaque and inside the picture: drawn straight onto the canvas, no layer.
        QPainter painter(&canvas);
        // Comes before the picture, which has to lie on top. The shadow's middle may be left out
        // only if the source has no alpha channel.
        if (shadow > 0.01)
            paintShadow(painter, target, layout.screenRadius, alpha * shadow, in.u, !source.hasAlphaChannel());
        const auto prepared = prepareSource(source, sourceRect, target.size(), in.highQuality);
        if (!prepared.image.isNull())
            drawRounded(painter, canvas, target, layout.screenRadius, prepared);
        if (!in.isOverlay) {
            // The pointer is cut at the rounded outline, as the layer path does by clipping after
            // the pointer is drawn.
            painter.setClipPath(ImageHelpers::roundedRectPath(target, layout.screenRadius));
            paintCursor(painter, Layer {}, in, frame, viewport, plan.zoomScale, H);
        }
        return;
    }

    // A fading picture, or one that doesn't fill its frame, is put together with its pointer in a
    // layer of its own, so that both are rounded and faded as one.
    Layer layer = makeLayer(target, canvas.size());
    if (layer.image.isNull())
        return;
    {
        QPainter painter(&layer.image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        drawSource(painter, layer.local(target), source, sourceRect, in.highQuality);
        if (!in.isOverlay)
            paintCursor(painter, layer, in, frame, viewport, plan.zoomScale, H);
    }
    ImageHelpers::clipToRoundedRect(layer.image, layer.local(target), layout.screenRadius);

    QPainter painter(&canvas);
    if (shadow > 0.01)
        paintShadow(painter, target, layout.screenRadius, alpha * shadow, in.u, false);
    painter.setOpacity(ImageHelpers::fadeOpacity(alpha));
    painter.drawImage(layer.origin, layer.image);
}

void paintCamera(QImage &canvas, const RenderScene &scene, const QImage &camera, const LayoutState &layout,
    double u, bool highQuality)
{
    const QRectF frame = layout.cameraFrame.toQRectF();
    const double alpha = layout.cameraAlpha;
    if (camera.isNull() || !scene.hasCamera || !(alpha > 0.002) || !(frame.width() > 2) || !finite(frame)
        || !(frame.height() > 0))
        return;
    const CameraStyle &style = scene.project.camera;
    const double H = canvas.height();
    const QRectF target = CanvasSpace::toPainter(frame, H);

    Rect k = style.crop.standardized();
    auto plausible = [](double v) { return std::isfinite(v) && std::abs(v) <= 1000; };
    // A crop that is not finite or is absurdly large is replaced by the whole camera picture.
    if (!plausible(k.x) || !plausible(k.y) || !plausible(k.width) || !plausible(k.height))
        k = Rect { 0, 0, 1, 1 };
    const double ew = camera.width();
    const double eh = camera.height();
    // A crop reaching past the picture keeps only the part that exists, and that part fills the frame.
    const QRectF crop = QRectF(k.x * ew, k.y * eh, std::max(k.width * ew, 1.0), std::max(k.height * eh, 1.0))
                            .intersected(QRectF(0, 0, ew, eh));
    // Scaled to cover the frame; the excess is cut off by the rounded clip. A 1280x720 crop in a
    // 300x300 frame becomes about 533x300.
    const QRectF picture = aspectFill(crop.size(), target);

    const double border = style.borderWidth > 0.01 ? u * style.borderWidth : 0;
    // Limits the border to twice the longer canvas side, and an infinite one to none, so that
    // `outer` stays within integer range.
    const double b
        = std::isfinite(border) ? std::min(border, 2.0 * std::max(canvas.width(), canvas.height())) : 0;
    const QRectF outer = target.adjusted(-b, -b, b, b);
    Layer group = makeLayer(outer, canvas.size());
    if (group.image.isNull())
        return;
    {
        // The picture needs a layer apart from the border, because the rounded clip clears
        // everything outside the inner outline and would take the border with it.
        Layer inner { ImageHelpers::transparentImage(group.image.width(), group.image.height()),
            group.origin };
        if (inner.image.isNull())
            return;
        {
            QPainter painter(&inner.image);
            if (style.mirror) {
                const QRectF local = inner.local(picture);
                // Flips around the picture's own centre, so it stays in place: with the centre at
                // 200, x = 150 lands on 250.
                painter.translate(local.center().x(), 0);
                painter.scale(-1, 1);
                painter.translate(-local.center().x(), 0);
            }
            drawSource(painter, inner.local(picture), camera, crop, highQuality);
        }
        ImageHelpers::clipToRoundedRect(inner.image, inner.local(target), layout.cameraRadius);
        QPainter painter(&group.image);
        // The border is a filled shape under the picture. Its radius grows by the border width so
        // that both curves share a centre and the band is equally wide at the corners.
        if (b > 0)
            ImageHelpers::fillRoundedRect(
                painter, group.local(outer), layout.cameraRadius + b, toColor(style.borderColor));
        painter.drawImage(0, 0, inner.image);
    }
    QPainter painter(&canvas);
    if (style.shadow > 0.01)
        paintShadow(painter, target, layout.cameraRadius, alpha * style.shadow, u, false);
    // Border and picture fade as one image; faded separately, the border colour would show through
    // the picture.
    painter.setOpacity(ImageHelpers::fadeOpacity(alpha));
    painter.drawImage(group.origin, group.image);
}

} // namespace

// The larger of the two ratios makes the image cover the rect, centred and with its proportions
// kept. A size that is zero, negative or NaN comes back unscaled at 0,0.
QRectF aspectFill(QSizeF imageSize, const QRectF &rect)
{
    if (!(imageSize.width() > 0) || !(imageSize.height() > 0))
        return QRectF(QPointF(0, 0), imageSize);
    const double s = std::max(rect.width() / imageSize.width(), rect.height() / imageSize.height());
    const double w = imageSize.width() * s;
    const double h = imageSize.height() * s;
    return QRectF(rect.center().x() - w / 2, rect.center().y() - h / 2, w, h);
}

// From shares of the picture, y downwards, to canvas points with y upwards. With a viewport of
// (0.25, 0.25, 0.5, 0.5) and a frame of 800x600 at 0,0, the point (0.5, 0.375) lands on (400,
// 450). The viewport must not be empty, which planScreen sees to.
QPointF project(QPointF point, const QRectF &viewport, const QRectF &frame)
{
    return QPointF(frame.left() + (point.x() - viewport.left()) / viewport.width() * frame.width(),
        frame.top() + frame.height() - (point.y() - viewport.top()) / viewport.height() * frame.height());
}

void renderInto(QImage &canvas, const RenderScene &scene, const QImage &screen, const QImage &camera,
    double sourceTime, bool highQuality, const QImage &overlay)
{
    if (canvas.isNull())
        return;
    const double W = canvas.width();
    const double H = canvas.height();
    // 1 for 1920x1080 and for 1080x1920, 2 for 3840x2160.
    const double u = std::min(W, H) / 1080;
    const Project &project = scene.project;

    const LayoutState layout = scene.layout.state(sourceTime, Size { W, H });
    // An overlay clip takes the screen's place and its layout, but the blurred background still
    // uses the screen.
    const QImage &source = overlay.isNull() ? screen : overlay;
    const ScreenInputs inputs { scene, source, !overlay.isNull(), sourceTime, u, highQuality };
    std::optional<ScreenPlan> plan;
    if (!source.isNull() && source.width() > 0 && source.height() > 0)
        plan = planScreen(canvas.size(), inputs, source.size(), !source.hasAlphaChannel(), layout);
    // The canvas is not cleared first, so a reused buffer is fine, but the covered rect stays
    // stale until paintScreen has run.
    paintBackground(
        canvas, project.look.background, screen, scene.backgroundImage, u, plan ? plan->covered : QRect());
    if (plan)
        paintScreen(canvas, inputs, layout, *plan);
    paintCamera(canvas, scene, camera, layout, u, highQuality);
    CalloutRenderer::overlay(canvas, project.edits.callouts, project.edits.textStyles,
        project.edits.shapeStyles, sourceTime, scene.bundleURL);
    OverlayRenderer::overlay(canvas, scene.overlays, sourceTime);
}

// Tells whether rendering would only reproduce the screen picture, so that the picture itself can
// be used. Each test mirrors a painting step of renderInto; a new step there needs its test here.
bool showsScreenUnchanged(const RenderScene &scene, QSize canvas, QSize screenSize, double sourceTime, bool cameraFrame)
{
    if (canvas.isEmpty() || screenSize != canvas)
        return false;
    const double W = canvas.width();
    const double H = canvas.height();
    const LayoutState layout = scene.layout.state(sourceTime, Size { W, H });
    if (cameraFrame && scene.hasCamera && layout.cameraAlpha > 0.002)
        return false;
    const CursorStyle &cursor = scene.project.cursor;
    // Errs on the careful side: a pointer that happens to be idle or outside the picture at this
    // time also gives false.
    if (scene.cursorPath && !(cursor.kind == CursorKind::hidden && cursor.clickEffect == ClickEffect::none))
        return false;
    for (const Callout &callout : scene.project.edits.callouts) {
        if (callout.isVisible(sourceTime))
            return false;
    }
    if (OverlayRenderer::drawsAt(scene.overlays, sourceTime))
        return false;
    // planScreen reads only the scene, the time and the overlay flag from the inputs, so an empty
    // image does for the source.
    const QImage none;
    const ScreenInputs inputs { scene, none, false, sourceTime, std::min(W, H) / 1080, true };
    const std::optional<ScreenPlan> plan = planScreen(canvas, inputs, screenSize, true, layout);
    // Drawn straight at 1:1 onto whole pixels with no corner to mend, the picture is copied exactly.
    return plan && plan->direct && plan->target == QRectF(0, 0, W, H)
        && plan->sourceRect == QRectF(0, 0, W, H) && ImageHelpers::clampRadius(plan->target, layout.screenRadius) <= 0.5;
}

// Starts from a transparent canvas of its own; a null image comes back when that can't be made.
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
