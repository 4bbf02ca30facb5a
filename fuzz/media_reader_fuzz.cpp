// libFuzzer target over the media layer's reading of a movie: the input is written to a file, opened as an
// asset, and its first video track's pictures are decoded and converted (as RGB, as key frames, and from
// the kept YUV frame) at a few times. Seeded with small and odd-sized movies (scripts/ci.d/fuzz_media.sh),
// whose rows libswscale writes in whole blocks. Any result but a picture or one of the core's own errors
// is a failure.
#include "core/media/media_asset.h"
#include "core/media/video_frame_source.h"
#include "core/media/yuv_frame.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <new>

extern "C" {
#include <libavutil/log.h>
}

using namespace corvelle;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("input.mov"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qsizetype(size));
    }
    try {
        const std::shared_ptr<const Asset> asset = Asset::open(path);
        const AssetTrack *track = asset->firstTrack(MediaType::video);
        if (!track)
            return 0;
        // Pictures of absurd sizes are left to the allocator's refusal, not the fuzzer's memory limit.
        if (qint64(track->naturalSize.width()) * track->naturalSize.height() > 4096 * 4096)
            return 0;
        VideoFrameSource source(path, track->streamIndex);
        for (const MediaTime &t : {MediaTime(0, 600), MediaTime(20, 600), MediaTime(5, 600)}) {
            const QImage picture = source.frameAt(t);
            if (!picture.isNull() && picture.format() != QImage::Format_RGB32)
                __builtin_trap();
            if (const std::shared_ptr<const YuvFrame> yuv = source.yuvFrameAt(t))
                (void)yuv->toImage();
        }
        (void)source.keyFrameAt(MediaTime(0, 600));
    } catch (const Error &) {
    } catch (const std::bad_alloc &) {
    }
    return 0;
}
