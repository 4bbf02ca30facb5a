/*
 * Draws mouse cursor pictures and click animations into transparent bitmaps with QPainter. A
 * sprite request is checked and rounded to a whole pixel height, then answered from the locked
 * cache or by the drawing function for its kind, which paints the shape over its blurred shadow.
 * Shapes are laid out from the top left as QPainter does, while hotspots and origins are handed
 * out measured from the bottom left, hence the subtractions from the bitmap height. Click effects
 * bypass the cache and the lock, being computed from their arguments alone.
 */
#include "core/render/cursor_renderer.h"

#include "core/render/image_helpers.h"

#include <QPainter>

#include <cmath>
#include <functional>

namespace corvelle {

namespace {

// Sprites up to this side are kept; larger ones (only from absurd cursor sizes) are drawn per call so
// that the never-emptied cache cannot grow without bound.
constexpr int largestCachedSide = 1024;

using ShapePainter = std::function<void(QPainter &)>;

// Draws `shape` over a soft shadow the way a bitmap context with a shadow set does: the shadow is the
// shape's own coverage in black at `opacity`, blurred and moved `drop` pixels down.
void drawWithShadow(QImage &bitmap, const ShapePainter &shape, double drop, double blur, double opacity)
{
    // The shape is painted twice, here for its coverage and at the end for its looks, so the
    // callback must set its own pen and brush and draw the same thing both times.
    QImage mask(bitmap.size(), QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing, true);
        shape(p);
        // SourceIn keeps the coverage already in the mask and swaps its colour for the black fill,
        // so antialiased edges stay soft and a fully covered pixel ends with alpha `opacity`.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(mask.rect(), QColor::fromRgbF(0, 0, 0, float(opacity)));
    }
    // A shadow's blur value is about twice the Gaussian's sigma.
    ImageHelpers::gaussianBlur(mask, blur / 2.0);
    // The shadow goes down first and the shape over it. The mask has the bitmap's size, so a
    // shadow reaching past the edge is cut off; the callers' margin of 0.35 n leaves room for it.
    QPainter p(&bitmap);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.drawImage(QPointF(0, drop), mask);
    shape(p);
}

QColor grey(double level, double opacity)
{
    return QColor::fromRgbF(float(level), float(level), float(level), float(opacity));
}

std::optional<CursorSprite> arrowSprite(int n)
{
    // The outline is designed on a grid 14 wide and 16 high, so s is pixels per grid unit. For n =
    // 32, s is 2, the margin p is 11.2 and the bitmap is 50 by 54.
    const double s = n / 16.0;
    const double p = 0.35 * n;
    const int w = std::max(1, int(14 * s + 2 * p));
    const int h = std::max(1, int(16 * s + 2 * p));
    QImage bitmap = ImageHelpers::transparentImage(w, h);
    if (bitmap.isNull())
        return std::nullopt;
    QPainterPath outline;
    outline.moveTo(p, p);
    outline.lineTo(p + 14 * s, p + 8 * s);
    outline.lineTo(p + 8 * s, p + 9.5 * s);
    outline.lineTo(p + 5 * s, p + 16 * s);
    outline.closeSubpath();
    drawWithShadow(
        bitmap,
        [&](QPainter &painter) {
            QPen pen(Qt::white, 0.8 * s);
            pen.setJoinStyle(Qt::RoundJoin);
            painter.setPen(pen);
            painter.setBrush(Qt::white);
            painter.drawPath(outline);
        },
        s, 2.6 * s, 0.5);
    // The tip is p below the top edge, which is h - p above the bottom: 42.8 for n = 32.
    return CursorSprite { bitmap, QPointF(p, h - p) };
}

std::optional<CursorSprite> classicArrowSprite(int n)
{
    // This grid is 23 units high. For n = 46, e is 2, p is 16.1 and the bitmap is 62 by 78.
    const double e = n / 23.0;
    const double p = 0.35 * n;
    const int w = std::max(1, int(2 * p + 15 * e));
    const int h = std::max(1, int(2 * p + 23 * e));
    QImage bitmap = ImageHelpers::transparentImage(w, h);
    if (bitmap.isNull())
        return std::nullopt;
    const QPainterPath outline = CursorRenderer::classicArrowPath(e, h, p);
    drawWithShadow(
        bitmap,
        [&](QPainter &painter) {
            // The pen is centred on the outline, so half its width, 1.3 units, shows outside as a
            // white rim; the black fill painted afterwards covers the inner half.
            QPen pen(Qt::white, 2.6 * e);
            pen.setJoinStyle(Qt::RoundJoin);
            painter.setPen(pen);
            painter.setBrush(Qt::white);
            painter.drawPath(outline);
        },
        1.2 * e, 3 * e, 0.45);
    {
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        QPainterPath filled = outline;
        filled.setFillRule(Qt::WindingFill);
        painter.drawPath(filled);
    }
    // The tip is the path's first point, 1.2 units in from the margin on both axes. For n = 46
    // that gives 18.5 from the left and 59.5 from the bottom.
    return CursorSprite { bitmap, QPointF(p + 1.2 * e, h - (p + 1.2 * e)) };
}

std::optional<CursorSprite> dotSprite(int n)
{
    const double d = 0.9 * n;
    const double p = 0.35 * n;
    // Margins and diameter come to 1.6 n, cut to whole pixels: n = 36 gives 57, and the hotspot is
    // the bitmap's middle, 28.5.
    const int q = int(2 * p + d);
    const int side = std::max(1, q);
    QImage bitmap = ImageHelpers::transparentImage(side, side);
    if (bitmap.isNull())
        return std::nullopt;
    const QRectF circle(p, p, d, d);
    drawWithShadow(
        bitmap,
        [&](QPainter &painter) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(grey(0.08, 0.78));
            painter.drawEllipse(circle);
        },
        2.0, 0.25 * d, 0.4);
    {
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(grey(1, 0.95), std::max(0.1 * d, 1.5)));
        painter.setBrush(Qt::NoBrush);
        // Insetting by half of the 0.1 d ring width puts the ring's outer edge on the disc's edge.
        // Below d = 15 the ring stays 1.5 pixels wide so that it remains visible.
        painter.drawEllipse(circle.adjusted(0.05 * d, 0.05 * d, -0.05 * d, -0.05 * d));
    }
    return CursorSprite { bitmap, QPointF(q / 2.0, q / 2.0) };
}

// The largest bitmap side each kind makes for height n, to refuse sizes that cannot be drawn.
double largestSide(CursorKind kind, int n)
{
    // These factors follow the drawing functions: both arrows are n high plus two margins of 0.35
    // n, and the dot is 0.9 n plus the same margins. Change them together with the shapes or
    // margins.
    switch (kind) {
    case CursorKind::arrow:
        return 1.7 * n;
    case CursorKind::arrowWhite:
        return 1.7 * n;
    case CursorKind::dot:
        return 1.6 * n;
    case CursorKind::hidden:
        break;
    }
    return 0;
}

} // namespace

CursorRenderer &CursorRenderer::shared()
{
    // A function-local static is built once even when several threads arrive together, so they
    // share one cache and one lock.
    static CursorRenderer instance;
    return instance;
}

QByteArray CursorRenderer::cacheKey(CursorKind kind, int pixelHeight)
{
    const char *name = kind == CursorKind::arrow ? "arrow"
        : kind == CursorKind::arrowWhite         ? "arrowWhite"
        : kind == CursorKind::dot                ? "dot"
                                                 : "hidden";
    return QByteArray(name) + '-' + QByteArray::number(pixelHeight);
}

bool CursorRenderer::isCached(const QByteArray &key)
{
    // The mutex is not recursive, so this must not be called while the lock is held.
    std::lock_guard lock(m_lock);
    return m_cache.contains(key);
}

int CursorRenderer::cachedCount()
{
    std::lock_guard lock(m_lock);
    return int(m_cache.size());
}

QPainterPath CursorRenderer::classicArrowPath(double unit, double bitmapHeight, double pad)
{
    Q_UNUSED(bitmapHeight); // shape units grow downwards, as QPainter's y does
    static constexpr double points[][2] = { { 1.2, 1.2 }, { 1.2, 18.6 }, { 5.3, 14.6 }, { 8.2, 21.4 },
        { 11.1, 20.2 }, { 8.3, 13.6 }, { 13.9, 13.6 } };
    QPainterPath path;
    bool first = true;
    for (const auto &pt : points) {
        // Grid units are scaled first and the margin added in pixels: with unit 2 and pad 16.1 the
        // tip lands at (18.5, 18.5).
        const QPointF at(pad + pt[0] * unit, pad + pt[1] * unit);
        if (first)
            path.moveTo(at);
        else
            path.lineTo(at);
        first = false;
    }
    path.closeSubpath();
    return path;
}

std::optional<CursorSprite> CursorRenderer::sprite(CursorKind kind, double height)
{
    if (kind == CursorKind::hidden || !std::isfinite(height))
        return std::nullopt;
    const double rounded = std::round(height);
    // Tested before the conversion to int, which is undefined for values too large for it.
    if (!(rounded < double(ImageHelpers::maxBitmapSide)))
        return std::nullopt;
    // Heights under 6 are drawn at 6. Rounding lets nearby heights share an entry: 35.6 and 36.2
    // both use "arrow-36".
    const int n = std::max(6, int(rounded));
    if (largestSide(kind, n) >= ImageHelpers::maxBitmapSide)
        return std::nullopt;
    const QByteArray key = cacheKey(kind, n);
    std::lock_guard lock(m_lock);
    if (auto it = m_cache.constFind(key); it != m_cache.constEnd())
        return it.value();
    std::optional<CursorSprite> drawn;
    switch (kind) {
    case CursorKind::arrow:
        drawn = arrowSprite(n);
        break;
    case CursorKind::arrowWhite:
        // There is no system arrow image to scale here: the classic arrow is the system cursor's look.
        drawn = classicArrowSprite(n);
        break;
    case CursorKind::dot:
        drawn = dotSprite(n);
        break;
    case CursorKind::hidden:
        break;
    }
    // A failed drawing is not stored, so a later call tries again. For the arrows the limit falls
    // at n = 602, whose side is 1023.4.
    if (drawn && largestSide(kind, n) <= largestCachedSide)
        m_cache.insert(key, *drawn);
    return drawn;
}

std::optional<ClickEffectImage> CursorRenderer::clickEffect(
    ClickEffect effect, const RGBA &color, double progress, double unit, QPointF point)
{
    // Written as a negated range so that a NaN progress is refused too.
    if (effect == ClickEffect::none || !(progress >= 0 && progress < 1))
        return std::nullopt;
    if (!std::isfinite(unit) || !std::isfinite(point.x()) || !std::isfinite(point.y()))
        return std::nullopt;
    const double m = unit;
    const double s = 34 * m;
    // Twice the final radius plus 8 spare pixels for the stroke and antialiasing: unit 1 gives a
    // side of 76 and a centre at 38.
    const double raw = std::floor(2 * s + 8);
    if (!(raw < ImageHelpers::maxBitmapSide))
        return std::nullopt;
    const int side = std::max(1, int(raw));
    const double c = raw / 2.0;
    QImage bitmap = ImageHelpers::transparentImage(side, side);
    if (bitmap.isNull())
        return std::nullopt;
    const double q = 1 - progress;
    // Cubic ease-out: growth is fast at first and then slows. At progress 0.5, q is 0.5 and grow
    // is 0.875, so a ripple at unit 1 has radius 6 + 28 * 0.875 = 30.5.
    const double grow = 1 - q * q * q;
    const double r0 = 6 * m;
    auto tone = [&](double opacity) {
        return ImageHelpers::colorFromComponents(color.r, color.g, color.b, opacity);
    };
    {
        QPainter p(&bitmap);
        p.setRenderHint(QPainter::Antialiasing, true);
        const QPointF centre(c, c);
        if (effect == ClickEffect::ripple) {
            const double radius = r0 + (s - r0) * grow;
            p.setPen(QPen(tone(0.9 * q), 3 * m * (1 - progress / 2)));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(centre, radius, radius);
            // The inner dot's opacity reaches zero exactly at half time, so dropping it there
            // causes no visible jump.
            if (progress < 0.5) {
                const double dot = 10 * m * q;
                p.setPen(Qt::NoPen);
                p.setBrush(tone(0.35 * (1 - 2 * progress)));
                p.drawEllipse(centre, dot, dot);
            }
        } else {
            const double radius = r0 + (0.85 * s - r0) * grow;
            p.setPen(Qt::NoPen);
            p.setBrush(tone(0.38 * q));
            p.drawEllipse(centre, radius, radius);
        }
    }
    return ClickEffectImage { bitmap, QPointF(point.x() - c, point.y() - c) };
}

} // namespace corvelle
