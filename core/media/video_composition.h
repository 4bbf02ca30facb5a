#pragma once

#include "core/media/media_asset.h"
#include "core/media/media_time.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace corvelle {

class YuvFrame;

// What a video composition asks of the compositor over one span of time. Custom compositors derive
// their own instruction from it to carry what they need (a scene box, track roles).
class VideoCompositionInstruction {
public:
    virtual ~VideoCompositionInstruction() = default;
    virtual MediaTimeRange timeRange() const = 0;
    // The tracks whose frames every request of this span carries.
    virtual QList<int> requiredSourceTrackIDs() const = 0;
    virtual bool enablePostProcessing() const { return false; }
    // True: every frame is rendered even where no source frame changes.
    virtual bool containsTweening() const { return true; }
    // A track passed through untouched; 0 for none.
    virtual int passthroughTrackID() const { return 0; }
    // The track whose frame at composition time t is likely to be the output frame as it stands (same
    // size, nothing drawn over it); 0 for none. A hint: readers then keep that frame as decoded and
    // convert it only if the compositor asks for its picture.
    virtual int unchangedTrackID(const MediaTime &) const { return 0; }
    // Whether a track's frames are drawn at every time of the span. The reader gives each such track a
    // decoder of its own; the others share one feeder that decodes only where drawnTrackIDs() names them,
    // and keeps a track's decoder only while it is drawn.
    virtual bool drawsThroughout(int) const { return true; }
    // The tracks a request at composition time t draws, of requiredSourceTrackIDs(); a request there
    // carries frames of these only.
    virtual QList<int> drawnTrackIDs(const MediaTime &) const { return requiredSourceTrackIDs(); }
};

// The size a compositor renders at and where its output buffers come from. Output buffers are
// Format_ARGB32_Premultiplied images (byte order B, G, R, A on little-endian machines).
class RenderContext {
public:
    // Makes an output buffer of the given size; may return a null image when it has none to give.
    using PixelBufferPool = std::function<QImage(QSize)>;

    explicit RenderContext(QSize size, PixelBufferPool pool = {}, bool yuvOutput = false)
        : m_size(size)
        , m_pool(std::move(pool))
        , m_yuvOutput(yuvOutput)
    {
    }
    QSize size() const { return m_size; }
    // The reader's consumer encodes: compositors that can finish with a YuvFrame (converted on their
    // own thread, or a source frame passed through) should.
    bool yuvOutput() const { return m_yuvOutput; }
    // A new output buffer of size() from the pool (a fresh image without one); null when the size is
    // empty or the pool has none.
    QImage newPixelBuffer() const;

private:
    QSize m_size;
    PixelBufferPool m_pool;
    bool m_yuvOutput = false;
};

// One frame to compose. The compositor finishes it exactly once, from any thread; the reader waits
// for that. Finishing again is ignored.
class CompositionRequest {
public:
    enum class Outcome { pending, finished, cancelled, failed };

    CompositionRequest(MediaTime compositionTime,
        std::shared_ptr<const VideoCompositionInstruction> instruction, QHash<int, QImage> sourceFrames,
        std::shared_ptr<const RenderContext> context,
        QHash<int, std::shared_ptr<const YuvFrame>> sourceYuvFrames = {});

    MediaTime compositionTime() const { return m_time; }
    const VideoCompositionInstruction *videoCompositionInstruction() const { return m_instruction.get(); }
    QList<int> sourceTrackIDs() const;
    // The source frame of a track at this time (Format_RGB32, top row first); null when the track has
    // no picture here (a gap, or a track the instruction did not ask for). A frame the reader kept only
    // as decoded is converted here, once.
    QImage sourceFrame(int trackID) const;
    // The source frame as decoded, when the reader kept it so (see unchangedTrackID); null otherwise.
    std::shared_ptr<const YuvFrame> sourceYuvFrame(int trackID) const { return m_yuvFrames.value(trackID); }
    // The render context the request was made under; compositors normally use their own latest one.
    std::shared_ptr<const RenderContext> renderContext() const { return m_context; }

    void finish(QImage composedFrame);
    void finish(std::shared_ptr<const YuvFrame> composedFrame);
    void finishCancelled();
    void finishWithError(const MediaError &error);

    // Blocks until finished; returns the outcome.
    Outcome wait() const;
    Outcome outcome() const;
    QImage composedFrame() const;
    // The composed frame when it was finished as a YuvFrame.
    std::shared_ptr<const YuvFrame> composedYuvFrame() const;
    std::optional<MediaError> error() const;

private:
    bool settle(Outcome outcome);

    MediaTime m_time;
    std::shared_ptr<const VideoCompositionInstruction> m_instruction;
    mutable QHash<int, QImage> m_frames; // under m_mutex once converted frames are added
    std::shared_ptr<const RenderContext> m_context;
    QHash<int, std::shared_ptr<const YuvFrame>> m_yuvFrames;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_done;
    Outcome m_outcome = Outcome::pending;
    QImage m_result;
    std::shared_ptr<const YuvFrame> m_yuvResult;
    std::optional<MediaError> m_error;
};

// A custom video compositor. The reader (or the player) calls these from its own threads:
// renderContextChanged before the first request and whenever the size changes, startRequest for
// every frame in order (it must return at once and finish the request later), and
// cancelAllPendingVideoCompositionRequests when reading is cancelled.
class VideoCompositing {
public:
    virtual ~VideoCompositing() = default;
    virtual void renderContextChanged(std::shared_ptr<const RenderContext> context) = 0;
    virtual void startRequest(std::shared_ptr<CompositionRequest> request) = 0;
    virtual void cancelAllPendingVideoCompositionRequests() = 0;
};

// How the frames of a composition are made: frame rate, size, instructions and the compositor that
// renders each frame. `customCompositor` makes a new compositor instance; a reader may make several
// and spread the frames over them. Without one, the first required track's frame is passed through,
// scaled to the render size.
struct VideoComposition {
    MediaTime frameDuration = MediaTime(1, 60);
    QSize renderSize;
    QList<std::shared_ptr<const VideoCompositionInstruction>> instructions;
    std::function<std::shared_ptr<VideoCompositing>()> customCompositor;
    QString colorPrimaries = QStringLiteral("ITU_R_709_2");
    QString transferFunction = QStringLiteral("ITU_R_709_2");
    QString yCbCrMatrix = QStringLiteral("ITU_R_709_2");

    // The instruction whose range holds t; null when none does.
    std::shared_ptr<const VideoCompositionInstruction> instruction(const MediaTime &t) const;
};

} // namespace corvelle
