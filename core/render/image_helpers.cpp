/*
 * Draws the soft and rounded parts of a picture on 8-bit premultiplied QImages: rounded fills and
 * clips, fades, blurs, averaged shrinks and drop shadows. Heavy work is done small where it can
 * be: gaussianBlur and prepareScaled shrink through boxDownscale first and leave the rest to the
 * painter's bilinear scaling, and drawShadow builds its shape at reduced scale before blurring it.
 * Bad numbers and empty sizes mostly end in a null image, a skipped draw or a plain fallback
 * rather than an error. The one state kept between calls is the shadow cache inside drawShadow;
 * drawing helpers that take a painter give it back with its settings restored.
 */
#include "core/render/image_helpers.h"

#include "core/render/render_cache.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace corvelle::ImageHelpers {

namespace {

// Needed before std::clamp, which lets NaN through; a NaN would then reach a conversion to int,
// where the result is undefined.
double finiteOr(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}

// Box widths whose three successive passes approximate a Gaussian of sigma (the classic
// "boxes for Gauss" sizes), returned as radii.
std::array<int, 3> boxRadii(double sigma)
{
    constexpr int passes = 3;
    // Three boxes of width w have a total variance of 3(w² - 1) / 12, so the ideal width is rarely
    // a whole odd number. The first m passes take the odd width below it, the others the odd width
    // above. Sigma 3 gives 6.08, so the widths are 5 and 7; mIdeal is 1.5, m is 2 and the radii
    // come out as 2, 2, 3.
    const double ideal = std::sqrt(12.0 * sigma * sigma / passes + 1.0);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    lower = std::max(lower, 1);
    const int upper = lower + 2;
    const double mIdeal
        = (12.0 * sigma * sigma - passes * lower * lower - 4.0 * passes * lower - 3.0 * passes)
        / (-4.0 * lower - 4.0);
    const int m = int(std::lround(mIdeal));
    std::array<int, 3> radii {};
    for (int i = 0; i < passes; ++i)
        radii[size_t(i)] = ((i < m ? lower : upper) - 1) / 2;
    return radii;
}

// Running-sum box passes on premultiplied 8-bit channels, edges clamped. Sums and the fixed-point
// division by the window stay in 32 bits so the compiler can vectorise the row loops.
inline uint8_t divide(uint32_t sum, uint32_t mul)
{
    // The cap matters for wide windows whose reciprocal was rounded up. At window 901 the
    // multiplier is 73, and a sum of all-255 pixels comes to 256, which would wrap to 0 in a byte.
    return uint8_t(std::min<uint32_t>((sum * mul + 32768u) >> 16, 255u));
}

// 65536 / window, rounded to nearest; divide() shifts the 16 fraction bits away again. A full sum
// times this stays near 255 * 65536, well inside 32 bits.
uint32_t reciprocal(int window)
{
    return uint32_t((65536 + window / 2) / window);
}

// Reads from the padded copy and writes to the row itself, so pixels already blurred don't feed
// into later sums. The padding also spares the inner loop any edge test. `padded` belongs to the
// caller so its memory is reused between passes.
void horizontalPass(QImage &image, int radius, std::vector<uint8_t> &padded)
{
    const int w = image.width();
    const int window = 2 * radius + 1;
    const uint32_t mul = reciprocal(window);
    const size_t length = size_t(w) + size_t(2 * radius);
    padded.resize(length * 4);
    for (int y = 0; y < image.height(); ++y) {
        uint8_t *row = image.scanLine(y);
        // The line with `radius` copies of its end pixels on either side.
        for (size_t j = 0; j < length; ++j) {
            const int x = std::clamp(int(j) - radius, 0, w - 1);
            std::memcpy(&padded[j * 4], row + size_t(x) * 4, 4);
        }
        for (int c = 0; c < 4; ++c) {
            const uint8_t *in = padded.data() + c;
            uint8_t *out = row + c;
            uint32_t sum = 0;
            for (int j = 0; j < window; ++j)
                sum += in[size_t(j) * 4];
            out[0] = divide(sum, mul);
            for (int x = 1; x < w; ++x) {
                // The window of pixel x covers padded entries x to x + 2 * radius, so moving one
                // step right adds the entry at its new end and drops the one just before its
                // start.
                sum += in[size_t(x + window - 1) * 4];
                sum -= in[size_t(x - 1) * 4];
                out[size_t(x) * 4] = divide(sum, mul);
            }
        }
    }
}

// Vertical pass over all columns at once, so memory is walked row by row.
void verticalPass(QImage &image, int radius, QImage &scratch, std::vector<uint32_t> &sums)
{
    const int w = image.width();
    const int h = image.height();
    const size_t bytes = size_t(w) * 4;
    // Allocated on the first pass only; afterwards the swap at the end leaves the previous input
    // here, with the right size and format.
    if (scratch.size() != image.size() || scratch.format() != image.format())
        scratch = QImage(image.size(), image.format());
    const int window = 2 * radius + 1;
    const uint32_t mul = reciprocal(window);
    sums.assign(bytes, 0);
    auto row = [&](int y) { return image.constScanLine(std::clamp(y, 0, h - 1)); };
    // The window of row 0 reaches above the image, where the clamped lookup counts the first row
    // again for each missing one.
    for (int j = -radius; j <= radius; ++j) {
        const uint8_t *r = row(j);
        for (size_t i = 0; i < bytes; ++i)
            sums[i] += r[i];
    }
    for (int y = 0; y < h; ++y) {
        uint8_t *out = scratch.scanLine(y);
        for (size_t i = 0; i < bytes; ++i)
            out[i] = divide(sums[i], mul);
        const uint8_t *incoming = row(y + radius + 1);
        const uint8_t *outgoing = row(y - radius);
        for (size_t i = 0; i < bytes; ++i)
            sums[i] = sums[i] + incoming[i] - outgoing[i];
    }
    // Hands the result to the caller without a copy. Until here the input rows must stay
    // untouched, since outgoing rows are read again after their output was written.
    std::swap(image, scratch);
}

} // namespace

// Gives a null image for a side below 1 or above maxBitmapSide and when allocation fails, so
// callers need just one isNull() check. The fill is required because a new QImage holds
// uninitialised pixels.
QImage transparentImage(int width, int height)
{
    if (width < 1 || height < 1 || width > maxBitmapSide || height > maxBitmapSide)
        return {};
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    return image;
}

// Limits the radius to half the shorter side, where the corners meet: a 100 x 20 rect asked for
// radius 30 gets 10. Zero, negative and NaN radii all give 0, because the test is written as a
// negated comparison.
double clampRadius(const QRectF &rect, double radius)
{
    const double half = std::max(0.0, std::min(std::abs(rect.width()), std::abs(rect.height())) / 2.0);
    if (!(radius > 0))
        return 0;
    return std::min(radius, half);
}

QPainterPath roundedRectPath(const QRectF &rect, double radius)
{
    QPainterPath path;
    const double r = clampRadius(rect, radius);
    if (r > 0)
        path.addRoundedRect(rect, r, r);
    else
        path.addRect(rect);
    return path;
}

void fillRoundedRect(QPainter &painter, const QRectF &rect, double radius, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(roundedRectPath(rect, radius));
    painter.restore();
}

// Erases what lies outside the shape instead of redrawing what lies inside. The image needs an
// alpha channel for the erased part to become transparent.
void clipToRoundedRect(QImage &image, const QRectF &rect, double radius)
{
    if (image.isNull())
        return;
    QPainterPath outside;
    // Together with the odd-even rule this larger rect turns the shape into a hole, so just its
    // surroundings are filled. The extra pixel on each side keeps the outer edge, which may be
    // antialiased, off the image's border pixels.
    outside.addRect(QRectF(image.rect()).adjusted(-1, -1, 1, 1));
    outside.addPath(radius > 0.5 ? roundedRectPath(rect, radius) : roundedRectPath(rect, 0));
    outside.setFillRule(Qt::OddEvenFill);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, radius > 0.5);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.fillPath(outside, Qt::black);
}

// NaN counts as fully opaque, and so does anything from 0.999 up, which lets fade() return its
// input without drawing.
double fadeOpacity(double alpha)
{
    if (std::isnan(alpha) || alpha >= 0.999)
        return 1.0;
    return std::clamp(alpha, 0.0, 1.0);
}

// At full opacity the result shares the input's pixels and keeps its format. At opacity 0 it is a
// transparent image of the same size, not a null one.
QImage fade(const QImage &image, double alpha)
{
    const double opacity = fadeOpacity(alpha);
    if (opacity >= 1.0 || image.isNull())
        return image;
    QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    if (opacity > 0) {
        QPainter painter(&out);
        painter.setOpacity(opacity);
        painter.drawImage(0, 0, image);
    }
    return out;
}

namespace {

// Box blurs are separable, so each radius runs as a row pass followed by a column pass. A radius
// of 0 means a window of one pixel, which would change nothing.
void blurInPlace(QImage &image, double sigma)
{
    std::vector<uint8_t> padded;
    std::vector<uint32_t> sums;
    QImage scratch;
    for (int radius : boxRadii(sigma)) {
        if (radius <= 0)
            continue;
        horizontalPass(image, radius, padded);
        verticalPass(image, radius, scratch, sums);
    }
}

} // namespace

void gaussianBlur(QImage &image, double sigma)
{
    // The negated comparison also turns away NaN.
    if (image.isNull() || !(sigma > 0.2))
        return;
    sigma = std::min(sigma, 2048.0);
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A wide blur keeps no detail finer than about sigma / 3, so it is computed on a copy shrunk by
    // d and drawn back up. The box prefilter and the bilinear upscale add their own variance, which is
    // taken off the blur so the total stays sigma.
    const int d = std::clamp(int(sigma / 4), 1, 16);
    const int sw = image.width() / d;
    const int sh = image.height() / d;
    // Below sigma 8 there is no shrink, and an image with fewer than 4 reduced pixels on a side is
    // too coarse to scale back up, so both are blurred at full size.
    if (d == 1 || sw < 4 || sh < 4) {
        blurInPlace(image, sigma);
        return;
    }
    // Variances add up, so the box's (d² - 1) / 12 and the bilinear triangle's d² / 6 are
    // subtracted from sigma². For sigma 20, d is 5, added is 6.17 and the small copy is blurred
    // with sqrt(393.83) / 5 = 3.97. Sigma is at least 4 * d whenever d exceeds 1, so the 0.25
    // floor lies far below the difference.
    const double added = (double(d) * d - 1) / 12.0 + double(d) * d / 6.0;
    const double reduced = std::sqrt(std::max(sigma * sigma - added, 0.25)) / d;
    QImage small = boxDownscale(image, QRect(0, 0, sw * d, sh * d), d, d);
    blurInPlace(small, reduced);
    QPainter painter(&image);
    // Source mode replaces the pixels. Blending over them would let the sharp original show
    // through wherever the blurred copy is translucent.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRectF(0, 0, double(sw) * d, double(sh) * d), small);
    // Columns and rows left over from the division by d have no pixel in the small copy, so its
    // last column and last row are stretched over them. With width 103 and d 5, 100 columns are
    // covered and 3 filled here. The bottom strip spans the full width and so includes the corner.
    if (sw * d < image.width())
        painter.drawImage(QRectF(sw * d, 0, image.width() - sw * d, sh * d), small, QRectF(sw - 1, 0, 1, sh));
    if (sh * d < image.height())
        painter.drawImage(
            QRectF(0, sh * d, image.width(), image.height() - sh * d), small, QRectF(0, sh - 1, sw, 1));
}

QImage boxDownscale(const QImage &image, int factorX, int factorY)
{
    return boxDownscale(image, image.rect(), factorX, factorY);
}

// Averages blocks of factorX by factorY pixels, starting at the top-left of the part of `area`
// inside the image. Leftover pixels are dropped: 10 columns at factor 4 give 2 and ignore the last
// two. A region narrower than one block still gives one pixel, averaged over the columns it has.
// The result is null for an empty region.
QImage boxDownscale(const QImage &image, const QRect &area, int factorX, int factorY)
{
    factorX = std::max(1, factorX);
    factorY = std::max(1, factorY);
    const QRect region = area.intersected(image.rect());
    if (image.isNull() || region.isEmpty())
        return {};
    // RGB32 has the premultiplied layout with opaque alpha, so both are averaged as they are.
    const bool direct
        = image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_RGB32;
    const QImage src = direct ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = std::max(1, region.width() / factorX);
    const int h = std::max(1, region.height() / factorY);
    const int bw = std::min(factorX, region.width());
    const int bh = std::min(factorY, region.height());
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return {};
    // This also holds for a region 2 pixels wide or high with a larger factor: that axis then has
    // a single output pixel, so the fixed step of 2 is not used beyond index 0.
    if (bw == 2 && bh == 2) {
        // The common 2:1 shrink: two channels per 32-bit word, 16 bits apart, four pixels per output.
        constexpr uint32_t mask = 0x00ff00ffu;
        for (int y = 0; y < h; ++y) {
            const auto *r0 = reinterpret_cast<const uint32_t *>(src.constScanLine(region.y() + 2 * y)) + region.x();
            const auto *r1 = reinterpret_cast<const uint32_t *>(src.constScanLine(region.y() + 2 * y + 1)) + region.x();
            auto *outRow = reinterpret_cast<uint32_t *>(out.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const uint32_t a = r0[2 * x], b = r0[2 * x + 1], c = r1[2 * x], d = r1[2 * x + 1];
                // Each 16-bit lane reaches at most 4 * 255 + 2 = 1022, so no carry enters its
                // neighbour. The added 2 rounds to nearest, and the mask after the shift removes
                // the two bits that slide down from the upper lane.
                const uint32_t even = (a & mask) + (b & mask) + (c & mask) + (d & mask) + 0x00020002u;
                const uint32_t odd = ((a >> 8) & mask) + ((b >> 8) & mask) + ((c >> 8) & mask) + ((d >> 8) & mask)
                                     + 0x00020002u;
                outRow[x] = ((even >> 2) & mask) | (((odd >> 2) & mask) << 8);
            }
        }
        return out;
    }
    // Uses the clipped block size, so a block cut short by the region is divided by the pixels it
    // really summed.
    const uint64_t count = uint64_t(bw) * uint64_t(bh);
    // Two channels per 64-bit word, 32 bits apart, so one add sums two channels.
    std::vector<uint64_t> acc(size_t(w) * 2);
    for (int y = 0; y < h; ++y) {
        std::fill(acc.begin(), acc.end(), 0);
        for (int dy = 0; dy < bh; ++dy) {
            const auto *line
                = reinterpret_cast<const uint32_t *>(src.constScanLine(region.y() + y * factorY + dy))
                + region.x();
            for (int x = 0; x < w; ++x) {
                const uint32_t *p = line + size_t(x) * size_t(factorX);
                uint64_t even = 0;
                uint64_t odd = 0;
                for (int dx = 0; dx < bw; ++dx) {
                    const uint32_t v = p[dx];
                    // Bits 16 to 23 move up to bit 32, leaving each channel 32 bits of room. A 64
                    // x 64 block sums to at most 1,044,480.
                    even += (v & 0xffu) | (uint64_t(v & 0xff0000u) << 16);
                    odd += ((v >> 8) & 0xffu) | (uint64_t((v >> 24) & 0xffu) << 32);
                }
                acc[size_t(x) * 2] += even;
                acc[size_t(x) * 2 + 1] += odd;
            }
        }
        auto *outRow = reinterpret_cast<uint32_t *>(out.scanLine(y));
        const uint64_t half = count / 2;
        for (int x = 0; x < w; ++x) {
            const uint64_t even = acc[size_t(x) * 2];
            const uint64_t odd = acc[size_t(x) * 2 + 1];
            const uint32_t c0 = uint32_t(((even & 0xffffffffu) + half) / count);
            const uint32_t c2 = uint32_t(((even >> 32) + half) / count);
            const uint32_t c1 = uint32_t(((odd & 0xffffffffu) + half) / count);
            const uint32_t c3 = uint32_t(((odd >> 32) + half) / count);
            outRow[x] = c0 | (c1 << 8) | (c2 << 16) | (c3 << 24);
        }
    }
    return out;
}

// Returns an image and the rect within it that stand in for `source` and `sourceRect`. Bilinear
// drawing reads just a few neighbouring pixels, so strong shrinks would skip detail; whole-number
// averaging takes most of the shrink first. Scale 0.3 gives factor 3 and leaves 0.9 to the
// painter. At 0.5 and above on both axes the source comes back as it is, uncopied.
PreparedSource prepareScaled(const QImage &source, const QRectF &sourceRect, QSizeF targetSize)
{
    if (source.isNull() || !(targetSize.width() > 0) || !(targetSize.height() > 0)
        || !(sourceRect.width() > 0) || !(sourceRect.height() > 0))
        return {};
    const double sx = targetSize.width() / sourceRect.width();
    const double sy = targetSize.height() / sourceRect.height();
    const int fx = sx < 0.5 ? int(std::min(64.0, std::floor(1.0 / sx))) : 1;
    const int fy = sy < 0.5 ? int(std::min(64.0, std::floor(1.0 / sy))) : 1;
    if (fx == 1 && fy == 1)
        return { source, sourceRect };
    // Prescale only the visible part of the source, aligned to whole blocks.
    const QRect bounds = sourceRect.toAlignedRect().intersected(source.rect());
    if (bounds.isEmpty())
        return {};
    // Starting on a multiple of the factor keeps the same pixels grouped in the same blocks while
    // the rect moves. The width is rounded up to include the last partial block: columns 10 to 29
    // at factor 4 start at 8 with width 25, giving 6 blocks up to column 31.
    const int x0 = bounds.x() - bounds.x() % fx;
    const int y0 = bounds.y() - bounds.y() % fy;
    const QRect area(x0, y0, std::min(source.width() - x0, bounds.right() + 1 - x0 + fx - 1),
        std::min(source.height() - y0, bounds.bottom() + 1 - y0 + fy - 1));
    return { boxDownscale(source, area, fx, fy),
        QRectF((sourceRect.x() - x0) / fx, (sourceRect.y() - y0) / fy, sourceRect.width() / fx,
            sourceRect.height() / fy) };
}

void drawScaled(QPainter &painter, const QRectF &target, const QImage &source, const QRectF &sourceRect)
{
    const PreparedSource prepared = prepareScaled(source, sourceRect, target.size());
    if (prepared.image.isNull())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(target, prepared.image, prepared.rect);
    painter.restore();
}

// Paints the image as a brush through the rounded path, so the path's antialiasing smooths the
// corners. Nothing is averaged beforehand, unlike drawScaled, and a texture brush repeats where
// sourceRect reaches past the image.
void fillRoundedWithImage(
    QPainter &painter, const QRectF &target, double radius, const QImage &image, const QRectF &sourceRect)
{
    if (image.isNull() || !(sourceRect.width() > 0) || !(sourceRect.height() > 0))
        return;
    QTransform map;
    // The calls apply to a point in reverse order: sourceRect's corner moves to the origin, is
    // scaled, then moves to the target's corner.
    map.translate(target.x(), target.y());
    map.scale(target.width() / sourceRect.width(), target.height() / sourceRect.height());
    map.translate(-sourceRect.x(), -sourceRect.y());
    QBrush brush(image);
    brush.setTransform(map);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawPath(roundedRectPath(target, radius));
    painter.restore();
}

void drawShadow(QPainter &painter, const QRectF &rect, double radius, double sigma, const QColor &color,
    const QRectF &crop)
{
    if (!(rect.width() > 0) || !(rect.height() > 0) || color.alpha() == 0)
        return;
    // Also stops infinite sizes before they are converted to int below.
    if (rect.width() > 4 * maxBitmapSide || rect.height() > 4 * maxBitmapSide)
        return;
    sigma = std::clamp(finiteOr(sigma, 0.0), 0.0, 1024.0);
    // Shared by all calls in the process. Position is not part of the key, so a moving rect reuses
    // its shadow; the radius goes in after clamping, so radii beyond the limit share an entry.
    static BoundedCache<QImage> cache(24);
    // The shadow is smooth, so it is built at a reduced scale and drawn back up.
    const int scale = std::clamp(int(sigma / 3.0), 1, 8);
    // Three sigmas out the blur has practically faded to nothing. A 200 x 100 rect with sigma 12
    // gets scale 4 and margin 38, so the shadow image is 69 x 44.
    const double margin = std::ceil(3.0 * sigma) + 2.0;
    const double r = clampRadius(rect, radius);
    QByteArray key;
    key.reserve(96);
    key += QByteArray::number(rect.width(), 'f', 2) + 'x' + QByteArray::number(rect.height(), 'f', 2) + '|'
        + QByteArray::number(r, 'f', 2) + '|' + QByteArray::number(sigma, 'f', 3) + '|'
        + QByteArray::number(color.rgba64(), 16);
    QImage shadow;
    if (auto hit = cache.find(key)) {
        shadow = *hit;
    } else {
        const int w = int(std::ceil((rect.width() + 2 * margin) / scale));
        const int h = int(std::ceil((rect.height() + 2 * margin) / scale));
        shadow = transparentImage(w, h);
        if (shadow.isNull())
            return;
        {
            QPainter p(&shadow);
            p.scale(1.0 / scale, 1.0 / scale);
            fillRoundedRect(p, QRectF(margin, margin, rect.width(), rect.height()), r, color);
        }
        gaussianBlur(shadow, sigma / scale);
        cache.insert(key, shadow);
    }
    painter.save();
    painter.setClipRect(crop, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The drawn size comes from the image, not from the rect plus margins, because rounding up may
    // have added a fraction of a pixel; this keeps the scale exact.
    painter.drawImage(QRectF(rect.x() - margin, rect.y() - margin, shadow.width() * double(scale),
                          shadow.height() * double(scale)),
        shadow);
    painter.restore();
}

// NaN becomes 0, so a NaN alpha gives a transparent colour; other values are clamped to the 0 to 1
// range.
QColor colorFromComponents(double r, double g, double b, double a)
{
    auto unit = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); };
    return QColor::fromRgbF(float(unit(r)), float(unit(g)), float(unit(b)), float(unit(a)));
}

} // namespace corvelle::ImageHelpers
