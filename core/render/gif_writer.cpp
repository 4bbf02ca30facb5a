#include "core/render/gif_writer.h"

#include <gif_lib.h>
#include <libimagequant.h>

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <deque>
#include <unordered_map>
#include <future>
#include <thread>
#include <vector>

namespace corvelle {

namespace {

// A source pixel differing by more than this per channel from what it was last drawn from is drawn
// again. Any slack lets small changes pile up into visible drift; exact comparison still leaves
// static areas out and costs only a few per cent of file size on decoded video.
constexpr int kTolerance = 0;
// libimagequant's speed (1 best .. 10 fastest): 6 gives palettes at least as good as one global
// palette at a third of the time of its default.
constexpr int kQuantizerSpeed = 6;
// Error diffusion at half strength: the changed pixels are dithered together with their unchanged
// neighbours (see addFrame), so the pattern stays whole where the earlier frame shows through.
constexpr float kDithering = 0.5f;
// Colours that cover at least this share of a frame's rectangle (at least a few pixels), up to this many,
// go into its palette exactly. Flat areas (window backgrounds, bars, text) then stay flat instead of
// being dithered between two near colours, which would read as noise; the rest adapts freely.
constexpr double kExactShare = 0.0005;
constexpr int kExactMax = 64;

bool differs(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) > kTolerance || std::abs(qGreen(a) - qGreen(b)) > kTolerance
           || std::abs(qBlue(a) - qBlue(b)) > kTolerance;
}

struct LiqAttr {
    liq_attr *p = nullptr;
    explicit LiqAttr(int colours)
        : p(liq_attr_create())
    {
        liq_set_speed(p, kQuantizerSpeed);
        liq_set_max_colors(p, colours);
    }
    ~LiqAttr() { liq_attr_destroy(p); }
    LiqAttr(const LiqAttr &) = delete;
    LiqAttr &operator=(const LiqAttr &) = delete;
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

// One frame's image descriptor, ready to write.
struct EncodedFrame {
    int left = 0, top = 0, width = 1, height = 1;
    std::vector<GifByteType> indices{0};
    std::vector<GifColorType> colours{GifColorType{0, 0, 0}, GifColorType{0, 0, 0}};
    int transparent = 0;
};

// The changed rectangle of a frame as RGBA, unchanged pixels transparent.
struct QuantizeJob {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<liq_color> rgba;
    std::vector<bool> keep;
    bool anyTransparent = false;
};

// The most frequent colours of a rectangle, those with at least kExactShare of its pixels, most frequent first.
std::vector<liq_color> commonColours(const std::vector<liq_color> &rgba)
{
    std::unordered_map<quint32, quint32> counts;
    for (const liq_color &c : rgba)
        ++counts[(quint32(c.r) << 16) | (quint32(c.g) << 8) | c.b];
    const double least = std::max(4.0, kExactShare * double(rgba.size()));
    std::vector<std::pair<quint32, quint32>> common; // count, colour
    for (const auto &[colour, n] : counts) {
        if (double(n) >= least)
            common.emplace_back(n, colour);
    }
    std::sort(common.rbegin(), common.rend());
    std::vector<liq_color> out;
    for (size_t i = 0; i < common.size() && int(i) < kExactMax; ++i) {
        const quint32 c = common[i].second;
        out.push_back(liq_color{static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 8),
                                static_cast<unsigned char>(c), 255});
    }
    return out;
}

EncodedFrame quantize(QuantizeJob job)
{
    // The whole rectangle goes in opaque; one palette slot is left for the transparent entry that the
    // unchanged pixels take afterwards.
    LiqAttr attr(job.anyTransparent ? 255 : 256);
    LiqImage image;
    image.p = liq_image_create_rgba(attr.p, job.rgba.data(), job.width, job.height, 0);
    if (!image.p)
        throw GifWriterError(QStringLiteral("GIF palette"));
    for (const liq_color &c : commonColours(job.rgba)) {
        if (liq_image_add_fixed_color(image.p, c) != LIQ_OK)
            throw GifWriterError(QStringLiteral("GIF palette"));
    }
    LiqResult result;
    if (liq_image_quantize(image.p, attr.p, &result.p) != LIQ_OK)
        throw GifWriterError(QStringLiteral("GIF palette"));
    liq_set_dithering_level(result.p, kDithering);
    EncodedFrame out;
    out.left = job.left;
    out.top = job.top;
    out.width = job.width;
    out.height = job.height;
    out.indices.assign(size_t(job.width) * size_t(job.height), 0);
    if (liq_write_remapped_image(result.p, image.p, out.indices.data(), out.indices.size()) != LIQ_OK)
        throw GifWriterError(QStringLiteral("GIF palette"));
    const liq_palette *palette = liq_get_palette(result.p);
    out.colours.clear();
    for (unsigned i = 0; i < palette->count; ++i) {
        const liq_color &c = palette->entries[i];
        out.colours.push_back(GifColorType{c.r, c.g, c.b});
    }
    out.transparent = NO_TRANSPARENT_COLOR;
    if (job.anyTransparent) {
        out.transparent = int(out.colours.size());
        out.colours.push_back(GifColorType{0, 0, 0});
        for (size_t i = 0; i < out.indices.size(); ++i) {
            if (job.keep[i])
                out.indices[i] = GifByteType(out.transparent);
        }
    }
    return out;
}

} // namespace

namespace {

// The system's reason where the file itself failed (a full disk), else giflib's own.
QString failureCause(int systemError, int gifError)
{
    // The LZW coder reports any failed write as a full disk, whatever the system said.
    const bool fileFailed = gifError == 0 || gifError == E_GIF_ERR_WRITE_FAILED
        || gifError == E_GIF_ERR_CLOSE_FAILED || gifError == E_GIF_ERR_DISK_IS_FULL;
    if (fileFailed && systemError != 0)
        return QString::fromLocal8Bit(std::strerror(systemError));
    if (const char *text = gifError != 0 ? GifErrorString(gifError) : nullptr)
        return QString::fromLatin1(text);
    return {};
}

} // namespace

struct GifWriter::Impl {
    GifFileType *gif = nullptr;
    int width = 0;
    int height = 0;
    int fps = 15;
    qint64 frames = 0;
    // The source colour each output pixel was last drawn from.
    QImage reference;
    // Palettes are made in parallel, frames written in order; at most `depth` are in flight.
    std::deque<std::future<EncodedFrame>> pending;
    size_t depth = std::max(2u, std::thread::hardware_concurrency());

    void put(int code, const char *what)
    {
        if (code != GIF_OK)
            throw GifWriterError(QString::fromLatin1(what), failureCause(errno, gif ? gif->Error : 0));
    }

    void write(const EncodedFrame &f)
    {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSE_DO_NOT;
        gcb.UserInputFlag = false;
        gcb.DelayTime = delayCentiseconds(frames, fps);
        gcb.TransparentColor = f.transparent;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&gcb, extension);
        put(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension), "GIF frame");

        int size = 2;
        while (size < int(f.colours.size()))
            size *= 2;
        std::vector<GifColorType> padded(f.colours);
        padded.resize(size_t(size), GifColorType{0, 0, 0});
        ColorMapObject *map = GifMakeMapObject(size, padded.data());
        if (!map)
            throw GifWriterError(QStringLiteral("GIF frame"));
        const int rc = EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, false, map);
        GifFreeMapObject(map);
        put(rc, "GIF frame");
        for (int y = 0; y < f.height; ++y)
            put(EGifPutLine(gif, const_cast<GifByteType *>(f.indices.data() + size_t(y) * size_t(f.width)), f.width),
                "GIF frame");
        ++frames;
    }

    void writeOldest()
    {
        std::future<EncodedFrame> next = std::move(pending.front());
        pending.pop_front();
        write(next.get());
    }

    void drain()
    {
        while (!pending.empty())
            writeOldest();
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
    // giflib's own open creates the file with mode 0600; a movie export follows the umask, and so
    // does this.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        throw GifWriterError(QStringLiteral("GIF destination"), failureCause(errno, 0));
    int error = 0;
    m->gif = EGifOpenFileHandle(fd, &error);
    if (!m->gif) {
        ::close(fd);
        throw GifWriterError(QStringLiteral("GIF destination"), failureCause(0, error));
    }
    EGifSetGifVersion(m->gif, true);
    m->put(EGifPutScreenDesc(m->gif, width, height, 8, 0, nullptr), "GIF destination");
    // NETSCAPE2.0 application extension: sub-block 1, loop count 0 = forever.
    static const GifByteType netscape[] = "NETSCAPE2.0";
    static const GifByteType loop[] = {1, 0, 0};
    m->put(EGifPutExtensionLeader(m->gif, APPLICATION_EXT_FUNC_CODE), "GIF destination");
    m->put(EGifPutExtensionBlock(m->gif, 11, netscape), "GIF destination");
    m->put(EGifPutExtensionBlock(m->gif, 3, loop), "GIF destination");
    m->put(EGifPutExtensionTrailer(m->gif), "GIF destination");
}

GifWriter::~GifWriter()
{
    // Let running palette jobs end before their results are dropped.
    for (auto &job : m->pending) {
        if (job.valid())
            job.wait();
    }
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

    // The rectangle of pixels that moved away from what they were drawn from. Which pixels are drawn
    // is decided here, before any palette exists, so the reference can move on at once and the
    // palettes of later frames can be made at the same time.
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
        std::promise<EncodedFrame> blank;
        blank.set_value(EncodedFrame{});
        m->pending.push_back(blank.get_future());
    } else {
        QuantizeJob job;
        job.left = left;
        job.top = top;
        job.width = right - left + 1;
        job.height = bottom - top + 1;
        job.rgba.resize(size_t(job.width) * size_t(job.height));
        job.keep.assign(job.rgba.size(), false);
        // The whole rectangle is quantized and dithered, so changed pixels are dithered among neighbours
        // like the ones shown; the unchanged ones then become transparent and keep the earlier frame.
        for (int y = 0; y < job.height; ++y) {
            const auto *now = reinterpret_cast<const QRgb *>(frame.constScanLine(top + y)) + left;
            auto *ref = reinterpret_cast<QRgb *>(m->reference.scanLine(top + y)) + left;
            for (int x = 0; x < job.width; ++x) {
                const size_t i = size_t(y) * size_t(job.width) + size_t(x);
                job.rgba[i] = {static_cast<unsigned char>(qRed(now[x])), static_cast<unsigned char>(qGreen(now[x])),
                               static_cast<unsigned char>(qBlue(now[x])), 255};
                if (first || differs(now[x], ref[x])) {
                    ref[x] = now[x];
                } else {
                    job.keep[i] = true;
                    job.anyTransparent = true;
                }
            }
        }
        m->pending.push_back(std::async(std::launch::async, quantize, std::move(job)));
    }
    while (m->pending.size() > m->depth)
        m->writeOldest();
}

void GifWriter::finish()
{
    if (!m->gif)
        throw GifWriterError(QStringLiteral("GIF finalize"));
    m->drain();
    int error = 0;
    errno = 0;
    const int rc = EGifCloseFile(m->gif, &error);
    m->gif = nullptr;
    if (rc != GIF_OK)
        throw GifWriterError(QStringLiteral("GIF finalize"), failureCause(errno, error));
}

} // namespace corvelle
