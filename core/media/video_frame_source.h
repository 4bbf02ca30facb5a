#pragma once

#include "core/media/media_time.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

namespace corvelle {

class YuvFrame;

// Decodes one video stream of a file and answers "the picture shown at source time t": the last frame
// whose presentation time is at or before t (the first frame before it, the last one past the end).
// Times are track times, counted from the stream's first frame. Moving forward by less than
// `seekThreshold` decodes on; a jump back or far ahead seeks to the key frame before t and decodes up
// to t, so reading in order never seeks. Frames come out as Format_RGB32 at the stream's size, or scaled
// down (keeping the aspect) to fit `largestPicture` when one is given.
// Not thread-safe: one source per worker.
class VideoFrameSource {
public:
    struct Options {
        int decoderThreads = 0; // 0: FFmpeg's choice (frame threads)
        int scalerThreads = 1;
        double seekThresholdSeconds = 1.0;
        // A picture larger than this is scaled down in the conversion, so a huge recording costs no more
        // than the output needs; empty for none.
        QSize largestPicture;
        // Asked between packets and frames while decoding toward a time; when it answers true the call
        // stops with a MediaError, so a cancel does not wait for a whole group of pictures to decode
        // (seconds for a huge picture). Empty: never.
        std::function<bool()> interrupted;
    };

    // Throws MediaError when the file or stream cannot be opened or decoded.
    VideoFrameSource(const QString &path, int streamIndex, Options options);
    VideoFrameSource(const QString &path, int streamIndex);
    ~VideoFrameSource();
    VideoFrameSource(const VideoFrameSource &) = delete;
    VideoFrameSource &operator=(const VideoFrameSource &) = delete;

    // Throws MediaError when decoding fails.
    QImage frameAt(const MediaTime &sourceTime);
    // The same frame as it was decoded, without conversion, when it is a YuvFrame the encoders take
    // as it stands (see YuvFrame::isEncodable); null otherwise.
    std::shared_ptr<const YuvFrame> yuvFrameAt(const MediaTime &sourceTime);
    // The key frame at or before the time (the first frame when none is), decoded alone: a quick
    // still where the exact frame would cost decoding up to a whole group of pictures. Throws
    // MediaError when decoding fails.
    QImage keyFrameAt(const MediaTime &sourceTime);
    // The first frame reached inside [t − before, t + after]: the key frame at or before t when it lies
    // inside (no decoding on), else the first frame at or after t − before when it is shown by t + after,
    // else the exact frame of frameAt(t). Zero tolerances give frameAt(t). Throws MediaError when
    // decoding fails.
    QImage frameNear(const MediaTime &sourceTime, const MediaTime &before, const MediaTime &after);
    // The presentation time of the frame frameAt(), keyFrameAt() or frameNear() returned last.
    MediaTime lastFrameTime() const;
    // How often the source has sought since it was opened (the first positioning included).
    int seekCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace corvelle
