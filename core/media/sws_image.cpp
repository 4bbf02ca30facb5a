/*
 * Allocates a padded pixel buffer and hands it to a QImage, which releases it through av_free once
 * its last copy is gone.
 */
#include "core/media/sws_image.h"

#include <cstdint>
#include <limits>

extern "C" {
#include <libavutil/mem.h>
}

namespace corvelle {

QImage newSwsImage(int width, int height)
{
    constexpr qsizetype align = 64;
    if (width <= 0 || height <= 0 || width > std::numeric_limits<int>::max() / 4 - align)
        return {};
    // Rounds up to a multiple of 64: width 17 needs 68 bytes and gets 128.
    const qsizetype stride = (qsizetype(width) * 4 + align - 1) / align * align;
    if (qsizetype(height) > (std::numeric_limits<qsizetype>::max() - align) / stride)
        return {};
    void *buffer = av_malloc(size_t(stride * height + align));
    if (!buffer)
        return {};
    return QImage(static_cast<uchar *>(buffer), width, height, stride, QImage::Format_RGB32, av_free, buffer);
}

} // namespace corvelle
