#include "core/storage/video_probe.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <memory>
#include <mutex>

namespace corvelle::VideoProbe {

namespace {

bool isMovieContainer(const char *demuxerNames)
{
    static const char *const movies[] = { "mov", "mp4", "m4a", "3gp", "3g2", "mj2", "matroska", "webm", "avi",
        "mpegts", "mpeg", "flv", "ogg", "asf" };
    const QByteArrayList names = QByteArray(demuxerNames).split(',');
    for (const QByteArray &name : names) {
        for (const char *movie : movies) {
            if (name == movie)
                return true;
        }
    }
    return false;
}

struct InputCloser {
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};

} // namespace

bool hasVideoTrack(const QString &path)
{
    // The core logs nothing: FFmpeg's notes about files that are no movies stay quiet too.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return false;
    AVFormatContext *raw = nullptr;
    if (avformat_open_input(&raw, QFile::encodeName(info.absoluteFilePath()).constData(), nullptr, nullptr)
        < 0)
        return false;
    const std::unique_ptr<AVFormatContext, InputCloser> context(raw);
    if (!context->iformat || !isMovieContainer(context->iformat->name))
        return false;
    if (avformat_find_stream_info(context.get(), nullptr) < 0)
        return false;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream *stream = context->streams[i];
        const AVCodecParameters *parameters = stream->codecpar;
        if (parameters->codec_type != AVMEDIA_TYPE_VIDEO
            || (stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        if (parameters->width > 0 && parameters->height > 0 && avcodec_find_decoder(parameters->codec_id))
            return true;
    }
    return false;
}

} // namespace corvelle::VideoProbe
