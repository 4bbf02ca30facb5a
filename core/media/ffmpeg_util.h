#pragma once

#include "core/media/media_asset.h"

#include <QString>

#include <memory>

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

// Small owners and helpers around FFmpeg's C structures, shared by the media layer's sources.
namespace corvelle::ffmpeg {

struct FormatContextDeleter {
    void operator()(AVFormatContext *context) const;
};
struct CodecContextDeleter {
    void operator()(AVCodecContext *context) const;
};
struct FrameDeleter {
    void operator()(AVFrame *frame) const;
};
struct PacketDeleter {
    void operator()(AVPacket *packet) const;
};
struct SwsDeleter {
    void operator()(SwsContext *context) const;
};

using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwsPtr = std::unique_ptr<SwsContext, SwsDeleter>;

QString errorText(int code);
// Opens a file and reads its stream information; throws MediaError "Couldn't open NAME: cause". A FIFO
// or device is refused without being opened.
FormatContextPtr openInput(const QString &path);
// Whether something other than a regular file or folder (a FIFO, a device, a socket) is at path.
bool isFifoOrDevice(const QString &path);
inline QString notRegularFileText() { return QStringLiteral("Not a regular file"); }

} // namespace corvelle::ffmpeg
