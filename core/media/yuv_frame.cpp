/*
 * Holds pictures in YUV 4:2:0 and converts between them and 32-bit RGB with libswscale. YuvFrame
 * keeps its own reference to an FFmpeg frame and can turn it into an image; YuvConverter goes the
 * other way and reuses its scaler while the size stays the same. Both directions use BT.709 with
 * limited-range YUV and full-range RGB, so they have to be changed together.
 */
#include "core/media/yuv_frame.h"

#include "core/media/sws_image.h"

#include <new>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace corvelle {

// The clone refers to the same reference-counted buffers, so the caller may free its own frame
// afterwards.
YuvFrame::YuvFrame(const AVFrame *frame)
    : m_frame(av_frame_clone(frame))
{
    if (!m_frame)
        throw std::bad_alloc();
}

YuvFrame::~YuvFrame()
{
    av_frame_free(&m_frame);
}

bool YuvFrame::isEncodable(const AVFrame *frame)
{
    if (!frame || frame->format != AV_PIX_FMT_YUV420P || frame->width <= 0 || frame->height <= 0)
        return false;
    if (frame->color_range == AVCOL_RANGE_JPEG)
        return false;
    const int space = frame->colorspace;
    // The same reading of untagged material as the decoders' conversion to RGB.
    if (space == AVCOL_SPC_UNSPECIFIED || space == AVCOL_SPC_RGB)
        return frame->height >= 720;
    return space == AVCOL_SPC_BT709;
}

QSize YuvFrame::size() const
{
    return QSize(m_frame->width, m_frame->height);
}

QImage YuvFrame::toImage() const
{
    const int w = m_frame->width;
    const int h = m_frame->height;
    SwsContext *sws = sws_getContext(w, h, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws)
        return {};
    // The 0 marks the source as limited range and the 1 the result as full range; 1 << 16 is a
    // factor of 1.0 for contrast and saturation.
    sws_setColorspaceDetails(sws, sws_getCoefficients(SWS_CS_ITU709), 0, sws_getCoefficients(SWS_CS_ITU709), 1, 0,
                             1 << 16, 1 << 16);
    QImage image = newSwsImage(w, h);
    if (!image.isNull()) {
        uint8_t *dst[4] = {image.bits(), nullptr, nullptr, nullptr};
        int dstStride[4] = {int(image.bytesPerLine()), 0, 0, 0};
        sws_scale(sws, m_frame->data, m_frame->linesize, 0, h, dst, dstStride);
    }
    sws_freeContext(sws);
    return image;
}

YuvConverter::YuvConverter() = default;

YuvConverter::~YuvConverter()
{
    sws_freeContext(m_sws);
}

// The caller owns the result and frees it with sws_freeContext.
SwsContext *YuvConverter::newScaler(int width, int height)
{
    SwsContext *sws = sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_YUV420P,
                                     SWS_AREA | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (!sws)
        return nullptr;
    // Full-range RGB in, BT.709 limited-range YUV out, matching the stream's tags. Area averaging of the
    // chroma keeps a decoded-and-re-encoded screen recording closest to its source.
    sws_setColorspaceDetails(sws, sws_getCoefficients(SWS_CS_ITU709), 1, sws_getCoefficients(SWS_CS_ITU709), 0, 0,
                             1 << 16, 1 << 16);
    return sws;
}

// Gives null instead of throwing for a null image, one that is not 32 bits deep, an odd width or
// height, or a failed allocation.
std::shared_ptr<const YuvFrame> YuvConverter::convert(const QImage &image)
{
    if (image.isNull() || image.depth() != 32 || image.width() % 2 || image.height() % 2)
        return nullptr;
    if (!m_sws || m_size != image.size()) {
        sws_freeContext(m_sws);
        m_sws = newScaler(image.width(), image.height());
        if (!m_sws)
            return nullptr;
        // Stored only once the new scaler exists; after a failure m_sws is null, so the next call
        // tries again.
        m_size = image.size();
    }
    AVFrame *frame = av_frame_alloc();
    if (!frame)
        return nullptr;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = image.width();
    frame->height = image.height();
    frame->colorspace = AVCOL_SPC_BT709;
    frame->color_primaries = AVCOL_PRI_BT709;
    frame->color_trc = AVCOL_TRC_BT709;
    frame->color_range = AVCOL_RANGE_MPEG;
    std::shared_ptr<const YuvFrame> result;
    if (av_frame_get_buffer(frame, 0) == 0) {
        const uint8_t *src[1] = {image.constBits()};
        const int srcStride[1] = {int(image.bytesPerLine())};
        sws_scale(m_sws, src, srcStride, 0, image.height(), frame->data, frame->linesize);
        // Catching bad_alloc turns it into a null result and lets the frame be freed below.
        try {
            result = std::make_shared<YuvFrame>(frame);
        } catch (const std::bad_alloc &) {
        }
    }
    // Drops just this function's reference; the YuvFrame made above holds its own.
    av_frame_free(&frame);
    return result;
}

} // namespace corvelle
