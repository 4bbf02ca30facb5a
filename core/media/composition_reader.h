#pragma once

#include "core/media/audio_mix.h"
#include "core/media/composition.h"
#include "core/media/media_time.h"
#include "core/media/video_composition.h"
#include "core/model/cancel_token.h"

#include <QImage>

#include <memory>
#include <optional>
#include <vector>

namespace corvelle {

class YuvFrame;

struct VideoSample {
    QImage image; // Format_ARGB32_Premultiplied at the render size; null when `yuv` holds the frame
    MediaTime presentationTime;
    std::shared_ptr<const YuvFrame> yuv; // with Options::yuvFrames, from compositors that give one
};

struct AudioSample {
    static constexpr int sampleRate = 48000;
    static constexpr int channels = 2;
    std::vector<float> samples; // interleaved stereo, frames() * 2 values
    MediaTime presentationTime; // at time scale 48000
    int64_t frames() const { return int64_t(samples.size()) / channels; }
};

// Reads a composition in order: composited video frames through its video composition, and its audio
// mixed to 48 kHz stereo through the audio mix. Like a media framework's asset reader: configure,
// startReading(), then pull each output until it returns nothing.
//
// Video: frame n is at n x frameDuration for every n with that time before the end. Each track has
// its own decoder on its own worker (FFmpeg frame threads inside), which only seeks when the source
// time jumps; frames are composed by several compositor instances made from the video composition,
// with a bounded number of frames in flight, and are handed out in order.
// Audio: every segment's audio is decoded at 48 kHz stereo, stretched with its pitch kept when its
// target length differs from its source length (chained atempo), trimmed or padded to its exact
// target length in samples, scaled by the track's volume automation and summed; gaps are silence.
//
// The video and the audio output may be pulled from two different threads at once. cancelReading()
// may be called from any thread: pending and later pulls then return nothing, and every compositor
// instance is told to cancel its pending requests.
class CompositionReader {
public:
    enum class Status { unknown, reading, completed, failed, cancelled };

    struct Options {
        bool readVideo = true;
        bool readAudio = true;
        // Compositor instances for the frames (0: a choice by core count).
        int compositorInstances = 0;
        // Frames composed ahead of the consumer (0: one per compositor instance and two more).
        int framesInFlight = 0;
        // Audio frames per pulled sample.
        int audioChunkFrames = 1024;
        // For an encoder: compositors may hand out YuvFrames (VideoSample::yuv) instead of images.
        bool yuvFrames = false;
        // Decoder threads of each video track (0: a few, enough for any compositor).
        int decoderThreads = 0;
        // The owner's cancel: when it fires, reading ends as after cancelReading() (status cancelled),
        // and a decoder stops between two packets instead of first reaching its next frame.
        CancelToken cancel;
    };

    CompositionReader(std::shared_ptr<const Composition> composition,
        std::optional<VideoComposition> videoComposition, std::optional<AudioMix> audioMix, Options options);
    CompositionReader(std::shared_ptr<const Composition> composition,
        std::optional<VideoComposition> videoComposition, std::optional<AudioMix> audioMix);
    ~CompositionReader();
    CompositionReader(const CompositionReader &) = delete;
    CompositionReader &operator=(const CompositionReader &) = delete;

    // Reads only this part of the composition (times stay composition times). Before startReading.
    void setTimeRange(const MediaTimeRange &range);

    // Starts the workers. Throws MediaError when reading cannot start (a video output without a
    // video composition with a render size, say).
    void startReading();
    // The next composed frame; nothing at the end, after cancelReading() or a failure (see status()).
    std::optional<VideoSample> copyNextVideoSample();
    // The next block of mixed audio; nothing at the end, after cancelReading() or a failure.
    std::optional<AudioSample> copyNextAudioSample();
    void cancelReading();

    Status status() const;
    // The failure's text when status() is failed.
    std::optional<MediaError> error() const;

    bool hasVideo() const;
    bool hasAudio() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The exact composited frame at a time, for thumbnails and still snapshots. Each call seeks and
// decodes what it needs (decoders and the one compositor instance are kept between calls); frames past
// the end of the composition are an error. One thread at a time.
class ImageGenerator {
public:
    ImageGenerator(
        std::shared_ptr<const Composition> composition, std::optional<VideoComposition> videoComposition);
    // A generator over a file's first video track, frames at their natural size.
    explicit ImageGenerator(std::shared_ptr<const Asset> asset);
    // The asset form's choices for quick stills: how far before and after the asked time the frame
    // may lie (VideoFrameSource::frameNear; both zero, the default, give the exact frame), and the
    // largest picture, the frame scaled down to fit it (aspect kept) in the conversion.
    struct AssetOptions {
        MediaTime toleranceBefore = MediaTime::zero();
        MediaTime toleranceAfter = MediaTime::zero();
        QSize largestPicture;
    };
    ImageGenerator(std::shared_ptr<const Asset> asset, AssetOptions options);
    ~ImageGenerator();
    ImageGenerator(const ImageGenerator &) = delete;
    ImageGenerator &operator=(const ImageGenerator &) = delete;

    // The frame shown at time t (the one whose frame span holds t). Throws MediaError when t is
    // negative or not before the end, or when decoding or compositing fails.
    QImage copyImage(const MediaTime &t);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace corvelle
