#pragma once

#include <QImage>
#include <QSize>

#include <memory>

struct AVFrame;
struct SwsContext;

namespace corvelle {

// A picture in 8-bit planar YUV 4:2:0 with BT.709 coefficients in limited range: what the encoders
// take, and what screen recordings decode to. Holds a reference to FFmpeg's buffers, so a decoded
// frame passes to the encoder without a copy. Immutable; shared between threads.
class YuvFrame {
public:
    // Takes a new reference to `frame`, which must be AV_PIX_FMT_YUV420P (see isEncodable). Throws
    // std::bad_alloc when FFmpeg has no memory for it.
    explicit YuvFrame(const AVFrame *frame);
    ~YuvFrame();
    YuvFrame(const YuvFrame &) = delete;
    YuvFrame &operator=(const YuvFrame &) = delete;

    // Whether a decoded frame is exactly such a picture: 4:2:0 planar, limited range, BT.709 (or
    // untagged HD, which the decoders read as BT.709).
    static bool isEncodable(const AVFrame *frame);

    QSize size() const;
    const AVFrame *frame() const { return m_frame; }
    // The picture as Format_RGB32, converted as the decoders convert their frames.
    QImage toImage() const;

private:
    AVFrame *m_frame;
};

// Converts composed BGRA frames to YuvFrame in one pass: BT.709 limited range, the chroma area-averaged
// (which keeps a decoded-and-re-encoded screen recording closest to its source). One thread at a time.
class YuvConverter {
public:
    YuvConverter();
    ~YuvConverter();
    YuvConverter(const YuvConverter &) = delete;
    YuvConverter &operator=(const YuvConverter &) = delete;

    // `image` is Format_ARGB32_Premultiplied or Format_RGB32, opaque, of even width and height.
    // Null when the image is unsuitable or memory runs out.
    std::shared_ptr<const YuvFrame> convert(const QImage &image);

    // The conversion itself for BGRA frames of width x height, for encoders that convert into frames
    // of their own; null when swscale has none. The caller frees it.
    static SwsContext *newScaler(int width, int height);

private:
    SwsContext *m_sws = nullptr;
    QSize m_size;
};

} // namespace corvelle
