/*
 * Carries one frame's composition from the thread that asks for it to the one that renders it, and
 * looks up the instruction for a time. A request starts out pending; the first finishing call
 * stores its result and outcome under the mutex, then wakes the waiters, and later finishing calls
 * change nothing. Source pictures kept as decoded frames are converted on demand and cached under
 * that same mutex.
 */
#include "core/media/video_composition.h"

#include "core/media/yuv_frame.h"

namespace corvelle {

QImage RenderContext::newPixelBuffer() const
{
    if (m_size.isEmpty())
        return {};
    if (m_pool)
        return m_pool(m_size);
    return QImage(m_size, QImage::Format_ARGB32_Premultiplied);
}

CompositionRequest::CompositionRequest(MediaTime compositionTime,
    std::shared_ptr<const VideoCompositionInstruction> instruction, QHash<int, QImage> sourceFrames,
    std::shared_ptr<const RenderContext> context, QHash<int, std::shared_ptr<const YuvFrame>> sourceYuvFrames)
    : m_time(compositionTime)
    , m_instruction(std::move(instruction))
    , m_frames(std::move(sourceFrames))
    , m_context(std::move(context))
    , m_yuvFrames(std::move(sourceYuvFrames))
{
}

QList<int> CompositionRequest::sourceTrackIDs() const
{
    QList<int> ids;
    {
        std::lock_guard lock(m_mutex);
        ids = m_frames.keys();
    }
    // Read without the lock because m_yuvFrames does not change after construction. A converted
    // track is in both maps, hence the check for duplicates.
    for (auto it = m_yuvFrames.cbegin(); it != m_yuvFrames.cend(); ++it) {
        if (!ids.contains(it.key()))
            ids.append(it.key());
    }
    return ids;
}

QImage CompositionRequest::sourceFrame(int trackID) const
{
    {
        std::lock_guard lock(m_mutex);
        if (const auto it = m_frames.constFind(trackID); it != m_frames.cend())
            return *it;
    }
    const std::shared_ptr<const YuvFrame> yuv = m_yuvFrames.value(trackID);
    if (!yuv)
        return {};
    // Converts with the mutex released, so slow work does not hold up finishing or waiting
    // threads. Two callers asking at once may both convert; the later picture then replaces the
    // earlier in the cache.
    QImage image = yuv->toImage();
    std::lock_guard lock(m_mutex);
    return *m_frames.insert(trackID, std::move(image));
}

// The caller must hold m_mutex, so that testing and setting the outcome is one step and the result
// is stored before a waiter can see the outcome.
bool CompositionRequest::settle(Outcome outcome)
{
    if (m_outcome != Outcome::pending)
        return false;
    m_outcome = outcome;
    return true;
}

void CompositionRequest::finish(QImage composedFrame)
{
    {
        std::lock_guard lock(m_mutex);
        if (!settle(Outcome::finished))
            return;
        m_result = std::move(composedFrame);
    }
    // Notified after the lock is released, so a woken waiter can take the mutex straight away.
    m_done.notify_all();
}

void CompositionRequest::finish(std::shared_ptr<const YuvFrame> composedFrame)
{
    {
        std::lock_guard lock(m_mutex);
        if (!settle(Outcome::finished))
            return;
        m_yuvResult = std::move(composedFrame);
    }
    m_done.notify_all();
}

void CompositionRequest::finishCancelled()
{
    {
        std::lock_guard lock(m_mutex);
        if (!settle(Outcome::cancelled))
            return;
    }
    m_done.notify_all();
}

void CompositionRequest::finishWithError(const MediaError &error)
{
    {
        std::lock_guard lock(m_mutex);
        if (!settle(Outcome::failed))
            return;
        m_error = error;
    }
    m_done.notify_all();
}

CompositionRequest::Outcome CompositionRequest::wait() const
{
    std::unique_lock lock(m_mutex);
    // The predicate covers a request that finished before the wait began, as well as spurious
    // wakeups.
    m_done.wait(lock, [this] { return m_outcome != Outcome::pending; });
    return m_outcome;
}

CompositionRequest::Outcome CompositionRequest::outcome() const
{
    std::lock_guard lock(m_mutex);
    return m_outcome;
}

QImage CompositionRequest::composedFrame() const
{
    std::lock_guard lock(m_mutex);
    return m_result;
}

std::shared_ptr<const YuvFrame> CompositionRequest::composedYuvFrame() const
{
    std::lock_guard lock(m_mutex);
    return m_yuvResult;
}

std::optional<MediaError> CompositionRequest::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

std::shared_ptr<const VideoCompositionInstruction> VideoComposition::instruction(const MediaTime &t) const
{
    // The first match in list order wins where ranges overlap. Ranges are half open, so a time on
    // the border of two adjoining ones belongs to the later.
    for (const auto &instruction : instructions) {
        if (instruction && instruction->timeRange().contains(t))
            return instruction;
    }
    return nullptr;
}

} // namespace corvelle
