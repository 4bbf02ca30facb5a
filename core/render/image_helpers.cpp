#include "core/render/image_helpers.h"

#include "core/render/render_cache.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace corvelle::ImageHelpers {

namespace {

double finiteOr(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}

// Box widths whose three successive passes approximate a Gaussian of sigma (the classic
// "boxes for Gauss" sizes), returned as radii.
std::array<int, 3> boxRadii(double sigma)
{
    constexpr int passes = 3;
    const double ideal = std::sqrt(12.0 * sigma * sigma / passes + 1.0);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    lower = std::max(lower, 1);
    const int upper = lower + 2;
    const double mIdeal = (12.0 * sigma * sigma - passes * lower * lower - 4.0 * passes * lower - 3.0 * passes)
                          / (-4.0 * lower - 4.0);
    const int m = int(std::lround(mIdeal));
    std::array<int, 3> radii{};
    for (int i = 0; i < passes; ++i)
        radii[size_t(i)] = ((i < m ? lower : upper) - 1) / 2;
    return radii;
}

// One box pass along a line of n pixels (stride in pixels between neighbours), edges clamped.
// `in` and `out` may not alias.
void boxLine(const uint32_t *in, uint32_t *out, int n, int stride, int radius)
{
    if (n <= 0)
        return;
    const int window = 2 * radius + 1;
    const uint64_t mul = (uint64_t(1) << 32) / uint64_t(window);
    auto at = [&](int i) { return in[size_t(std::clamp(i, 0, n - 1)) * size_t(stride)]; };
    uint64_t sum[4] = {0, 0, 0, 0};
    auto add = [&](uint32_t p, int64_t times) {
        for (int c = 0; c < 4; ++c)
            sum[c] = uint64_t(int64_t(sum[c]) + times * int64_t((p >> (8 * c)) & 0xff));
    };
    // The initial window [-radius, radius] in O(n), whatever the radius.
    add(at(0), int64_t(radius) + 1);
    const int inside = std::min(radius, n - 1);
    for (int i = 1; i <= inside; ++i)
        add(at(i), 1);
    if (radius > n - 1)
        add(at(n - 1), int64_t(radius) - (n - 1));
    for (int x = 0; x < n; ++x) {
        uint32_t p = 0;
        for (int c = 0; c < 4; ++c)
            p |= uint32_t(std::min<uint64_t>((sum[c] * mul + (uint64_t(1) << 31)) >> 32, 255)) << (8 * c);
        out[size_t(x) * size_t(stride)] = p;
        add(at(x + radius + 1), 1);
        add(at(x - radius), -1);
    }
}

void horizontalPass(QImage &image, int radius, std::vector<uint32_t> &line)
{
    const int w = image.width();
    line.resize(size_t(w));
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<uint32_t *>(image.scanLine(y));
        std::copy(row, row + w, line.begin());
        boxLine(line.data(), row, w, 1, radius);
    }
}

// Vertical pass over all columns at once, so memory is walked row by row.
void verticalPass(QImage &image, int radius, QImage &scratch)
{
    const int w = image.width();
    const int h = image.height();
    if (scratch.size() != image.size() || scratch.format() != image.format())
        scratch = QImage(image.size(), image.format());
    const int window = 2 * radius + 1;
    const uint64_t mul = (uint64_t(1) << 32) / uint64_t(window);
    std::vector<uint64_t> sums(size_t(w) * 4, 0);
    auto row = [&](int y) {
        return reinterpret_cast<const uint32_t *>(image.constScanLine(std::clamp(y, 0, h - 1)));
    };
    auto add = [&](const uint32_t *r, int64_t times) {
        for (int x = 0; x < w; ++x) {
            const uint32_t p = r[x];
            uint64_t *s = &sums[size_t(x) * 4];
            for (int c = 0; c < 4; ++c)
                s[c] = uint64_t(int64_t(s[c]) + times * int64_t((p >> (8 * c)) & 0xff));
        }
    };
    add(row(0), int64_t(radius) + 1);
    const int inside = std::min(radius, h - 1);
    for (int i = 1; i <= inside; ++i)
        add(row(i), 1);
    if (radius > h - 1)
        add(row(h - 1), int64_t(radius) - (h - 1));
    for (int y = 0; y < h; ++y) {
        auto *out = reinterpret_cast<uint32_t *>(scratch.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const uint64_t *s = &sums[size_t(x) * 4];
            uint32_t p = 0;
            for (int c = 0; c < 4; ++c)
                p |= uint32_t(std::min<uint64_t>((s[c] * mul + (uint64_t(1) << 31)) >> 32, 255)) << (8 * c);
            out[x] = p;
        }
        add(row(y + radius + 1), 1);
        add(row(y - radius), -1);
    }
    std::swap(image, scratch);
}

} // namespace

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

void clipToRoundedRect(QImage &image, const QRectF &rect, double radius)
{
    if (image.isNull())
        return;
    QPainterPath outside;
    outside.addRect(QRectF(image.rect()).adjusted(-1, -1, 1, 1));
    outside.addPath(radius > 0.5 ? roundedRectPath(rect, radius) : roundedRectPath(rect, 0));
    outside.setFillRule(Qt::OddEvenFill);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, radius > 0.5);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.fillPath(outside, Qt::black);
}

double fadeOpacity(double alpha)
{
    if (std::isnan(alpha) || alpha >= 0.999)
        return 1.0;
    return std::clamp(alpha, 0.0, 1.0);
}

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

void gaussianBlur(QImage &image, double sigma)
{
    if (image.isNull() || !(sigma > 0.2))
        return;
    sigma = std::min(sigma, 4096.0);
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::vector<uint32_t> line;
    QImage scratch;
    for (int radius : boxRadii(sigma)) {
        if (radius <= 0)
            continue;
        horizontalPass(image, radius, line);
        verticalPass(image, radius, scratch);
    }
}

QImage boxDownscale(const QImage &image, int factorX, int factorY)
{
    factorX = std::max(1, factorX);
    factorY = std::max(1, factorY);
    if (image.isNull() || (factorX == 1 && factorY == 1))
        return image;
    const QImage src = image.format() == QImage::Format_ARGB32_Premultiplied
                           ? image
                           : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = std::max(1, src.width() / factorX);
    const int h = std::max(1, src.height() / factorY);
    const int bw = std::min(factorX, src.width());
    const int bh = std::min(factorY, src.height());
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    const uint32_t count = uint32_t(bw * bh);
    std::vector<uint32_t> acc(size_t(w) * 4);
    for (int y = 0; y < h; ++y) {
        std::fill(acc.begin(), acc.end(), 0u);
        for (int dy = 0; dy < bh; ++dy) {
            const auto *row = reinterpret_cast<const uint32_t *>(src.constScanLine(y * factorY + dy));
            for (int x = 0; x < w; ++x) {
                uint32_t *a = &acc[size_t(x) * 4];
                const uint32_t *p = row + x * factorX;
                for (int dx = 0; dx < bw; ++dx) {
                    const uint32_t v = p[dx];
                    a[0] += v & 0xff;
                    a[1] += (v >> 8) & 0xff;
                    a[2] += (v >> 16) & 0xff;
                    a[3] += v >> 24;
                }
            }
        }
        auto *out_row = reinterpret_cast<uint32_t *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const uint32_t *a = &acc[size_t(x) * 4];
            out_row[x] = ((a[0] + count / 2) / count) | (((a[1] + count / 2) / count) << 8)
                         | (((a[2] + count / 2) / count) << 16) | (((a[3] + count / 2) / count) << 24);
        }
    }
    return out;
}

void drawScaled(QPainter &painter, const QRectF &target, const QImage &source, const QRectF &sourceRect)
{
    if (source.isNull() || !(target.width() > 0) || !(target.height() > 0) || !(sourceRect.width() > 0)
        || !(sourceRect.height() > 0))
        return;
    const double sx = target.width() / sourceRect.width();
    const double sy = target.height() / sourceRect.height();
    const int fx = sx < 0.5 ? int(std::min(64.0, std::floor(1.0 / sx))) : 1;
    const int fy = sy < 0.5 ? int(std::min(64.0, std::floor(1.0 / sy))) : 1;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (fx > 1 || fy > 1) {
        // Prescale only the visible part of the source, aligned to whole blocks.
        const QRect bounds = sourceRect.toAlignedRect().intersected(source.rect());
        if (bounds.isEmpty()) {
            painter.restore();
            return;
        }
        const int x0 = bounds.x() - bounds.x() % fx;
        const int y0 = bounds.y() - bounds.y() % fy;
        const QRect area(x0, y0, std::min(source.width() - x0, bounds.right() + 1 - x0 + fx - 1),
                         std::min(source.height() - y0, bounds.bottom() + 1 - y0 + fy - 1));
        const QImage reduced = boxDownscale(source.copy(area), fx, fy);
        const QRectF reducedRect((sourceRect.x() - x0) / fx, (sourceRect.y() - y0) / fy, sourceRect.width() / fx,
                                 sourceRect.height() / fy);
        painter.drawImage(target, reduced, reducedRect);
    } else {
        painter.drawImage(target, source, sourceRect);
    }
    painter.restore();
}

void drawShadow(QPainter &painter, const QRectF &rect, double radius, double sigma, const QColor &color,
                const QRectF &crop)
{
    if (!(rect.width() > 0) || !(rect.height() > 0) || color.alpha() == 0)
        return;
    if (rect.width() > 4 * maxBitmapSide || rect.height() > 4 * maxBitmapSide)
        return;
    sigma = std::clamp(finiteOr(sigma, 0.0), 0.0, 1024.0);
    static BoundedCache<QImage> cache(24);
    // The shadow is smooth, so it is built at a reduced scale and drawn back up.
    const int scale = std::clamp(int(sigma / 3.0), 1, 8);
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
    painter.drawImage(QRectF(rect.x() - margin, rect.y() - margin, shadow.width() * double(scale),
                             shadow.height() * double(scale)),
                      shadow);
    painter.restore();
}

QColor colorFromComponents(double r, double g, double b, double a)
{
    auto unit = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); };
    return QColor::fromRgbF(float(unit(r)), float(unit(g)), float(unit(b)), float(unit(a)));
}

} // namespace corvelle::ImageHelpers
