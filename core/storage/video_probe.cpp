/*
 * Decides whether a path leads to a playable movie, with cheap checks ahead of costly ones: stat
 * for existence, kind and size, then read permission, then FFmpeg's view of container, streams and
 * decoders. The first check that fails ends the run with its MovieProblem; an empty optional means
 * that none failed. The yes-or-no question runs the same chain with contents read, so the two
 * answers can't disagree on the rules.
 */
#include "core/storage/video_probe.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace corvelle::VideoProbe {

namespace {

// FFmpeg gives a demuxer's name as a comma-separated list of aliases, such as "matroska,webm", so
// one match is enough. Aliases are compared whole: "image2" matches nothing here and is refused.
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

// avformat_close_input nulls the pointer it is given; here that is only the parameter's copy,
// which suffices because unique_ptr is already letting go.
struct InputCloser {
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};

} // namespace

MovieProblem movieProblem(MovieProblem::Kind kind, const QString &detail)
{
    using Kind = MovieProblem::Kind;
    QString reason;
    switch (kind) {
    case Kind::missing:
        reason = QStringLiteral("it is missing");
        break;
    case Kind::outsideProject:
        reason = QStringLiteral("it lies outside the project");
        break;
    case Kind::notRegularFile:
        reason = QStringLiteral("it is not a regular file");
        break;
    case Kind::empty:
        reason = QStringLiteral("it is empty");
        break;
    case Kind::unreadable:
        reason = QStringLiteral("it can't be read");
        break;
    case Kind::notAMovie:
        reason = QStringLiteral("it is not a movie Wendlow can read");
        break;
    case Kind::noVideoTrack:
        reason = QStringLiteral("it has no video track");
        break;
    }
    // With the detail "Permission denied", an unreadable file's reason becomes "it can't be read:
    // Permission denied".
    if (!detail.isEmpty())
        reason += QStringLiteral(": ") + detail;
    return { kind, reason };
}

std::optional<MovieProblem> problem(const QString &path, bool readContents)
{
    using Kind = MovieProblem::Kind;
    // The core logs nothing: FFmpeg's notes about files that are no movies stay quiet too.
    static std::once_flag quiet;
    // The log level is process-wide, so one call serves later probes too, and call_once keeps
    // concurrent first probes from racing.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    const QByteArray encoded = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    // FFmpeg would wait for ever on a FIFO: the kind is known before anything is opened.
    struct stat info { };
    // stat follows symlinks: a link is judged by its target, and a dangling one gives ENOENT and
    // counts as missing.
    if (::stat(encoded.constData(), &info) != 0) {
        const int error = errno;
        if (error == ENOENT)
            return movieProblem(Kind::missing);
        return movieProblem(Kind::unreadable, QString::fromLocal8Bit(std::strerror(error)));
    }
    if (!S_ISREG(info.st_mode))
        return movieProblem(Kind::notRegularFile);
    if (info.st_size == 0)
        return movieProblem(Kind::empty);
    if (!readContents)
        return std::nullopt;
    if (::access(encoded.constData(), R_OK) != 0)
        return movieProblem(Kind::unreadable, QString::fromLocal8Bit(std::strerror(errno)));
    AVFormatContext *raw = nullptr;
    if (avformat_open_input(&raw, encoded.constData(), nullptr, nullptr) < 0)
        return movieProblem(Kind::notAMovie);
    // Ownership starts only after a successful open, since a failed one frees the context itself.
    const std::unique_ptr<AVFormatContext, InputCloser> context(raw);
    if (!context->iformat || !isMovieContainer(context->iformat->name))
        return movieProblem(Kind::notAMovie);
    if (avformat_find_stream_info(context.get(), nullptr) < 0)
        return movieProblem(Kind::notAMovie);
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream *stream = context->streams[i];
        const AVCodecParameters *parameters = stream->codecpar;
        // FFmpeg presents cover art as a video stream, so without this test an audio file with a
        // cover would pass.
        if (parameters->codec_type != AVMEDIA_TYPE_VIDEO
            || (stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        // A track without a size or decoder doesn't end the search; a later one may still qualify.
        if (parameters->width > 0 && parameters->height > 0 && avcodec_find_decoder(parameters->codec_id))
            return std::nullopt;
    }
    return movieProblem(Kind::noVideoTrack);
}

bool hasVideoTrack(const QString &path)
{
    return !problem(path);
}

} // namespace corvelle::VideoProbe
