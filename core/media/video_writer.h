#pragma once

#include "core/model/errors.h"

#include <QString>

#include <memory>

namespace corvelle {

class YuvFrame;

// A failure of encoding or muxing; the message is the plain detail ("could not open the file …"), which
// the exporter puts after its own "Couldn't write the file: ".
class VideoWriterError : public Error {
public:
    using Error::Error;
};

enum class VideoContainer { mp4, mov };
enum class VideoCodec { h264, hevc };

struct VideoWriterSettings {
    QString path;
    VideoContainer container = VideoContainer::mp4;
    VideoCodec codec = VideoCodec::h264;
    int width = 1920;
    int height = 1080;
    int fps = 60;
    qint64 videoBitrate = 25'200'000;
    // Frames between key frames; every segment is one closed group of pictures of this length.
    int keyFrameInterval = 120;
    bool hasAudio = false;
    int audioBitrate = 160'000;
    QString preset = QStringLiteral("veryfast");
    // Threads of each encoder instance (0: the encoder's own choice).
    int encoderThreads = 0;
    bool operator==(const VideoWriterSettings &) const = default;
};

// Encodes BGRA frames to H.264 (libx264, High, CABAC, B-frames) or HEVC (libx265, Main, tagged hvc1,
// track time scale 60000) and 48 kHz stereo float audio to AAC, and muxes them into MP4 (index before
// the media) or MOV (brand "qt  "), all tagged BT.709.
//
// The video is cut into segments of `keyFrameInterval` frames, each encoded by its own encoder instance
// as a closed GOP, so several threads can encode different segments at the same time: a single encoder
// instance uses only a few cores. Segments are muxed in order as they complete; their decode times are
// continuous because every instance has the same settings and so the same reorder delay.
//
// Nothing is left half-open: the destructor of an unfinished writer closes the file without a trailer
// (the caller removes it); finish() writes the trailer and reports any muxing failure.
class VideoWriter {
public:
    explicit VideoWriter(const VideoWriterSettings &settings);
    ~VideoWriter();
    VideoWriter(const VideoWriter &) = delete;
    VideoWriter &operator=(const VideoWriter &) = delete;

    const VideoWriterSettings &settings() const;
    int framesPerSegment() const;

    // One frame, width x height BGRA (premultiplied, opaque), at frameIndex / fps seconds. Frames of one
    // segment come in order and from one thread at a time; different segments may come concurrently.
    void writeVideoFrame(qint64 frameIndex, const uchar *bgra, qsizetype bytesPerLine);
    // The same for a frame already in YUV 4:2:0 of width x height, encoded as it stands.
    void writeVideoFrame(qint64 frameIndex, const YuvFrame &frame);
    // Ends the segment: flushes its encoder and muxes every segment that is now complete in order.
    void endSegment(qint64 segmentIndex);
    // Interleaved stereo float samples at 48 kHz, in order, from one thread.
    void writeAudio(const float *interleaved, qsizetype frameCount);
    // Ends the audio, checks that segments 0 to the last one written were all ended, writes the trailer.
    void finish();

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace corvelle
