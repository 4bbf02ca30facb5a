/*
 * Draws the callouts visible at a given time onto a video frame: text, shapes, blur boxes and SVG
 * files. The entry point walks the list in order, works out each callout's fade and hands it to
 * the matching drawing routine, so later callouts lie over earlier ones and a blur box also blurs
 * what was drawn before it. Sizes scale with the shorter canvas side. Callout rectangles are first
 * computed with y growing upwards and flipped just before painting. Text is measured and drawn
 * with the same font and resolution, which keeps the background box and the glyphs in step.
 */
#include "core/render/callout_renderer.h"

#include "core/render/image_helpers.h"
#include "core/render/render_cache.h"
#include "core/render/svg_shape.h"
#include "core/storage/bundle_path.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>

namespace corvelle::CalloutRenderer {

namespace {

// 72 dots per inch, so a font's point size is its pixel size in our bitmaps.
constexpr int dotsPerMeter72 = 2835;

const QString systemFamily = QStringLiteral("Inter");

// The installed families are listed once, under a once flag so that concurrent first calls are
// fine. A font installed later is not seen until the program restarts. Both sides are lower-cased,
// so case does not matter.
bool isInstalled(const QString &family)
{
    static std::once_flag once;
    static QSet<QString> families;
    std::call_once(once, [] {
        for (const QString &name : QFontDatabase::families())
            families.insert(name.toLower());
    });
    return families.contains(family.toLower());
}

QFont::Weight qtWeight(TextWeight weight)
{
    switch (weight) {
    case TextWeight::regular:
        return QFont::Normal;
    case TextWeight::semibold:
        return QFont::DemiBold;
    case TextWeight::bold:
        return QFont::Bold;
    }
    return QFont::Normal;
}

QColor toColor(const RGBA &c)
{
    return ImageHelpers::colorFromComponents(c.r, c.g, c.b, c.a);
}

// The given opacity replaces the colour's own alpha; the two are not multiplied.
QColor withOpacity(const RGBA &c, double opacity)
{
    return ImageHelpers::colorFromComponents(c.r, c.g, c.b, opacity);
}

// Rects from damaged project files can be huge as well as not finite; integer pixel rects made from
// them would overflow.
bool finiteRect(const QRectF &r)
{
    auto sane = [](double v) { return std::isfinite(v) && std::abs(v) < 1e7; };
    return sane(r.x()) && sane(r.y()) && sane(r.width()) && sane(r.height());
}

// Darkens the whole canvas except a hole, as one antialiased path (no full-canvas bitmap).
void dimAround(QImage &canvas, const QPainterPath &hole, double opacity)
{
    // With the odd-even rule a point inside the hole lies within two outlines and stays unpainted,
    // while the rest of the canvas lies within one and is darkened.
    QPainterPath path;
    path.addRect(QRectF(canvas.rect()));
    path.addPath(hole);
    path.setFillRule(Qt::OddEvenFill);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(path, QColor::fromRgbF(0, 0, 0, float(std::clamp(opacity, 0.0, 1.0))));
}

// A blur box's picture, before its fade: the patch under it blurred and cut to the box.
struct BlurredPatch {
    // The unblurred pixels are kept to confirm a hit, since two different patches can share a
    // hash.
    QImage source;
    QImage blurred;
};

// Blurred patches of recent frames. A blur depends on the picture under the box, so the key holds the
// patch's pixels (a hash to find the entry, compared byte for byte on a hit) besides its size, the box's
// place in it, sigma and the corner radius: a still part of a recording, a fade or a paused preview
// draws the same box again from here.
constexpr int blurCacheEntries = 12;

BoundedCache<BlurredPatch> &blurCache()
{
    static BoundedCache<BlurredPatch> cache(blurCacheEntries);
    return cache;
}

// Larger patches (a box over most of the picture) are not kept: twelve of them would hold too much.
constexpr qint64 largestCachedPatch = 512 * 1024;

bool samePixels(const QImage &a, const QImage &b)
{
    // The size, format and line length are compared first because the byte comparison reads both
    // buffers over the length of the first.
    return a.size() == b.size() && a.format() == b.format() && a.bytesPerLine() == b.bytesPerLine()
        && std::memcmp(a.constBits(), b.constBits(), size_t(a.sizeInBytes())) == 0;
}

QImage blurredPatch(const QImage &patch, const QRectF &inside, double sigma, double radius, bool useCache)
{
    // The limit counts pixels, not bytes: a patch of 1024 by 512 is exactly at it and is still
    // cached.
    const bool cached = useCache && qint64(patch.width()) * patch.height() <= largestCachedPatch;
    QByteArray key;
    if (cached) {
        // Seventeen significant digits tell any two different doubles apart, so boxes that differ
        // by a fraction of a pixel get separate keys.
        const auto number = [](double v) { return QByteArray::number(v, 'g', 17); };
        key = QByteArray::number(patch.width()) + 'x' + QByteArray::number(patch.height()) + '|'
            + number(inside.x()) + ',' + number(inside.y()) + ',' + number(inside.width()) + ','
            + number(inside.height()) + '|' + number(sigma) + '|' + number(radius) + '|'
            + QByteArray::number(quint64(qHashBits(patch.constBits(), size_t(patch.sizeInBytes()))), 16);
        if (const std::optional<BlurredPatch> hit = blurCache().find(key); hit && samePixels(hit->source, patch))
            return hit->blurred;
    }
    QImage blurred = patch; // detaches on the first write below, so `patch` stays the key's picture
    ImageHelpers::gaussianBlur(blurred, sigma);
    // The clip must follow the blur; the other way round, the transparent corners would bleed into
    // the box's edge.
    ImageHelpers::clipToRoundedRect(blurred, inside, radius);
    if (cached)
        blurCache().insert(key, { patch, blurred });
    return blurred;
}

void drawBlurBox(QImage &canvas, const QRectF &r, double u, double opacity, bool useCache)
{
    const QRectF inside = r.intersected(QRectF(canvas.rect()));
    // Written as a negated comparison so that a NaN size is turned away as well.
    if (!(inside.width() > 2) || !(inside.height() > 2))
        return;
    // On a canvas with a shorter side of 1080 sigma is 18 and the margin below 54 pixels. The
    // floor of 6 keeps the blur strong on small previews, where 18 * u alone would fall under it.
    const double sigma = std::max(18 * u, 6.0);
    // Blur the area plus three sigmas of its surroundings; at the canvas edge the blur clamps, as
    // an edge-extended picture would.
    const int margin = int(std::ceil(3 * sigma));
    const QRect area
        = inside.toAlignedRect().adjusted(-margin, -margin, margin, margin).intersected(canvas.rect());
    // The patch has its own origin, so the box is shifted by the area's corner before it is used
    // for clipping.
    const QImage patch = blurredPatch(canvas.copy(area), inside.translated(-area.topLeft()), sigma, 10 * u, useCache);
    QPainter painter(&canvas);
    painter.setOpacity(ImageHelpers::fadeOpacity(opacity));
    painter.drawImage(area.topLeft(), patch);
}

void drawShape(QImage &canvas, const Callout &callout, const ResolvedShape &style, double opacity, double u,
    bool cacheBlur)
{
    const QSizeF size(canvas.width(), canvas.height());
    const QRectF r = CanvasSpace::toPainter(pixelRect(callout.rect, size), size.height());
    // A shape is dropped only when both sides are tiny, because a level or upright arrow has
    // almost no height or width.
    if (!finiteRect(r) || (!(r.width() > 2) && !(r.height() > 2)))
        return;
    // Spotlight and blur change the picture itself and return early; the kinds below are drawn
    // into a bitmap of their own.
    if (style.shape == ShapeKind::spotlight) {
        dimAround(canvas, ImageHelpers::roundedRectPath(r, 14 * u), 0.6 * opacity);
        return;
    }
    if (style.shape == ShapeKind::blur) {
        drawBlurBox(canvas, r, u, opacity, cacheBlur);
        return;
    }
    // An arrow encloses no area that could be left bright, so this fill has no effect on it.
    if (style.fill == ShapeFill::dimRest && style.shape != ShapeKind::arrow) {
        QPainterPath hole;
        if (style.shape == ShapeKind::circle)
            hole.addEllipse(r);
        else
            hole = ImageHelpers::roundedRectPath(r, 10 * u);
        dimAround(canvas, hole, 0.55 * opacity);
    }
    const double lw = style.line == ShapeLine::bold ? 7 * u : 3 * u;
    // Leaves room for half the pen width and for the arrow's wings, which reach past the
    // rectangle. At u = 1 a thin line of 3 gives 10 pixels on each side.
    const double grow = 2 * lw + 4;
    const QRect area = r.adjusted(-grow, -grow, grow, grow).toAlignedRect();
    // Limits the bitmap before it is allocated, as a finite rectangle can still be far larger than
    // the canvas.
    if (!(area.width() > 0 && area.width() < ImageHelpers::maxBitmapSide && area.height() > 0
            && area.height() < ImageHelpers::maxBitmapSide))
        return;
    QImage bitmap = ImageHelpers::transparentImage(area.width(), area.height());
    if (bitmap.isNull())
        return;
    const QRectF l = r.translated(-area.topLeft());
    {
        // The inner block ends this painter before the bitmap is drawn onto the canvas.
        QPainter p(&bitmap);
        p.setRenderHint(QPainter::Antialiasing, true);
        QPen pen(toColor(style.color), lw);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        switch (style.shape) {
        case ShapeKind::arrow: {
            // From the top-left corner on screen to the bottom-right one, whichever way it was dragged.
            // Angles are worked out with y growing upwards and drawn with y growing downwards.
            const QPointF from(l.left(), l.top());
            const QPointF tip(l.right(), l.bottom());
            const double theta = std::atan2(-(l.height()), l.width());
            // The head grows with the line so that a bold arrow keeps a visible point: at u = 1 it
            // is 14 long for the thin line and 22.4 for the bold one.
            const double a = std::max(14 * u, 3.2 * lw);
            const double wing = std::numbers::pi / 7;
            // Steps back from the tip along an angle. The sine is added rather than subtracted
            // because y is flipped: for an arrow down to the right theta is negative, and the
            // result lies up and to the left of the tip.
            auto back = [&](double angle) {
                return QPointF(tip.x() - a * std::cos(angle), tip.y() + a * std::sin(angle));
            };
            p.setPen(pen);
            p.drawLine(from, tip);
            QPainterPath head;
            head.moveTo(back(theta - wing));
            head.lineTo(tip);
            head.lineTo(back(theta + wing));
            p.setBrush(Qt::NoBrush);
            p.drawPath(head);
            break;
        }
        case ShapeKind::circle:
            // The tint goes down first so that the outline is painted over its edge.
            if (style.fill == ShapeFill::tint) {
                p.setPen(Qt::NoPen);
                p.setBrush(withOpacity(style.color, 0.18));
                p.drawEllipse(l);
            }
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(l);
            break;
        default: {
            const QPainterPath box = ImageHelpers::roundedRectPath(l, 8 * u);
            if (style.fill == ShapeFill::tint)
                p.fillPath(box, withOpacity(style.color, 0.18));
            p.strokePath(box, pen);
            break;
        }
        }
    }
    QPainter painter(&canvas);
    // The fade is applied once to the finished bitmap, so the tint and the outline over it fade as
    // one picture.
    painter.setOpacity(ImageHelpers::fadeOpacity(opacity));
    painter.drawImage(area.topLeft(), bitmap);
}

void drawText(
    QImage &canvas, const Callout &callout, const ResolvedText &style, double time, double opacity, double u)
{
    const QSizeF box = textSize(callout.text, style, u);
    const double w = box.width();
    const double h = box.height();
    if (!(w > 1 && w < ImageHelpers::maxBitmapSide && h > 1 && h < ImageHelpers::maxBitmapSide))
        return;
    QImage bitmap = textBitmap(int(w), int(h));
    if (bitmap.isNull())
        return;
    const QSizeF pad = CalloutRenderer::textPadding(style.background, u);
    const QFont f = font(style, u);
    const QSizeF measured = measure(callout.text, f);
    {
        QPainter p(&bitmap);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        if (style.background != TextBackground::none) {
            // The radius is capped at half the width, since a pill around one narrow letter can be
            // taller than it is wide.
            const double radius = std::min(style.background == TextBackground::pill ? h / 2 : 8 * u, w / 2);
            ImageHelpers::fillRoundedRect(p, QRectF(0, 0, w, h), radius, toColor(style.backgroundColor));
        }
        p.setFont(f);
        p.setPen(toColor(style.color));
        // The measured block starts at (px, py) from the bottom left.
        const QRectF block(pad.width(), bitmap.height() - pad.height() - measured.height(),
            measured.width() + 1, measured.height());
        p.drawText(block, Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs | Qt::TextDontClip, callout.text);
    }
    const double W = canvas.width();
    const double H = canvas.height();
    // Only the rectangle's position is used here; the size comes from the text.
    const Rect rect = callout.rect.standardized();
    // Pushes text back inside the canvas: 300 pixels of text at x = 0.95 on a 1920 wide canvas
    // would start at 1824 and is moved to 1620. Text wider than the canvas starts at 0.
    const double x = std::min(std::max(W - w, 0.0), std::max(W * rect.x, 0.0));
    const double y = std::min(std::max(H - h, 0.0), std::max(H * (1 - rect.y) - h, 0.0));
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    // The target takes the bitmap's whole-pixel size, so without the pop animation the text is not
    // rescaled.
    QRectF target = CanvasSpace::toPainter(QRectF(x, y, int(w), int(h)), H);
    if (callout.animation == QLatin1String("pop")) {
        const double p = (time - callout.start) / 0.2;
        // Grows the text from 0.9 to full size over the first 0.2 seconds: 0.95 after 0.1 seconds,
        // then 1 for the rest. Scaling is about the centre, so the text does not drift.
        const double s = (std::isnan(p) || p < 0) ? 0.9 : 0.9 + 0.1 * std::min(p, 1.0);
        const QPointF centre = target.center();
        target = QRectF(centre.x() - target.width() * s / 2, centre.y() - target.height() * s / 2,
            target.width() * s, target.height() * s);
    }
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setOpacity(ImageHelpers::fadeOpacity(opacity));
    painter.drawImage(target, bitmap);
}

// The callout must have an SVG file name, because it is dereferenced here without a check; the
// caller tests it first.
void drawSvg(QImage &canvas, const Callout &callout, double opacity, const QString &bundleFolder)
{
    const QSizeF size(canvas.width(), canvas.height());
    const QRectF r = pixelRect(callout.rect, size);
    if (!finiteRect(r) || !(r.width() > 2) || !(r.height() > 2))
        return;
    // The name comes from project.json: only a file inside the bundle is read.
    const auto path = BundlePath::resolve(bundleFolder, *callout.svgFile);
    if (!path)
        return;
    const auto image = SVGShape::raster(*path, r.width(), r.height());
    if (!image)
        return;
    // Uses the raster's own size at the rectangle's lower left corner, so a raster that differs in
    // size from the rectangle is not stretched.
    const QRectF target
        = CanvasSpace::toPainter(QRectF(r.x(), r.y(), image->width(), image->height()), size.height());
    QPainter painter(&canvas);
    painter.setOpacity(ImageHelpers::fadeOpacity(opacity));
    painter.drawImage(target.topLeft(), *image);
}

} // namespace

QRectF pixelRect(const Rect &rect, QSizeF canvas)
{
    const Rect r = rect.standardized();
    // The rectangle is stored with y measured from the top, and the result has y measured from the
    // bottom. On a canvas 1000 high, y = 0.1 with height 0.2 gives a lower edge at 700.
    return QRectF(canvas.width() * r.x, canvas.height() * (1 - (r.y + r.height)), canvas.width() * r.width,
        canvas.height() * r.height);
}

// Turns a style's font name into a family to ask Qt for. Some names are mapped to fixed
// substitutes, others are used if installed, and unknown names fall back to the system family. The
// size is kept within 0.5 to 4096.
QFont font(const ResolvedText &style, double unit)
{
    double size = points(style.size) * unit;
    if (!(size > 0.5) || !std::isfinite(size))
        size = 0.5;
    size = std::min(size, 4096.0);
    QFont f;
    const QString &name = style.font;
    bool system = false;
    QString family;
    // The space at the end of the prefix lets "SF Pro Display" match but not a name that merely
    // begins with the same letters.
    if (name == QLatin1String("SF Pro") || name.startsWith(QLatin1String("SF Pro "))) {
        system = true;
    } else if (name == QLatin1String("SF Mono") || name == QLatin1String("Menlo")) {
        family = QStringLiteral("DejaVu Sans Mono");
    } else if (name == QLatin1String("Helvetica Neue") || name == QLatin1String("Avenir Next")) {
        family = systemFamily;
    } else if (name == QLatin1String("Georgia")) {
        family = QStringLiteral("DejaVu Serif");
    } else if (isInstalled(name)) {
        family = name;
    } else {
        system = true;
    }
    f.setFamily(system ? systemFamily : family);
    // The style's weight counts only for the system family; every other family is drawn at normal
    // weight.
    f.setWeight(system ? qtWeight(style.weight) : QFont::Normal);
    f.setPointSizeF(size);
    f.setStyleStrategy(QFont::PreferAntialias);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// The result can be null when the image could not be made, so callers check before painting on it.
QImage textBitmap(int width, int height)
{
    QImage image = ImageHelpers::transparentImage(width, height);
    if (!image.isNull()) {
        image.setDotsPerMeterX(dotsPerMeter72);
        image.setDotsPerMeterY(dotsPerMeter72);
    }
    return image;
}

QSizeF textPadding(TextBackground background, double u)
{
    switch (background) {
    case TextBackground::none:
        // Without a background the padding is a fixed two pixels that does not scale with the
        // canvas.
        return { 2, 2 };
    case TextBackground::pill:
        return { 18 * u, 9 * u };
    case TextBackground::box:
        return { 14 * u, 8 * u };
    }
    return { 2, 2 };
}

QSizeF measure(const QString &text, const QFont &f)
{
    // Metrics are taken against an image of the same resolution as the text bitmaps; with the
    // screen's resolution the measured size would not match the drawn text.
    static const QImage reference = textBitmap(1, 1);
    const QFontMetricsF metrics(f, &reference);
    // The very large rectangle and the missing wrap flag mean that lines break only where the text
    // itself has a line break.
    const QRectF box = metrics.boundingRect(
        QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs, text);
    return box.size();
}

QSizeF textSize(const QString &text, const ResolvedText &style, double unit)
{
    const QSizeF measured = measure(text, font(style, unit));
    const QSizeF pad = textPadding(style.background, unit);
    // Rounding up before the padding is added keeps the last column and row of glyphs inside:
    // 100.3 by 20.2 in a pill at u = 1 gives 137 by 39.
    return QSizeF(
        std::ceil(measured.width()) + 2 * pad.width(), std::ceil(measured.height()) + 2 * pad.height());
}

double alpha(const Callout &callout, double time)
{
    if (callout.animation == QLatin1String("none"))
        return 1;
    // Fades in and out over 0.18 seconds, taking the lower of the two ramps. A callout from 2 to 5
    // has opacity 0.5 at 2.09, and one lasting only 0.2 seconds peaks at about 0.56.
    const double a = std::min({ 1.0, (time - callout.start) / 0.18, (callout.end - time) / 0.18 });
    return (std::isnan(a) || a < 0) ? 0 : a;
}

void overlay(QImage &canvas, const QList<Callout> &callouts, const QList<TextStyleDef> &textStyles,
    const QList<ShapeStyleDef> &shapeStyles, double time, const std::optional<QString> &bundleFolder)
{
    if (canvas.isNull())
        return;
    // The unit is 1 when the shorter side is 1080 and about 0.67 at 1280 by 720, so callouts keep
    // their proportions in a smaller preview.
    const double u = std::min(canvas.width(), canvas.height()) / 1080.0;
    // With more blur boxes in a frame than the cache holds, each would push out what the next frame
    // needs: they are then blurred without it.
    int blurBoxes = 0;
    for (const Callout &callout : callouts) {
        if (callout.kind == CalloutKind::shape && !callout.svgFile && callout.isVisible(time)
            && callout.resolvedShape(shapeStyles).shape == ShapeKind::blur)
            ++blurBoxes;
    }
    const bool cacheBlur = blurBoxes <= blurCacheEntries;
    for (const Callout &callout : callouts) {
        if (!callout.isVisible(time))
            continue;
        const double a = alpha(callout, time);
        if (callout.kind == CalloutKind::shape) {
            // An SVG file takes the place of the styled shape. With no bundle folder to read it
            // from, nothing is drawn, not even the shape.
            if (callout.svgFile) {
                if (bundleFolder)
                    drawSvg(canvas, callout, a, *bundleFolder);
                continue;
            }
            drawShape(canvas, callout, callout.resolvedShape(shapeStyles), a, u, cacheBlur);
        } else if (!callout.text.isEmpty()) {
            drawText(canvas, callout, callout.resolvedText(textStyles), time, a, u);
        }
    }
}

} // namespace corvelle::CalloutRenderer
