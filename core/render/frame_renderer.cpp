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

namespace corvelle::Compositor {

namespace {

bool finite(const QRectF &r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

QColor opaque(const RGBA &c)
{
    return ImageHelpers::colorFromComponents(c.r, c.g, c.b, 1);
}

QColor toColor(const RGBA &c)
{
    return ImageHelpers::colorFromComponents(c.r, c.g, c.b, c.a);
}

// Copies a same-sized image into the canvas, keeping the canvas's own buffer.
void copyInto(QImage &canvas, const QImage &image)
{
    if (image.size() == canvas.size() && image.format() == canvas.format()) {
        const size_t bytes = size_t(std::min(image.bytesPerLine(), canvas.bytesPerLine()));
        for (int y = 0; y < canvas.height(); ++y)
            std::memcpy(canvas.scanLine(y), image.constScanLine(y), bytes);
        return;
    }
    QPainter painter(&canvas);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRectF(canvas.rect()), image);
}

BoundedCache<QImage> &backgroundCache()
{
    static BoundedCache<QImage> cache(8);
    return cache;
}

QImage gradientImage(const Background &background, QSize size)
{
    const double angle = background.angle * std::numbers::pi / 180;
    if (!std::isfinite(angle))
        return {};
    QByteArray key = "gradient|" + QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height()) + '|'
                     + QByteArray::number(angle, 'g', 17) + '|' + QByteArray::number(opaque(background.color).rgba(), 16)
                     + '|' + QByteArray::number(opaque(background.color2).rgba(), 16);
    if (auto hit = backgroundCache().find(key))
        return *hit;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    const double w = size.width();
    const double h = size.height();
    const double half = std::hypot(w, h) / 2;
    const double cx = w / 2;
    const double cy = h / 2;
    // Gradient points are worked out with y upwards, then flipped for QPainter.
    const QPointF p0(cx - std::cos(angle) * half, h - (cy - std::sin(angle) * half));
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
    QByteArray key = "picture|" + QByteArray::number(picture.cacheKey()) + '|' + QByteArray::number(size.width()) + 'x'
                     + QByteArray::number(size.height());
    if (auto hit = backgroundCache().find(key))
        return *hit;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        const QRectF target = aspectFill(picture.size(), QRectF(image.rect()));
        ImageHelpers::drawScaled(painter, target, picture, QRectF(picture.rect()));
    }
    backgroundCache().insert(key, image);
    return image;
}

// Saturation 1.1 around Rec. 709 luma, then brightness -0.08, on premultiplied pixels.
void colorControls(QImage &image)
{
    constexpr double saturation = 1.1;
    constexpr double brightness = -0.08;
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = row[x];
            const int a = qAlpha(p);
            const double r = qRed(p);
            const double g = qGreen(p);
            const double b = qBlue(p);
            const double luma = 0.2125 * r + 0.7154 * g + 0.0721 * b;
            auto channel = [&](double c) {
                return int(std::clamp(luma + saturation * (c - luma) + brightness * a, 0.0, double(a)) + 0.5);
            };
            row[x] = qRgba(channel(r), channel(g), channel(b), a);
        }
    }
}

void blurredScreen(QImage &canvas, const QImage &screen, double blur, double u)
{
    const int w = std::max(1, int(canvas.width() * 0.25));
    const int h = std::max(1, int(canvas.height() * 0.25));
    QImage small(w, h, QImage::Format_ARGB32_Premultiplied);
    small.fill(Qt::black);
    {
        QPainter painter(&small);
        ImageHelpers::drawScaled(painter, aspectFill(screen.size(), QRectF(0, 0, w, h)), screen, QRectF(screen.rect()));
    }
    double sigma = u * blur * 0.25;
    if (!(sigma >= 2))
        sigma = 2;
    ImageHelpers::gaussianBlur(small, std::min(sigma, 2048.0));
    colorControls(small);
    QPainter painter(&canvas);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRectF(canvas.rect()), small); // four times the small picture
}

void paintBackground(QImage &canvas, const Background &background, const QImage &screen, const QImage &picture,
                     double u)
{
    const QSize size = canvas.size();
    switch (background.kind) {
    case BackgroundKind::gradient:
        if (const QImage image = gradientImage(background, size); !image.isNull()) {
            copyInto(canvas, image);
            return;
        }
        break;
    case BackgroundKind::image:
        if (!picture.isNull()) {
            if (const QImage image = pictureImage(picture, size); !image.isNull()) {
                copyInto(canvas, image);
                return;
            }
        }
        break;
    case BackgroundKind::blur:
        if (!screen.isNull()) {
            blurredScreen(canvas, screen, background.blur, u);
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

    QRectF local(const QRectF &rect) const { return rect.translated(-origin); }
};

Layer makeLayer(const QRectF &rect, QSize canvas)
{
    const QRect bounds = rect.toAlignedRect().intersected(QRect(QPoint(0, 0), canvas));
    if (bounds.isEmpty())
        return {};
    return Layer{ImageHelpers::transparentImage(bounds.width(), bounds.height()), bounds.topLeft()};
}

// Draws the `source` part of an image into `target`. With highQuality, shrinks below 0.75 are area
// averaged; strong shrinks always are (drawScaled).
void drawSource(QPainter &painter, const QRectF &target, const QImage &image, const QRectF &source, bool highQuality)
{
    const double sx = target.width() / source.width();
    const double sy = target.height() / source.height();
    if (highQuality && (sx < 0.75 || sy < 0.75) && sx >= 0.5 && sy >= 0.5) {
        const QRect area = source.toAlignedRect().intersected(image.rect());
        const QSize size(std::max(1, int(std::round(area.width() * sx))), std::max(1, int(std::round(area.height() * sy))));
        if (!area.isEmpty() && size.width() <= ImageHelpers::maxBitmapSide && size.height() <= ImageHelpers::maxBitmapSide) {
            const QImage reduced = image.copy(area).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            const QRectF reducedSource((source.x() - area.x()) * sx, (source.y() - area.y()) * sy, source.width() * sx,
                                       source.height() * sy);
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(target, reduced, reducedSource);
            painter.restore();
            return;
        }
    }
    ImageHelpers::drawScaled(painter, target, image, source);
}

void paintShadow(QPainter &painter, const QRectF &frame, double radius, double strength, double u, bool opaqueCover)
{
    const double s = std::min(strength, 1.0);
    const double sigma = 14 * u * (s + 0.5);
    const double drop = 14 * u * s;
    const double margin = 84 * u * (s + 0.5);
    const QRectF crop = frame.adjusted(-margin, -margin, margin, margin);
    painter.save();
    if (opaqueCover) {
        // The opaque picture covers the shadow's middle: draw only the ring around it.
        const double r = ImageHelpers::clampRadius(frame, radius);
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

struct ScreenInputs {
    const RenderScene &scene;
    const QImage &source;
    bool isOverlay;
    double t;
    double u;
    bool highQuality;
};

void paintCursor(QPainter &painter, const Layer &layer, const ScreenInputs &in, const QRectF &frame,
                 const QRectF &viewport, double zoomScale, double canvasHeight)
{
    const RenderScene &scene = in.scene;
    const CursorStyle &style = scene.project.cursor;
    const CursorPath *path = scene.cursorPath.get();
    if (!path || (style.kind == CursorKind::hidden && style.clickEffect == ClickEffect::none))
        return;
    const double d = canvasHeight * (1 - 2 * scene.project.look.padding);
    const double k0 = d >= 1 ? frame.height() / d : frame.height();
    const double k = (std::isnan(k0) || k0 >= 1.2) ? 1.2 : std::max(k0, 0.45);
    const double root = std::sqrt(zoomScale);
    auto toLayer = [&](QPointF bottomLeft) {
        return CanvasSpace::toPainter(bottomLeft, canvasHeight) - QPointF(layer.origin);
    };
    if (style.clickEffect != ClickEffect::none) {
        for (const InputEvent &click : path->activeClicks(in.t, 0.55)) {
            if (!click.x || !click.y)
                continue;
            const double progress = (in.t - click.t) / 0.55;
            if (!(progress >= 0 && progress < 1))
                continue;
            const QPointF point = project(QPointF(*click.x, *click.y), viewport, frame);
            const auto effect = CursorRenderer::clickEffect(style.clickEffect, style.clickColor, progress,
                                                            k * in.u * root, point);
            if (effect) {
                const QPointF topLeft = toLayer(QPointF(effect->origin.x(), effect->origin.y() + effect->image.height()));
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
        const double idle = path->idleTime(in.t);
        if (std::isinf(idle))
            m = 0;
        else if (idle < style.idleDelay)
            m = 1;
        else
            m = std::max(0.0, 1 - (idle - style.idleDelay) / 0.35);
    }
    const QPointF p = position->toQPointF();
    if (!(m > 0.01) || !(p.x() >= -0.01 && p.x() <= 1.01 && p.y() >= -0.01 && p.y() <= 1.01))
        return;
    double height = k * root * in.u * style.size * 24;
    if (path->isPressed(in.t))
        height *= 0.86;
    const auto sprite = CursorRenderer::shared().sprite(style.kind, height);
    if (!sprite)
        return;
    const QPointF q = project(p, viewport, frame);
    const QPointF bottomLeft(q.x() - sprite->hotspot.x(), q.y() - sprite->hotspot.y());
    painter.save();
    painter.setOpacity(ImageHelpers::fadeOpacity(m));
    painter.drawImage(toLayer(QPointF(bottomLeft.x(), bottomLeft.y() + sprite->image.height())), sprite->image);
    painter.restore();
}

void paintScreen(QImage &canvas, const ScreenInputs &in, const LayoutState &layout)
{
    const QRectF frame = layout.screenFrame.toQRectF(); // bottom-left origin
    const double alpha = layout.screenAlpha;
    if (!(alpha > 0.002) || !(frame.width() > 2) || !finite(frame) || !(frame.height() > 0))
        return;
    const RenderScene &scene = in.scene;
    const QImage &source = in.source;
    const double H = canvas.height();

    ZoomState zoom = in.isOverlay ? ZoomState::identity() : scene.zoomPath.state(in.t);
    if (!std::isfinite(zoom.scale) || !(zoom.scale > 0) || !std::isfinite(zoom.center.x) || !std::isfinite(zoom.center.y))
        zoom = ZoomState::identity();
    const double as = source.width() / std::max(double(source.height()), 1.0);
    const double af = frame.width() / std::max(frame.height(), 1.0);
    if (std::abs(as / af - 1) > 0.01) {
        zoom.crop = af < as ? Size{af / as, 1} : Size{1, as / af};
        if (!in.isOverlay && scene.followPath) {
            if (const auto p = scene.followPath->position(in.t)) {
                const double w = std::clamp((zoom.scale - 1) / 0.35, 0.0, 1.0);
                zoom.center = Point{p->x + w * (zoom.center.x - p->x), p->y + w * (zoom.center.y - p->y)};
            }
        }
    }
    const QRectF viewport = zoom.viewport().toQRectF();
    if (!finite(viewport) || !(viewport.width() > 0) || !(viewport.height() > 0))
        return;
    const QRectF sourceRect(viewport.x() * source.width(), viewport.y() * source.height(),
                            viewport.width() * source.width(), viewport.height() * source.height());
    const QRectF target = CanvasSpace::toPainter(frame, H);

    Layer layer = makeLayer(target, canvas.size());
    if (layer.image.isNull())
        return;
    {
        QPainter painter(&layer.image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        drawSource(painter, layer.local(target), source, sourceRect, in.highQuality);
        if (!in.isOverlay)
            paintCursor(painter, layer, in, frame, viewport, zoom.scale, H);
    }
    ImageHelpers::clipToRoundedRect(layer.image, layer.local(target), layout.screenRadius);

    QPainter painter(&canvas);
    const double shadow = scene.project.look.shadow;
    if (shadow > 0.01)
        paintShadow(painter, target, layout.screenRadius, alpha * shadow, in.u, alpha >= 0.999);
    painter.setOpacity(ImageHelpers::fadeOpacity(alpha));
    painter.drawImage(layer.origin, layer.image);
}

void paintCamera(QImage &canvas, const RenderScene &scene, const QImage &camera, const LayoutState &layout, double u,
                 bool highQuality)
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
    if (!std::isfinite(k.x) || !std::isfinite(k.y) || !std::isfinite(k.width) || !std::isfinite(k.height))
        k = Rect{0, 0, 1, 1};
    const double ew = camera.width();
    const double eh = camera.height();
    const QRectF crop(k.x * ew, k.y * eh, std::max(k.width * ew, 1.0), std::max(k.height * eh, 1.0));
    const QRectF picture = aspectFill(crop.size(), target);

    const double border = style.borderWidth > 0.01 ? u * style.borderWidth : 0;
    const double b = std::isfinite(border) ? std::min(border, 2.0 * std::max(canvas.width(), canvas.height())) : 0;
    const QRectF outer = target.adjusted(-b, -b, b, b);
    Layer group = makeLayer(outer, canvas.size());
    if (group.image.isNull())
        return;
    {
        Layer inner{ImageHelpers::transparentImage(group.image.width(), group.image.height()), group.origin};
        if (inner.image.isNull())
            return;
        {
            QPainter painter(&inner.image);
            if (style.mirror) {
                const QRectF local = inner.local(picture);
                painter.translate(local.center().x(), 0);
                painter.scale(-1, 1);
                painter.translate(-local.center().x(), 0);
            }
            drawSource(painter, inner.local(picture), camera, crop, highQuality);
        }
        ImageHelpers::clipToRoundedRect(inner.image, inner.local(target), layout.cameraRadius);
        QPainter painter(&group.image);
        if (b > 0)
            ImageHelpers::fillRoundedRect(painter, group.local(outer), layout.cameraRadius + b, toColor(style.borderColor));
        painter.drawImage(0, 0, inner.image);
    }
    QPainter painter(&canvas);
    if (style.shadow > 0.01)
        paintShadow(painter, target, layout.cameraRadius, alpha * style.shadow, u, false);
    painter.setOpacity(ImageHelpers::fadeOpacity(alpha));
    painter.drawImage(group.origin, group.image);
}

} // namespace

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
    if (canvas.isNull())
        return;
    const double W = canvas.width();
    const double H = canvas.height();
    const double u = std::min(W, H) / 1080;
    const Project &project = scene.project;

    paintBackground(canvas, project.look.background, screen, scene.backgroundImage, u);
    const LayoutState layout = scene.layout.state(sourceTime, Size{W, H});
    const QImage &source = overlay.isNull() ? screen : overlay;
    if (!source.isNull() && source.width() > 0 && source.height() > 0)
        paintScreen(canvas, ScreenInputs{scene, source, !overlay.isNull(), sourceTime, u, highQuality}, layout);
    paintCamera(canvas, scene, camera, layout, u, highQuality);
    CalloutRenderer::overlay(canvas, project.edits.callouts, project.edits.textStyles, project.edits.shapeStyles,
                             sourceTime, scene.bundleURL);
    OverlayRenderer::overlay(canvas, scene.overlays, sourceTime);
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
