#include "core/render/gif_writer.h"

#include <gif_lib.h>
#include <libimagequant.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace corvelle {

namespace {

// A source pixel differing by at most this much per channel from what was last drawn there is left
// as it is shown: decoded video carries small noise, and redrawing it would defeat the sub-rectangles.
constexpr int kTolerance = 3;

bool differs(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) > kTolerance || std::abs(qGreen(a) - qGreen(b)) > kTolerance
           || std::abs(qBlue(a) - qBlue(b)) > kTolerance;
}

struct LiqAttr {
    liq_attr *p = liq_attr_create();
    ~LiqAttr() { liq_attr_destroy(p); }
};
struct LiqImage {
    liq_image *p = nullptr;
    ~LiqImage()
    {
        if (p)
            liq_image_destroy(p);
    }
};
struct LiqResult {
    liq_result *p = nullptr;
    ~LiqResult()
    {
        if (p)
            liq_result_destroy(p);
    }
};

} // namespace

struct GifWriter::Impl {
    GifFileType *gif = nullptr;
    int width = 0;
    int height = 0;
    int fps = 15;
    qint64 frames = 0;
    // The source colour each output pixel was last drawn from.
    QImage reference;
    LiqAttr attr;

    void put(int code, const char *what)
    {
        if (code != GIF_OK)
            throw GifWriterError(QString::fromLatin1(what));
    }

    void writeFrame(int left, int top, int w, int h, const std::vector<GifByteType> &indices,
                    const std::vector<GifColorType> &colours, int transparent)
    {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSE_DO_NOT;
        gcb.UserInputFlag = false;
        gcb.DelayTime = delayCentiseconds(frames, fps);
        gcb.TransparentColor = transparent;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&gcb, extension);
        put(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension), "GIF frame");

        int size = 2;
        while (size < int(colours.size()))
            size *= 2;
        std::vector<GifColorType> padded(colours);
        padded.resize(size_t(size), GifColorType{0, 0, 0});
        ColorMapObject *map = GifMakeMapObject(size, padded.data());
        if (!map)
            throw GifWriterError(QStringLiteral("GIF frame"));
        const int rc = EGifPutImageDesc(gif, left, top, w, h, false, map);
        GifFreeMapObject(map);
        put(rc, "GIF frame");
        for (int y = 0; y < h; ++y)
            put(EGifPutLine(gif, const_cast<GifByteType *>(indices.data() + size_t(y) * size_t(w)), w), "GIF frame");
        ++frames;
    }
};

GifWriter::GifWriter(const QString &path, int width, int height, int fps)
    : m(std::make_unique<Impl>())
{
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535 || fps <= 0)
        throw GifWriterError(QStringLiteral("GIF destination"));
    m->width = width;
    m->height = height;
    m->fps = fps;
    int error = 0;
    m->gif = EGifOpenFileName(path.toLocal8Bit().constData(), false, &error);
    if (!m->gif)
        throw GifWriterError(QStringLiteral("GIF destination"));
    EGifSetGifVersion(m->gif, true);
    m->put(EGifPutScreenDesc(m->gif, width, height, 8, 0, nullptr), "GIF destination");
    // NETSCAPE2.0 application extension: sub-block 1, loop count 0 = forever.
    static const GifByteType netscape[] = "NETSCAPE2.0";
    static const GifByteType loop[] = {1, 0, 0};
    m->put(EGifPutExtensionLeader(m->gif, APPLICATION_EXT_FUNC_CODE), "GIF destination");
    m->put(EGifPutExtensionBlock(m->gif, 11, netscape), "GIF destination");
    m->put(EGifPutExtensionBlock(m->gif, 3, loop), "GIF destination");
    m->put(EGifPutExtensionTrailer(m->gif), "GIF destination");
    liq_set_speed(m->attr.p, 4);
    liq_set_max_colors(m->attr.p, 256);
}

GifWriter::~GifWriter()
{
    if (m->gif) {
        int error = 0;
        EGifCloseFile(m->gif, &error);
    }
}

int GifWriter::framesWritten() const
{
    return int(m->frames);
}

int GifWriter::delayCentiseconds(qint64 k, int fps)
{
    const auto at = [fps](qint64 i) { return std::llround(100.0 * double(i) / double(fps)); };
    return int(at(k + 1) - at(k));
}

void GifWriter::addFrame(const QImage &input)
{
    if (!m->gif)
        throw GifWriterError(QStringLiteral("GIF frame"));
    const QImage frame = input.format() == QImage::Format_RGB32 ? input : input.convertToFormat(QImage::Format_RGB32);
    if (frame.width() != m->width || frame.height() != m->height)
        throw GifWriterError(QStringLiteral("GIF frame size"));

    // The rectangle of pixels that moved away from what they were drawn from.
    int left = m->width, top = m->height, right = -1, bottom = -1;
    const bool first = m->reference.isNull();
    if (first) {
        left = top = 0;
        right = m->width - 1;
        bottom = m->height - 1;
        m->reference = QImage(m->width, m->height, QImage::Format_RGB32);
    } else {
        for (int y = 0; y < m->height; ++y) {
            const auto *now = reinterpret_cast<const QRgb *>(frame.constScanLine(y));
            const auto *was = reinterpret_cast<const QRgb *>(m->reference.constScanLine(y));
            int x0 = 0;
            while (x0 < m->width && !differs(now[x0], was[x0]))
                ++x0;
            if (x0 == m->width)
                continue;
            int x1 = m->width - 1;
            while (!differs(now[x1], was[x1]))
                --x1;
            left = std::min(left, x0);
            right = std::max(right, x1);
            top = std::min(top, y);
            bottom = y;
        }
    }
    if (right < 0) {
        // Nothing changed: a single transparent pixel carries the frame's delay.
        m->writeFrame(0, 0, 1, 1, {0}, {GifColorType{0, 0, 0}, GifColorType{0, 0, 0}}, 0);
        return;
    }
    const int w = right - left + 1, h = bottom - top + 1;

    // Unchanged pixels inside the rectangle go in as transparent, so they keep the earlier frame.
    std::vector<liq_color> rgba(size_t(w) * size_t(h));
    bool anyTransparent = false;
    for (int y = 0; y < h; ++y) {
        const auto *now = reinterpret_cast<const QRgb *>(frame.constScanLine(top + y)) + left;
        const auto *was = reinterpret_cast<const QRgb *>(m->reference.constScanLine(top + y)) + left;
        for (int x = 0; x < w; ++x) {
            liq_color &c = rgba[size_t(y) * size_t(w) + size_t(x)];
            const bool draw = first || differs(now[x], was[x]);
            c = {static_cast<unsigned char>(qRed(now[x])), static_cast<unsigned char>(qGreen(now[x])),
                 static_cast<unsigned char>(qBlue(now[x])), static_cast<unsigned char>(draw ? 255 : 0)};
            anyTransparent = anyTransparent || !draw;
        }
    }
    LiqImage image;
    image.p = liq_image_create_rgba(m->attr.p, rgba.data(), w, h, 0);
    LiqResult result;
    if (!image.p || liq_image_quantize(image.p, m->attr.p, &result.p) != LIQ_OK)
        throw GifWriterError(QStringLiteral("GIF palette"));
    liq_set_dithering_level(result.p, 1.0f);
    std::vector<GifByteType> indices(size_t(w) * size_t(h));
    if (liq_write_remapped_image(result.p, image.p, indices.data(), indices.size()) != LIQ_OK)
        throw GifWriterError(QStringLiteral("GIF palette"));
    const liq_palette *palette = liq_get_palette(result.p);
    std::vector<GifColorType> colours;
    int transparent = NO_TRANSPARENT_COLOR;
    for (unsigned i = 0; i < palette->count; ++i) {
        const liq_color &c = palette->entries[i];
        colours.push_back(GifColorType{c.r, c.g, c.b});
        if (anyTransparent && c.a < 128 && transparent == NO_TRANSPARENT_COLOR)
            transparent = int(i);
    }
    // Keep the reference of every pixel actually drawn.
    for (int y = 0; y < h; ++y) {
        const auto *now = reinterpret_cast<const QRgb *>(frame.constScanLine(top + y)) + left;
        auto *ref = reinterpret_cast<QRgb *>(m->reference.scanLine(top + y)) + left;
        const GifByteType *row = indices.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) {
            if (int(row[x]) != transparent)
                ref[x] = now[x];
        }
    }
    m->writeFrame(left, top, w, h, indices, colours, transparent);
}

void GifWriter::finish()
{
    if (!m->gif)
        throw GifWriterError(QStringLiteral("GIF finalize"));
    int error = 0;
    const int rc = EGifCloseFile(m->gif, &error);
    m->gif = nullptr;
    if (rc != GIF_OK)
        throw GifWriterError(QStringLiteral("GIF finalize"));
}

} // namespace corvelle
