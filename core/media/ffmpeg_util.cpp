/*
 * Owns FFmpeg's C objects through deleters and opens media files for reading. openInput turns away
 * special files before FFmpeg sees them, then opens the container and probes its streams, and each
 * failure becomes a MediaError that names the file and the cause.
 */
#include "core/media/ffmpeg_util.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace corvelle::ffmpeg {

void FormatContextDeleter::operator()(AVFormatContext *context) const
{
    avformat_close_input(&context);
}
void CodecContextDeleter::operator()(AVCodecContext *context) const
{
    avcodec_free_context(&context);
}
void FrameDeleter::operator()(AVFrame *frame) const
{
    av_frame_free(&frame);
}
void PacketDeleter::operator()(AVPacket *packet) const
{
    av_packet_free(&packet);
}
void SwsDeleter::operator()(SwsContext *context) const
{
    sws_freeContext(context);
}

QString errorText(int code)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

bool isFifoOrDevice(const QString &path)
{
    struct stat info { };
    // stat follows symbolic links, so a link to a FIFO counts too. A path that can't be examined
    // gives false, which leaves openInput to report FFmpeg's own error.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

FormatContextPtr openInput(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    // FFmpeg would wait for ever on a FIFO, or read a device without end.
    if (isFifoOrDevice(path))
        throw MediaError(QStringLiteral("Couldn't open %1: %2").arg(name, notRegularFileText()));
    AVFormatContext *raw = nullptr;
    // An absolute path starts with a slash, so FFmpeg can't take the start of a relative name such
    // as take:1.mp4 for a protocol.
    const QByteArray encoded = QFileInfo(path).absoluteFilePath().toUtf8();
    int status = avformat_open_input(&raw, encoded.constData(), nullptr, nullptr);
    if (status < 0)
        throw MediaError(QStringLiteral("Couldn't open %1: %2").arg(name, errorText(status)));
    // A failed open leaves nothing to free; from here on the owner closes the input, also when the
    // probe below throws.
    FormatContextPtr context(raw);
    status = avformat_find_stream_info(context.get(), nullptr);
    if (status < 0)
        throw MediaError(QStringLiteral("Couldn't open %1: %2").arg(name, errorText(status)));
    return context;
}

} // namespace corvelle::ffmpeg
