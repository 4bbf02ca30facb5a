#pragma once

#include "core/media/video_composition.h"
#include "core/media/yuv_frame.h"
#include "core/render/scene_box.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QUuid>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace corvelle {

// The composition video track of each overlay lane, in the order of the project's lanes.
using OverlayTrackIDs = QList<std::pair<QUuid, int32_t>>;
std::optional<int32_t> overlayTrackID(const OverlayTrackIDs &ids, const QUuid &laneID);

// The one instruction of a built composition: which tracks hold the screen, the camera and the overlay
// lanes, and the scene box the compositor draws from. Immutable.
class RenderInstruction : public VideoCompositionInstruction {
public:
    // `renderSize` (when known) lets unchangedTrackID answer.
    RenderInstruction(MediaTimeRange timeRange, std::shared_ptr<SceneBox> box, int32_t screenTrackID,
        std::optional<int32_t> cameraTrackID, bool highQuality, OverlayTrackIDs overlayTrackIDs,
        QSize renderSize = {});

    MediaTimeRange timeRange() const override { return m_timeRange; }
    // The screen track, the camera track when there is one, then the overlay tracks in lane order.
    QList<int> requiredSourceTrackIDs() const override { return m_required; }
    bool enablePostProcessing() const override { return false; }
    bool containsTweening() const override { return true; }
    int passthroughTrackID() const override { return 0; }
    // The screen track where the scene shows the first recording's picture as it stands.
    int unchangedTrackID(const MediaTime &t) const override;
    // The screen and camera are drawn throughout; of the overlay lanes only the one shown at t, the
    // topmost whose item plays there.
    bool drawsThroughout(int trackID) const override { return !m_laneOfTrack.contains(trackID); }
    QList<int> drawnTrackIDs(const MediaTime &t) const override;

    const std::shared_ptr<SceneBox> &box() const { return m_box; }
    int32_t screenTrackID() const { return m_screenTrackID; }
    std::optional<int32_t> cameraTrackID() const { return m_cameraTrackID; }
    bool highQuality() const { return m_highQuality; }
    const OverlayTrackIDs &overlayTrackIDs() const { return m_overlayTrackIDs; }

private:
    MediaTimeRange m_timeRange;
    std::shared_ptr<SceneBox> m_box;
    int32_t m_screenTrackID;
    std::optional<int32_t> m_cameraTrackID;
    bool m_highQuality;
    OverlayTrackIDs m_overlayTrackIDs;
    QList<int> m_required;
    QSize m_renderSize;
    QHash<int, QUuid> m_laneOfTrack;
};

// A small serial work queue on its own thread ("corvelle.compositor"): what runs on it runs one at a
// time, in order. sync() waits for the work to have run.
class SerialQueue {
public:
    explicit SerialQueue(const char *label);
    ~SerialQueue();
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    void async(std::function<void()> work);
    void sync(const std::function<void()> &work);

private:
    void run();
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_work;
    bool m_stopping = false;
    std::thread m_thread;
};

// Renders every frame of a built composition: takes the current scene from the instruction's box,
// maps the frame's composition time to source time, letterboxes the screen and overlay frames to the
// first recording's aspect and draws the frame with the frame renderer into a new output buffer.
// For an encoding reader (RenderContext::yuvOutput) it finishes with a YuvFrame: the decoded screen
// frame itself where the scene shows it unchanged, else the drawn frame converted on its own thread.
// Each instance renders on its own serial queue; several instances (the preview, each export, several
// for one reader) render at once and share only the immutable scenes and the renderer's locked caches.
class CorvelleCompositor : public VideoCompositing, public std::enable_shared_from_this<CorvelleCompositor> {
public:
    CorvelleCompositor();
    ~CorvelleCompositor() override;

    // Synchronously on the queue.
    void renderContextChanged(std::shared_ptr<const RenderContext> context) override;
    // Schedules the render on the queue and returns at once.
    void startRequest(std::shared_ptr<CompositionRequest> request) override;
    // Requests already queued render normally; those that reach the queue before the reset that
    // follows are finished as cancelled.
    void cancelAllPendingVideoCompositionRequests() override;

    // Pads a frame with black to the aspect of width x height; within 1 % it is left alone. The
    // picture is centred; the result's size is the padded extent.
    static QImage letterbox(const QImage &image, double width, double height);
    // The padded extent of an image of `size` (the rect the letterbox draws into, origin at the
    // padded image's corner), for tests and callers that only need the geometry.
    static QSizeF letterboxSize(QSizeF size, double width, double height);

private:
    void render(const std::shared_ptr<CompositionRequest> &request);

    std::shared_ptr<const RenderContext> m_renderContext; // only touched on m_queue
    bool m_cancelled = false; // only touched on m_queue
    YuvConverter m_converter; // only touched on m_queue
    // Last, so it is destroyed first: its thread finishes the queued renders while the rest lives.
    SerialQueue m_queue;
};

} // namespace corvelle
