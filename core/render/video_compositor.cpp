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
    OverlayTrackIDs overlayTrackIDs)
    : m_timeRange(timeRange)
    , m_box(std::move(box))
    , m_screenTrackID(screenTrackID)
    , m_cameraTrackID(cameraTrackID)
    , m_highQuality(highQuality)
    , m_overlayTrackIDs(std::move(overlayTrackIDs))
{
    m_required.append(m_screenTrackID);
    if (m_cameraTrackID)
        m_required.append(*m_cameraTrackID);
    for (const auto &entry : m_overlayTrackIDs)
        m_required.append(entry.second);
}

SerialQueue::SerialQueue(const char *label)
    : m_thread([this] { run(); })
{
    (void)label; // the label names the queue in debuggers only; std::thread has no portable name
}

SerialQueue::~SerialQueue()
{
    {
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
    m_queue.sync([this] { m_cancelled = true; });
    m_queue.async([this] { m_cancelled = false; });
}

QSizeF CorvelleCompositor::letterboxSize(QSizeF size, double width, double height)
{
    const double w = size.width();
    const double h = size.height();
    if (!(w > 0))
        return size;
    const double a = h >= 1 ? w / h : w;
    const double r = width / std::max(height, 1.0);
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
    QImage buffer = m_renderContext ? m_renderContext->newPixelBuffer() : QImage();
    if (!instruction || !m_renderContext || buffer.isNull()) {
        request->finishWithError(
            MediaError(QStringLiteral("No render context"), QStringLiteral("Corvelle"), 1));
        return;
    }
    // One read of the box per frame: the whole frame is drawn with this scene.
    const std::shared_ptr<const RenderScene> scene
        = instruction->box() ? instruction->box()->scene() : nullptr;
    if (!scene) {
        buffer.fill(Qt::black);
        request->finish(std::move(buffer));
        return;
    }
    const double t = scene->timeline.sourceTime(request->compositionTime().seconds());
    const double aspectWidth = scene->screenSize.width();
    const double aspectHeight = scene->screenSize.height();

    const QImage screen
        = letterbox(request->sourceFrame(instruction->screenTrackID()), aspectWidth, aspectHeight);
    QImage camera;
    if (instruction->cameraTrackID())
        camera = request->sourceFrame(*instruction->cameraTrackID());
    QImage overlay;
    if (const std::optional<OverlayPlacement> placement = scene->overlayPlacement(t);
        placement && !instruction->overlayTrackIDs().isEmpty()) {
        if (const std::optional<int32_t> track
            = overlayTrackID(instruction->overlayTrackIDs(), placement->laneID))
            overlay = letterbox(request->sourceFrame(*track), aspectWidth, aspectHeight);
    }
    Compositor::renderInto(buffer, *scene, screen, camera, t, instruction->highQuality(), overlay);
    request->finish(std::move(buffer));
}

} // namespace corvelle
