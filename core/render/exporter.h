#pragma once

#include "core/media/audio_mix.h"
#include "core/media/composition.h"
#include "core/media/video_composition.h"
#include "core/model/cancel_token.h"
#include "core/model/errors.h"
#include "core/model/look.h"
#include "core/render/composition_builder.h"

#include <QImage>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvelle {

// One export: the settings, the canvas aspect and the output file, with what follows from them.
struct ExportJobSpec {
    ExportSettings settings;
    CanvasAspect canvasAspect = CanvasAspect::wide;
    QString output;

    ExportJobSpec() = default;
    ExportJobSpec(ExportSettings settings, CanvasAspect canvasAspect, QString output);

    // Short side 540 for a GIF, else 720, 1080 or 2160 by the resolution.
    QSizeF renderSize() const;
    // 15 for a GIF, else the settings' rate.
    qint64 fps() const;
    // Bits per second: ((w h / 2073600) base) x rate factor x codec factor, truncated.
    qint64 videoBitrate() const;
    int audioBitrate() const;

    // Frame rates outside 1 to 240 come only from a hand-edited project.json; refused before any
    // composition is built (ExportError cannotRead).
    void checkFrameRate() const;
    // An output longer than 24 hours (or of no finite length) comes only from a bogus duration or
    // speed; refused before anything is allocated for it (ExportError cannotRead, with lengthRefusal's
    // text). So is one shorter than a millisecond (emptyVideo).
    static void checkDuration(double seconds);
    // Why a video of this length can't be made ("the video would last 2.778e+304 hours; an export can
    // last at most 24 hours"), or nothing when it can: the one limit the export and the opening of a
    // project in the window share.
    static std::optional<QString> lengthRefusal(double seconds);

    bool operator==(const ExportJobSpec &) const = default;
};

class ExportError : public Error {
public:
    enum class Kind { cannotRead, cannotWrite, cancelled };

    static ExportError cannotRead(const QString &detail);
    static ExportError cannotWrite(const QString &detail);
    static ExportError cancelled();
    // "The video would be empty." (kind cannotRead): the edits leave less than a millisecond.
    static ExportError emptyVideo();

    Kind kind() const { return m_kind; }
    const QString &detail() const { return m_detail; }

private:
    ExportError(Kind kind, QString detail, QString message);
    Kind m_kind;
    QString m_detail;
};

// What the exporter reads of a built composition: its length, and independent readers of composited
// frames and of mixed audio. Several frame readers may run at once (one per encoding worker), each
// from its own first frame; this is what lets frames render in parallel on several compositors.
struct ExportSource {
    // Pulls composited frames in order over [first, end) frames. next() fills the frame of the given
    // index (always the one after the last) and returns false past the end of the composition; it
    // throws Error when a frame cannot be rendered.
    class FrameReader {
    public:
        virtual ~FrameReader() = default;
        virtual bool next(qint64 frameIndex, QImage &frame) = 0;
        // The same for the movie encoder: a reader that has the frame in YUV 4:2:0 fills `yuv` (and
        // leaves `frame` alone) instead.
        virtual bool nextEncodable(qint64 frameIndex, QImage &frame, std::shared_ptr<const YuvFrame> &yuv)
        {
            yuv = nullptr;
            return next(frameIndex, frame);
        }
    };
    // Pulls 48 kHz interleaved stereo float samples in order; an empty chunk means the end.
    class AudioReader {
    public:
        virtual ~AudioReader() = default;
        virtual std::vector<float> next() = 0;
    };

    double durationSeconds = 0;
    // The video tracks a frame decodes at most at once (the screen, a camera, the one overlay lane
    // shown), for the memory estimate of the segment workers.
    int decodedVideoTracks = 1;
    std::function<std::unique_ptr<FrameReader>(qint64 firstFrame, qint64 endFrame, const CancelToken &cancel)> openFrames;
    // Absent when the composition has no audio track.
    std::function<std::unique_ptr<AudioReader>(const CancelToken &cancel)> openAudio;

    // Reads a composition through the media layer: every frame reader is a composition reader over
    // its own time range with its own compositor instances, the audio one more reader of the mix.
    // `yuvFrames`: the frames go to the movie encoder, so the compositors hand them over in YUV.
    static ExportSource fromComposition(std::shared_ptr<const Composition> composition,
                                        VideoComposition videoComposition, std::optional<AudioMix> audioMix,
                                        int compositorsPerReader = 2, bool yuvFrames = false);
};

// Writes a composition to an MP4, MOV or GIF file.
//
// The file is written to a hidden temporary file beside the output and renamed over it only when it is
// complete, so a failed or cancelled export leaves whatever was at the output path before. An output
// that exists and is not a regular file (a device, a FIFO) is refused; temporaries that an export
// killed earlier left in the folder are removed first. Progress is
// the share of the contiguous run of finished frames: it never goes down, stays at or below 0.999, and
// ends with exactly one 1.0 on success. cancel() may come from any thread at any time, also before
// the export starts.
class Exporter {
public:
    using Progress = std::function<void(double)>;

    Exporter();
    // Shares the caller's cancel token (a signal watcher's, say): cancelling it cancels the export.
    explicit Exporter(CancelToken cancel);
    void cancel();
    bool isCancelled() const;

    // Exports a built composition (built with the job's render size and frame rate) with its video
    // composition at high quality and its audio mix.
    void exportComposition(const BuiltComposition &built, const ExportJobSpec &spec, const Progress &progress);
    void exportSource(const ExportSource &source, const ExportJobSpec &spec, const Progress &progress);

    // Encoding workers (segments encoded and frames rendered at the same time); 0 picks from the cores
    // and the free memory.
    void setWorkerCount(int workers) { m_workers = workers; }
    // The segment workers of a movie export of width x height: from the cores, and no more than
    // half of `availableBytes` of memory holds (0: unknown, not limiting).
    static int segmentWorkers(int cores, qint64 availableBytes, int width, int height, int decodedVideoTracks = 1);

private:
    void exportMovie(const ExportSource &source, const ExportJobSpec &spec, const QString &temporary,
                     const Progress &progress);
    void exportGif(const ExportSource &source, const ExportJobSpec &spec, const QString &temporary,
                   const Progress &progress);

    CancelToken m_cancel;
    int m_workers = 0;
};

} // namespace corvelle
