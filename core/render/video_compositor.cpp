/*
 * Turns a composition's source tracks into finished frames. A request queued by startRequest
 * reaches render() on the SerialQueue thread, which reads the scene once from the
 * RenderInstruction's box, maps composition time to source time, and either hands back the decoded
 * screen frame or letterboxes the sources and draws them into a new buffer. The render context and
 * cancel flag are touched only on that queue, so they need no lock. renderContextChanged must come
 * first: without a context a request ends in an error.
 */
#include "core/render/video_compositor.h"

#include "core/render/frame_renderer.h"
#include "core/render/render_scene.h"

#include <QPainter>

#include <cmath>
#include <future>

namespace corvelle {

std::optional<int32_t> overlayTrackID(const OverlayTrackIDs &ids, const QUuid &laneID)
{
    for (const auto &[lane, track] : ids) {
        if (lane == laneID)
            return track;
    }
    return std::nullopt;
}

RenderInstruction::RenderInstruction(MediaTimeRange timeRange, std::shared_ptr<SceneBox> box,
    int32_t screenTrackID, std::optional<int32_t> cameraTrackID, bool highQuality,
    OverlayTrackIDs overlayTrackIDs, QSize renderSize)
    : m_timeRange(timeRange)
    , m_box(std::move(box))
    , m_screenTrackID(screenTrackID)
    , m_cameraTrackID(cameraTrackID)
    , m_highQuality(highQuality)
    , m_overlayTrackIDs(std::move(overlayTrackIDs))
    , m_renderSize(renderSize)
{
    m_required.append(m_screenTrackID);
    if (m_cameraTrackID)
        m_required.append(*m_cameraTrackID);
    for (const auto &entry : m_overlayTrackIDs) {
        m_required.append(entry.second);
        // Only overlay tracks are entered here, so drawsThroughout() answers false for them and
        // true for the screen and camera.
        m_laneOfTrack.insert(entry.second, entry.first);
    }
}

namespace {

bool showsOverlay(const RenderScene &scene, double sourceTime, const OverlayTrackIDs &ids)
{
    if (ids.isEmpty())
        return false;
    const std::optional<OverlayPlacement> placement = scene.overlayPlacement(sourceTime);
    return placement && overlayTrackID(ids, placement->laneID);
}

} // namespace

// Returns 0 for "no such track", also when the scene or render size is missing. The camera counts
// as present whenever the instruction has its track, whereas render() checks that a camera frame
// actually arrived.
int RenderInstruction::unchangedTrackID(const MediaTime &t) const
{
    const std::shared_ptr<const RenderScene> scene = m_box ? m_box->scene() : nullptr;
    if (!scene || m_renderSize.isEmpty())
        return 0;
    const double sourceTime = scene->timeline.sourceTime(t.seconds());
    const QSize screen(int(std::lround(scene->screenSize.width())), int(std::lround(scene->screenSize.height())));
    if (showsOverlay(*scene, sourceTime, m_overlayTrackIDs)
        || !Compositor::showsScreenUnchanged(*scene, m_renderSize, screen, sourceTime, m_cameraTrackID.has_value()))
        return 0;
    return m_screenTrackID;
}

QList<int> RenderInstruction::drawnTrackIDs(const MediaTime &t) const
{
    QList<int> ids { m_screenTrackID };
    if (m_cameraTrackID)
        ids.append(*m_cameraTrackID);
    const std::shared_ptr<const RenderScene> scene = m_box ? m_box->scene() : nullptr;
    if (!scene || m_overlayTrackIDs.isEmpty())
        return ids;
    if (const std::optional<OverlayPlacement> placement
        = scene->overlayPlacement(scene->timeline.sourceTime(t.seconds()))) {
        if (const std::optional<int32_t> track = overlayTrackID(m_overlayTrackIDs, placement->laneID))
            ids.append(*track);
    }
    return ids;
}

// The thread starts inside this initialiser. m_thread is declared last in the class, so the mutex,
// condition variable, deque and stop flag already exist when run() first uses them.
SerialQueue::SerialQueue(const char *label)
    : m_thread([this] { run(); })
{
    (void)label; // the label names the queue in debuggers only; std::thread has no portable name
}

SerialQueue::~SerialQueue()
{
    {
        // Set under the mutex so the worker cannot test its wait condition, miss the change and
        // then sleep through the notification, which would leave join() waiting for ever.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void SerialQueue::async(std::function<void()> work)
{
    {
        std::lock_guard lock(m_mutex);
        m_work.push_back(std::move(work));
    }
    m_wake.notify_one();
}

void SerialQueue::sync(const std::function<void()> &work)
{
    // Work requested from the queue's own thread runs in place: queued, it would sit behind the
    // very call that waits for it and never start.
    if (std::this_thread::get_id() == m_thread.get_id()) {
        work();
        return;
    }
    std::promise<void> done;
    async([&] {
        work();
        done.set_value();
    });
    done.get_future().wait();
}

void SerialQueue::run()
{
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_work.empty(); });
            // Stopping still runs what was queued: every request handed over gets its answer.
            if (m_work.empty())
                return;
            work = std::move(m_work.front());
            m_work.pop_front();
        }
        // Runs with the mutex released, so other threads can queue work meanwhile and the work
        // itself may call async() without deadlocking.
        work();
    }
}

CorvelleCompositor::CorvelleCompositor()
    : m_queue("corvelle.compositor")
{
}

CorvelleCompositor::~CorvelleCompositor() = default;

void CorvelleCompositor::renderContextChanged(std::shared_ptr<const RenderContext> context)
{
    m_queue.sync([&] { m_renderContext = std::move(context); });
}

void CorvelleCompositor::startRequest(std::shared_ptr<CompositionRequest> request)
{
    m_queue.async([this, request = std::move(request)] { render(request); });
}

void CorvelleCompositor::cancelAllPendingVideoCompositionRequests()
{
    // sync() returns once everything queued earlier has run, so those renders complete before the
    // flag goes up. Requests that another thread queues between these two entries meet it set.
    m_queue.sync([this] { m_cancelled = true; });
    m_queue.async([this] { m_cancelled = false; });
}

// Extends one side and keeps the other. For a 1000 x 1000 image and a 1920 x 1080 aspect, a is 1
// and r about 1.778, so the width grows to about 1777.8. A 1920 x 800 image has a = 2.4, so its
// height grows to 1080.
QSizeF CorvelleCompositor::letterboxSize(QSizeF size, double width, double height)
{
    const double w = size.width();
    const double h = size.height();
    if (!(w > 0))
        return size;
    const double a = h >= 1 ? w / h : w;
    const double r = width / std::max(height, 1.0);
    // A 1920 x 1088 frame against 1920 x 1080 is off by about 0.7 %, so it gains no thin black
    // bars.
    if (std::abs(a / r - 1) <= 0.01)
        return size;
    if (a > r)
        return QSizeF(w, w / r);
    return QSizeF(r * h, h);
}

QImage CorvelleCompositor::letterbox(const QImage &image, double width, double height)
{
    if (image.isNull())
        return image;
    const QSizeF padded = letterboxSize(QSizeF(image.size()), width, height);
    if (padded == QSizeF(image.size()))
        return image;
    // Rounds to whole pixels, at least one each way: 1777.8 x 1000 becomes 1778 x 1000, and a
    // picture 1000 wide is then drawn 389 pixels from the left.
    const QSize size(
        std::max(1, int(std::lround(padded.width()))), std::max(1, int(std::lround(padded.height()))));
    QImage out(size, QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter painter(&out);
    painter.drawImage(
        QPointF((size.width() - image.width()) / 2.0, (size.height() - image.height()) / 2.0), image);
    return out;
}

void CorvelleCompositor::render(const std::shared_ptr<CompositionRequest> &request)
{
    if (m_cancelled) {
        request->finishCancelled();
        return;
    }
    const auto *instruction = dynamic_cast<const RenderInstruction *>(request->videoCompositionInstruction());
    if (!instruction || !m_renderContext || m_renderContext->size().isEmpty()) {
        request->finishWithError(
            MediaError(QStringLiteral("No render context"), QStringLiteral("Corvelle"), 1));
        return;
    }
    const bool yuv = m_renderContext->yuvOutput();
    // One read of the box per frame: the whole frame is drawn with this scene.
    const std::shared_ptr<const RenderScene> scene
        = instruction->box() ? instruction->box()->scene() : nullptr;
    const double t = scene ? scene->timeline.sourceTime(request->compositionTime().seconds()) : 0;
    const double aspectWidth = scene ? scene->screenSize.width() : 0;
    const double aspectHeight = scene ? scene->screenSize.height() : 0;
    if (yuv && scene) {
        // Nothing to draw: the decoded screen frame is the output.
        const std::shared_ptr<const YuvFrame> screen = request->sourceYuvFrame(instruction->screenTrackID());
        // The decoded frame goes out without scaling or padding, so its size must equal the
        // output's, its aspect must need no letterbox and no overlay may show. The camera frame is
        // fetched only once those tests have passed.
        if (screen && screen->size() == m_renderContext->size()
            && letterboxSize(QSizeF(screen->size()), aspectWidth, aspectHeight) == QSizeF(screen->size())
            && !showsOverlay(*scene, t, instruction->overlayTrackIDs())
            && Compositor::showsScreenUnchanged(*scene, m_renderContext->size(), screen->size(), t,
                instruction->cameraTrackID() && !request->sourceFrame(*instruction->cameraTrackID()).isNull())) {
            request->finish(screen);
            return;
        }
    }
    QImage buffer = m_renderContext->newPixelBuffer();
    if (buffer.isNull()) {
        request->finishWithError(
            MediaError(QStringLiteral("No render context"), QStringLiteral("Corvelle"), 1));
        return;
    }
    // The black frame and the drawn one both leave through here, so an encoding reader gets a
    // YuvFrame either way. A failed conversion ends the request with an error instead of leaving
    // it unanswered.
    const auto finish = [&](QImage frame) {
        if (!yuv) {
            request->finish(std::move(frame));
            return;
        }
        if (std::shared_ptr<const YuvFrame> converted = m_converter.convert(frame))
            request->finish(std::move(converted));
        else
            request->finishWithError(MediaError(
                QStringLiteral("Couldn't convert the frame at %1 s").arg(request->compositionTime().seconds()),
                QStringLiteral("Corvelle"), 2));
    };
    if (!scene) {
        buffer.fill(Qt::black);
        finish(std::move(buffer));
        return;
    }

    const QImage screen
        = letterbox(request->sourceFrame(instruction->screenTrackID()), aspectWidth, aspectHeight);
    QImage camera;
    if (instruction->cameraTrackID())
        camera = request->sourceFrame(*instruction->cameraTrackID());
    QImage overlay;
    // The overlay stays a null image when no item plays at t or its lane has no track.
    if (const std::optional<OverlayPlacement> placement = scene->overlayPlacement(t);
        placement && !instruction->overlayTrackIDs().isEmpty()) {
        if (const std::optional<int32_t> track
            = overlayTrackID(instruction->overlayTrackIDs(), placement->laneID))
            overlay = letterbox(request->sourceFrame(*track), aspectWidth, aspectHeight);
    }
    Compositor::renderInto(buffer, *scene, screen, camera, t, instruction->highQuality(), overlay);
    finish(std::move(buffer));
}

} // namespace corvelle
