/*
 * Turns a composition into a stream of composed pictures and mixed audio blocks, or into single
 * pictures on request. For video, feeder threads decode one entry per frame into bounded queues,
 * and a dispatcher thread takes one entry from each queue, builds a request, queues it for the
 * consumer and hands it to a compositor. copyNextVideoSample() takes the requests in that order
 * and waits for each one. Audio has no thread here: it is mixed inside copyNextAudioSample().
 * Stopping, from a failure, a cancel or the owner's token, works by closing the queues, which
 * wakes whoever waits on them. ImageGenerator does the same decoding and composing in the caller's
 * thread, one picture at a time.
 */
#include "core/media/composition_reader.h"

#include "core/media/audio_track_renderer.h"
#include "core/media/video_frame_source.h"
#include "core/media/yuv_frame.h"

#include <QPainter>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace corvelle {

namespace {

// A blocking queue of bounded size; close() wakes everyone and makes push fail and pop drain.
template <typename T> class BoundedQueue {
public:
    // The capacity is at least 1, because with 0 a push would wait until the queue is closed.
    explicit BoundedQueue(size_t capacity)
        : m_capacity(std::max<size_t>(1, capacity))
    {
    }

    // Waits while the queue is full, which is what holds a fast producer back. False means the
    // queue was closed and the value is dropped, so the producer should stop.
    bool push(T value)
    {
        std::unique_lock lock(m_mutex);
        m_notFull.wait(lock, [this] { return m_closed || m_items.size() < m_capacity; });
        if (m_closed)
            return false;
        m_items.push_back(std::move(value));
        m_notEmpty.notify_one();
        return true;
    }

    // Nothing once the queue is closed and empty.
    std::optional<T> pop()
    {
        std::unique_lock lock(m_mutex);
        m_notEmpty.wait(lock, [this] { return m_closed || !m_items.empty(); });
        // Woken with nothing to take, so the queue is closed. Items left at a close without
        // `discard` are still handed out first.
        if (m_items.empty())
            return std::nullopt;
        T value = std::move(m_items.front());
        m_items.pop_front();
        m_notFull.notify_one();
        return value;
    }

    // Ends the queue: pops still drain what is there unless `discard`.
    void close(bool discard = false)
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        if (discard)
            m_items.clear();
        // Both conditions are signalled to everyone, since producers and consumers may be waiting
        // at the same time and none of them would be woken again.
        m_notEmpty.notify_all();
        m_notFull.notify_all();
    }

private:
    size_t m_capacity;
    std::mutex m_mutex;
    std::condition_variable m_notEmpty;
    std::condition_variable m_notFull;
    std::deque<T> m_items;
    bool m_closed = false;
};

// Without a custom compositor: the first track's picture scaled to the render size.
class PassthroughCompositor : public VideoCompositing {
public:
    void renderContextChanged(std::shared_ptr<const RenderContext> context) override
    {
        std::lock_guard lock(m_mutex);
        m_context = std::move(context);
    }

    // Composes in the calling thread and finishes the request before returning. The context is
    // copied under the lock and used outside it, so a change of context does not wait for the
    // drawing.
    void startRequest(std::shared_ptr<CompositionRequest> request) override
    {
        std::shared_ptr<const RenderContext> context;
        {
            std::lock_guard lock(m_mutex);
            context = m_context;
        }
        QImage out = context ? context->newPixelBuffer() : QImage();
        if (out.isNull()) {
            request->finishWithError(
                MediaError(QStringLiteral("No render context"), QStringLiteral("Corvelle"), 1));
            return;
        }
        out.fill(Qt::black);
        QList<int> ids = request->videoCompositionInstruction()
            ? request->videoCompositionInstruction()->requiredSourceTrackIDs()
            : request->sourceTrackIDs();
        // Sorting makes the lowest identifier that has a picture win; tracks in a gap at this time
        // are passed over. With no picture at all the output stays black.
        std::sort(ids.begin(), ids.end());
        for (int id : ids) {
            const QImage frame = request->sourceFrame(id);
            if (frame.isNull())
                continue;
            QPainter painter(&out);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // The picture is stretched to the whole output, so its proportions change when they
            // differ from the render size.
            painter.drawImage(QRect(QPoint(0, 0), out.size()), frame);
            break;
        }
        request->finish(out);
    }

    // Nothing can be pending here, as startRequest() finishes each request before it returns.
    void cancelAllPendingVideoCompositionRequests() override { }

private:
    std::mutex m_mutex;
    std::shared_ptr<const RenderContext> m_context;
};

struct SourceKey {
    QString path;
    int stream = -1;
    // Orders by path, then by stream, so two streams of one file get separate decoders in the map.
    bool operator<(const SourceKey &other) const
    {
        return path != other.path ? path < other.path : stream < other.stream;
    }
};

// With neither member set, the track has no picture at that time.
struct SourcePicture {
    QImage image;
    std::shared_ptr<const YuvFrame> yuv; // instead of the image
};

// The decoders of one composition track, one per source file it plays.
class TrackFrames {
public:
    // The track is kept by reference and must outlive this object; the users here hold the
    // composition through a shared_ptr.
    TrackFrames(const CompositionTrack &track, VideoFrameSource::Options options)
        : m_track(track)
        , m_options(options)
    {
    }

    // The picture of the track at composition time t; null in a gap or past the end. With `asDecoded`
    // a frame the encoders take as it stands is kept unconverted.
    SourcePicture frameAt(const MediaTime &t, bool asDecoded)
    {
        const CompositionSegment *segment = m_track.segment(t);
        if (!segment || segment->isEmpty())
            return {};
        const SourceKey key { segment->source->path, segment->source->streamIndex };
        auto it = m_sources.find(key);
        if (it == m_sources.end()) {
            // A track rarely switches between more than a few files; keep the decoders bounded.
            if (m_sources.size() >= 4)
                m_sources.clear();
            it = m_sources.emplace(key, std::make_unique<VideoFrameSource>(key.path, key.stream, m_options))
                     .first;
        }
        // From here on the time is in the source's own terms, with the segment's speed already
        // applied.
        const MediaTime sourceTime = segment->sourceTime(t);
        if (asDecoded) {
            // No frame here means it cannot be passed on as decoded, so the converted picture
            // below is used instead.
            if (std::shared_ptr<const YuvFrame> yuv = it->second->yuvFrameAt(sourceTime))
                return { {}, std::move(yuv) };
        }
        return { it->second->frameAt(sourceTime), nullptr };
    }

private:
    const CompositionTrack &m_track;
    VideoFrameSource::Options m_options;
    std::map<SourceKey, std::unique_ptr<VideoFrameSource>> m_sources;
};

// Sources are decoded at most at twice the render size: enough for a zoom to keep its detail, while a
// huge recording (16000 pixels a side) costs no more than the output needs.
QSize largestSourcePicture(QSize renderSize)
{
    // A render size of 1920 x 1080 allows pictures up to 3840 x 2160.
    return renderSize.isEmpty() ? QSize() : renderSize * 2;
}

// The video tracks the instructions ask for, each once and in the order first named; identifiers
// that are unknown or belong to another media type are left out. If that leaves nothing, the
// composition's video tracks are all taken, so a composition without instructions still plays.
QList<int> neededVideoTracks(const Composition &composition, const std::optional<VideoComposition> &video)
{
    QList<int> ids;
    QSet<int> seen;
    if (video) {
        for (const auto &instruction : video->instructions) {
            if (!instruction)
                continue;
            for (int id : instruction->requiredSourceTrackIDs()) {
                if (!seen.contains(id) && composition.track(id)
                    && composition.track(id)->type() == MediaType::video) {
                    ids.append(id);
                    seen.insert(id);
                }
            }
        }
    }
    if (ids.isEmpty()) {
        for (const CompositionTrack *track : composition.tracks(MediaType::video))
            ids.append(track->trackID());
    }
    return ids;
}

} // namespace

struct CompositionReader::Impl {
    std::shared_ptr<const Composition> composition;
    std::optional<VideoComposition> videoComposition;
    std::optional<AudioMix> audioMix;
    Options options;
    MediaTimeRange range;
    bool started = false;

    // Guards status, failure, videoDone and audioDone. `cancelled` is atomic instead, so that the
    // workers can test it for every frame without taking the lock.
    mutable std::mutex stateMutex;
    Status status = Status::unknown;
    std::optional<MediaError> failure;
    // Both start as true and startReading() clears the one for each output that exists, so an
    // absent output does not hold back completion.
    bool videoDone = true;
    bool audioDone = true;
    std::atomic<bool> cancelled { false };

    // Video. Tracks drawn throughout have a feeder each (trackIDs, trackQueues); the others share one
    // (sharedIDs, sharedQueue) that decodes only the ones a frame draws.
    QList<int> trackIDs;
    QList<int> sharedIDs;
    std::unique_ptr<BoundedQueue<std::vector<std::pair<int, SourcePicture>>>> sharedQueue;
    int64_t firstFrame = 0;
    int64_t frameCount = 0;
    std::vector<std::unique_ptr<BoundedQueue<SourcePicture>>> trackQueues;
    std::vector<std::thread> workers;
    std::unique_ptr<BoundedQueue<std::shared_ptr<CompositionRequest>>> requests;
    std::vector<std::shared_ptr<VideoCompositing>> compositors;
    std::shared_ptr<const RenderContext> renderContext;

    // Audio.
    std::mutex audioMutex;
    std::vector<std::unique_ptr<AudioTrackRenderer>> audioTracks;
    int64_t audioPosition = 0;
    int64_t audioEnd = 0;

    // Multiplied from the frame number and not summed up, so no error builds up. With a frame
    // duration of 1/30 s, frame 45 lies at 45/30 = 1.5 s. Needs a video composition.
    MediaTime frameTime(int64_t n) const
    {
        const MediaTime fd = videoComposition->frameDuration;
        return MediaTime(n * fd.value, fd.timeScale);
    }

    // Keeps the first failure: once the status has left `reading`, a later error or one that
    // follows a cancel changes nothing. The queues are closed after the state lock is released,
    // and in every case, so that the other workers stop too.
    void fail(const MediaError &error)
    {
        {
            std::lock_guard lock(stateMutex);
            if (status == Status::reading) {
                status = Status::failed;
                failure = error;
            }
        }
        closeVideo();
    }

    // Whether reading is to stop: cancelReading() or the owner's token.
    bool stopRequested() const { return cancelled || options.cancel.isCancelled(); }

    // After the owner's token fired: ends reading as cancelReading() does, from any thread.
    void stopForToken()
    {
        {
            std::lock_guard lock(stateMutex);
            if (status == Status::reading)
                status = Status::cancelled;
        }
        cancelled = true;
        closeVideo();
    }

    // Discards what is queued, so that producers stuck on a full queue and a consumer waiting on
    // an empty one both return at once.
    void closeVideo()
    {
        for (auto &queue : trackQueues)
            queue->close(true);
        if (sharedQueue)
            sharedQueue->close(true);
        if (requests)
            requests->close(true);
    }

    // Called when one output has been read to its end. The status becomes `completed` when the
    // other is done too, and a failed or cancelled status is left as it is.
    void finishOutput(bool video)
    {
        std::lock_guard lock(stateMutex);
        (video ? videoDone : audioDone) = true;
        if (status == Status::reading && videoDone && audioDone)
            status = Status::completed;
    }

    VideoFrameSource::Options decoderOptions() const
    {
        VideoFrameSource::Options decoder;
        // A few frame threads keep up with the compositors; each more holds frames of its own.
        decoder.decoderThreads = options.decoderThreads > 0 ? options.decoderThreads : 4;
        decoder.scalerThreads = 2;
        decoder.largestPicture = largestSourcePicture(videoComposition->renderSize);
        // Lets a long decode notice a stop request. The callback holds `this`, so the decoders
        // must be gone before the Impl is; cancelReading() sees to that by joining the threads
        // that own them.
        decoder.interrupted = [this] { return stopRequested(); };
        return decoder;
    }

    // Whether a track's frame at t is wanted as decoded (see unchangedTrackID).
    bool wantsDecoded(const MediaTime &t, int trackID) const
    {
        if (!options.yuvFrames)
            return false;
        const auto instruction = videoComposition->instruction(t);
        // Even with YUV output on, a track keeps its decoded form only where the instruction names
        // it as the unchanged one at this time.
        return instruction && instruction->unchangedTrackID(t) == trackID;
    }

    // The shared feeder: per frame only the tracks the instruction draws are decoded; a track's decoders
    // open when it starts to be drawn and close when it stops, so lanes hidden under another cost nothing.
    void feedShared()
    {
        std::map<int, std::unique_ptr<TrackFrames>> open;
        const QSet<int> shared(sharedIDs.begin(), sharedIDs.end());
        try {
            for (int64_t n = firstFrame; n < firstFrame + frameCount && !stopRequested(); ++n) {
                const MediaTime t = frameTime(n);
                const auto instruction = videoComposition->instruction(t);
                // Without an instruction at this time, every shared track counts as drawn.
                const QList<int> drawn = instruction ? instruction->drawnTrackIDs(t) : sharedIDs;
                std::vector<std::pair<int, SourcePicture>> pictures;
                // Decoders that are no longer needed are closed before new ones open, which keeps
                // down the number open at once.
                for (auto it = open.begin(); it != open.end();)
                    it = drawn.contains(it->first) ? std::next(it) : open.erase(it);
                for (const int id : drawn) {
                    // drawnTrackIDs() may also name tracks with a feeder of their own. Decoding
                    // those here would do the work twice.
                    if (!shared.contains(id))
                        continue;
                    auto it = open.find(id);
                    if (it == open.end())
                        it = open.emplace(id, std::make_unique<TrackFrames>(*composition->track(id), decoderOptions()))
                                 .first;
                    pictures.emplace_back(id, it->second->frameAt(t, wantsDecoded(t, id)));
                }
                // One entry goes in for each frame, even an empty one, because the dispatcher
                // matches entries to frames by counting.
                if (!sharedQueue->push(std::move(pictures)))
                    return;
            }
        } catch (const MediaError &error) {
            // An error raised while stopping is taken as a result of the stop and is not reported
            // as a failure.
            if (!stopRequested())
                fail(error);
        }
        if (options.cancel.isCancelled())
            stopForToken();
        // Closed without discarding, so at a normal end the dispatcher can still take the last
        // entries.
        sharedQueue->close();
    }

    // The feeder of one track that is drawn throughout, run on its own thread with its own
    // decoders. It queues an entry for each frame, with no picture in a gap, so that entry k of
    // every track queue belongs to the same frame.
    void feed(int index)
    {
        const CompositionTrack *track = composition->track(trackIDs[index]);
        TrackFrames frames(*track, decoderOptions());
        BoundedQueue<SourcePicture> &queue = *trackQueues[index];
        const int trackID = trackIDs[index];
        try {
            for (int64_t n = firstFrame; n < firstFrame + frameCount && !stopRequested(); ++n) {
                const MediaTime t = frameTime(n);
                if (!queue.push(frames.frameAt(t, wantsDecoded(t, trackID))))
                    return;
            }
        } catch (const MediaError &error) {
            if (!stopRequested())
                fail(error);
        }
        if (options.cancel.isCancelled())
            stopForToken();
        queue.close();
    }

    // The single consumer of the feeder queues. For each frame it takes one entry from every
    // queue, which keeps the tracks in step without comparing times.
    void dispatch()
    {
        int next = 0;
        for (int64_t n = firstFrame; n < firstFrame + frameCount && !stopRequested(); ++n) {
            const MediaTime t = frameTime(n);
            QHash<int, QImage> sources;
            QHash<int, std::shared_ptr<const YuvFrame>> decoded;
            // Sorts a picture into the decoded frames or the images. A track without a picture
            // goes into neither, so the request has no entry for it.
            const auto take = [&](int id, SourcePicture &frame) {
                if (frame.yuv)
                    decoded.insert(id, std::move(frame.yuv));
                else if (!frame.image.isNull())
                    sources.insert(id, std::move(frame.image));
            };
            for (int i = 0; i < trackIDs.size(); ++i) {
                std::optional<SourcePicture> frame = trackQueues[i]->pop();
                // A feeder ended early. Closing without discarding lets requests already queued
                // still be read.
                if (!frame) {
                    requests->close();
                    return;
                }
                take(trackIDs[i], *frame);
            }
            if (sharedQueue) {
                std::optional<std::vector<std::pair<int, SourcePicture>>> pictures = sharedQueue->pop();
                if (!pictures) {
                    requests->close();
                    return;
                }
                for (auto &[id, frame] : *pictures)
                    take(id, frame);
            }
            // The maps are moved into the request, so each request holds its own pictures while
            // several are being composed.
            auto request = std::make_shared<CompositionRequest>(
                t, videoComposition->instruction(t), std::move(sources), renderContext, std::move(decoded));
            // Queue first, so the consumer sees the frames in order whichever compositor ends first.
            if (!requests->push(request))
                return;
            compositors[size_t(next)]->startRequest(request);
            // Frames go round the compositors in turn: with three, the first gets the 1st, 4th and
            // 7th frame read.
            next = (next + 1) % int(compositors.size());
        }
        requests->close();
    }
};

CompositionReader::CompositionReader(std::shared_ptr<const Composition> composition,
    std::optional<VideoComposition> videoComposition, std::optional<AudioMix> audioMix)
    : CompositionReader(std::move(composition), std::move(videoComposition), std::move(audioMix), Options {})
{
}

CompositionReader::CompositionReader(std::shared_ptr<const Composition> composition,
    std::optional<VideoComposition> videoComposition, std::optional<AudioMix> audioMix, Options options)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->composition = std::move(composition);
    m_impl->videoComposition = std::move(videoComposition);
    m_impl->audioMix = std::move(audioMix);
    m_impl->options = options;
    // The whole composition by default. The length is read through m_impl because the parameter
    // has been moved from by now.
    m_impl->range = MediaTimeRange(
        MediaTime::zero(), m_impl->composition ? m_impl->composition->duration() : MediaTime::zero());
}

CompositionReader::~CompositionReader()
{
    // The workers use the Impl, so they must be joined before it is destroyed.
    cancelReading();
}

// Ignored once reading has started, since the frame and sample positions have been worked out from
// the range by then.
void CompositionReader::setTimeRange(const MediaTimeRange &range)
{
    if (!m_impl->started)
        m_impl->range = range;
}

bool CompositionReader::hasVideo() const
{
    // True as soon as a video track exists, even one without segments; such a track just gives
    // frames without a picture.
    return m_impl->options.readVideo && m_impl->composition
        && !m_impl->composition->tracks(MediaType::video).isEmpty();
}

bool CompositionReader::hasAudio() const
{
    return m_impl->options.readAudio && m_impl->composition
        && !m_impl->composition->tracks(MediaType::audio).isEmpty();
}

// Checks the set-up, works out which frames and samples lie in the range, then builds the queues
// and compositors and starts the threads. The checks throw before `started` is set, so a refused
// call leaves the reader as it was.
void CompositionReader::startReading()
{
    Impl &d = *m_impl;
    if (d.started)
        throw MediaError(QStringLiteral("Couldn't start reading: the reader has already started"));
    if (!d.composition)
        throw MediaError(QStringLiteral("Couldn't start reading: no composition"));
    const bool video = hasVideo();
    const bool audio = hasAudio();
    if (video
        && (!d.videoComposition || d.videoComposition->renderSize.isEmpty()
            || d.videoComposition->frameDuration.value <= 0))
        throw MediaError(
            QStringLiteral("Couldn't start reading: the video needs a frame rate and a render size"));
    d.started = true;
    {
        std::lock_guard lock(d.stateMutex);
        d.status = Status::reading;
        d.videoDone = !video;
        d.audioDone = !audio;
        // With neither output to read there is nothing to wait for, and the reader is completed
        // straight away.
        if (d.videoDone && d.audioDone)
            d.status = Status::completed;
    }
    // A range reaching past the composition is cut at its end.
    const MediaTime end = min(d.range.end(), d.composition->duration());

    if (audio) {
        for (const CompositionTrack *track : d.composition->tracks(MediaType::audio)) {
            const AudioMixInputParameters *parameters
                = d.audioMix ? d.audioMix->parameters(track->trackID()) : nullptr;
            d.audioTracks.push_back(std::make_unique<AudioTrackRenderer>(*track, parameters));
        }
        // A start of 0.5 s gives sample 24000. Sample times are composition times and do not
        // restart at zero.
        d.audioPosition = AudioTrackRenderer::samplePosition(d.range.start);
        d.audioEnd = AudioTrackRenderer::samplePosition(end);
    }

    if (video) {
        const MediaTime fd = d.videoComposition->frameDuration;
        // Frame n lies at n * fd; read those with range.start <= n * fd < end.
        const WideInt startTicks = WideInt(d.range.start.value) * fd.timeScale;
        const WideInt step = WideInt(fd.value) * d.range.start.timeScale;
        // Division rounds down, so the frame found may lie before the start and is then stepped
        // over. With 1/30 s frames and a start of 1/20 s, 30 / 20 gives 1, but 1/30 s is too
        // early, so reading begins at frame 2. For an end of 1 s the count is then 28, frames 2 to
        // 29.
        int64_t first = int64_t(startTicks / step);
        if (MediaTime(first * fd.value, fd.timeScale) < d.range.start)
            ++first;
        int64_t count = 0;
        while (MediaTime((first + count) * fd.value, fd.timeScale) < end)
            ++count;
        d.firstFrame = first;
        d.frameCount = count;
        for (const int id : neededVideoTracks(*d.composition, d.videoComposition)) {
            // One instruction that does not draw the track throughout is enough to move it to the
            // shared feeder. Missing instructions do not count against it.
            bool throughout = true;
            if (d.videoComposition) {
                for (const auto &instruction : d.videoComposition->instructions)
                    throughout = throughout && (!instruction || instruction->drawsThroughout(id));
            }
            (throughout ? d.trackIDs : d.sharedIDs).append(id);
        }

        // hardware_concurrency() may return 0 when the number is unknown.
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        // Half the cores, from 1 to 4, unless the options say otherwise: 6 cores give 3
        // compositors, 16 give 4.
        int instances = d.options.compositorInstances > 0 ? d.options.compositorInstances
                                                          : int(std::clamp(cores / 2, 1u, 4u));
        d.renderContext = std::make_shared<RenderContext>(
            d.videoComposition->renderSize, RenderContext::PixelBufferPool {}, d.options.yuvFrames);
        for (int i = 0; i < instances; ++i) {
            std::shared_ptr<VideoCompositing> compositor;
            // Called once for each instance. If it yields nothing, the passthrough compositor
            // takes its place.
            if (d.videoComposition->customCompositor)
                compositor = d.videoComposition->customCompositor();
            if (!compositor)
                compositor = std::make_shared<PassthroughCompositor>();
            // Each compositor gets its context before the dispatcher starts, so it is known by the
            // first request.
            compositor->renderContextChanged(d.renderContext);
            d.compositors.push_back(std::move(compositor));
        }
        // Two more than the compositors by default, so finished frames can wait for the consumer
        // while the compositors go on working.
        const int inFlight = d.options.framesInFlight > 0 ? d.options.framesInFlight : instances + 2;
        d.requests = std::make_unique<BoundedQueue<std::shared_ptr<CompositionRequest>>>(size_t(inFlight));
        // The vector is filled before the first feeder starts, because the feeders index into it
        // from their own threads.
        for (int i = 0; i < d.trackIDs.size(); ++i)
            d.trackQueues.push_back(std::make_unique<BoundedQueue<SourcePicture>>(3));
        for (int i = 0; i < d.trackIDs.size(); ++i)
            d.workers.emplace_back([&d, i] { d.feed(i); });
        if (!d.sharedIDs.isEmpty()) {
            d.sharedQueue = std::make_unique<BoundedQueue<std::vector<std::pair<int, SourcePicture>>>>(3);
            d.workers.emplace_back([&d] { d.feedShared(); });
        }
        // Started last: the dispatcher uses the compositors and tests sharedQueue without a lock,
        // so both must be in place.
        d.workers.emplace_back([&d] { d.dispatch(); });
    }
}

// Returns the next frame in time order, waiting until it is composed. An empty result can mean the
// end, a cancel or a failure; status() and error() tell which.
std::optional<VideoSample> CompositionReader::copyNextVideoSample()
{
    Impl &d = *m_impl;
    // The token may fire while the workers are blocked on full queues and cannot look at it, so
    // the consumer checks it as well.
    if (d.started && d.options.cancel.isCancelled())
        d.stopForToken();
    if (!d.started || !d.requests || d.cancelled)
        return std::nullopt;
    std::optional<std::shared_ptr<CompositionRequest>> request = d.requests->pop();
    if (!request) {
        // The queue also ends after a failure or a cancel, and the output counts as finished only
        // when neither has happened.
        if (!d.cancelled && status() == Status::reading)
            d.finishOutput(true);
        return std::nullopt;
    }
    // The request was queued before it was started, so it may still be in work here.
    const CompositionRequest::Outcome outcome = (*request)->wait();
    if (d.cancelled)
        return std::nullopt;
    switch (outcome) {
    case CompositionRequest::Outcome::finished: {
        if (std::shared_ptr<const YuvFrame> yuv = (*request)->composedYuvFrame())
            return VideoSample { {}, (*request)->compositionTime(), std::move(yuv) };
        QImage image = (*request)->composedFrame();
        // A request that finished without any picture counts as a failure, so the caller does not
        // get an empty sample.
        if (image.isNull()) {
            d.fail(MediaError(QStringLiteral("Couldn't compose the frame at %1 s")
                                  .arg((*request)->compositionTime().seconds())));
            return std::nullopt;
        }
        return VideoSample { std::move(image), (*request)->compositionTime(), nullptr };
    }
    case CompositionRequest::Outcome::failed:
        d.fail((*request)->error().value_or(MediaError(QStringLiteral("Couldn't compose a frame"))));
        return std::nullopt;
    case CompositionRequest::Outcome::cancelled:
    // A cancel of this reader has already returned above, so an outcome like this one is reported
    // as an error.
    case CompositionRequest::Outcome::pending:
        d.fail(MediaError(QStringLiteral("Couldn't compose the frame at %1 s: the compositor cancelled it")
                              .arg((*request)->compositionTime().seconds())));
        return std::nullopt;
    }
    return std::nullopt;
}

// Mixes the next block in the caller's thread. The audio lock makes overlapping calls take turns,
// since both the position and the track renderers move on with each block.
std::optional<AudioSample> CompositionReader::copyNextAudioSample()
{
    Impl &d = *m_impl;
    if (d.started && d.options.cancel.isCancelled())
        d.stopForToken();
    if (!d.started || d.audioTracks.empty() || d.cancelled)
        return std::nullopt;
    std::lock_guard lock(d.audioMutex);
    if (status() != Status::reading)
        return std::nullopt;
    if (d.audioPosition >= d.audioEnd) {
        d.finishOutput(false);
        return std::nullopt;
    }
    // At least one frame, so a chunk size of 0 or less still moves forward, and no more than is
    // left: 2500 samples in chunks of 1024 come as 1024, 1024 and 452.
    const int64_t frames
        = std::min<int64_t>(std::max(1, d.options.audioChunkFrames), d.audioEnd - d.audioPosition);
    AudioSample sample;
    // Must begin as silence, because mixInto() adds each track to what is already there.
    sample.samples.assign(size_t(frames) * AudioSample::channels, 0.0f);
    sample.presentationTime = MediaTime(d.audioPosition, AudioSample::sampleRate);
    try {
        for (auto &track : d.audioTracks)
            track->mixInto(sample.samples.data(), d.audioPosition, frames);
    } catch (const MediaError &error) {
        d.fail(error);
        return std::nullopt;
    }
    // Moved on only after every track has been mixed, so a failed block does not count as read.
    d.audioPosition += frames;
    return sample;
}

// Ends reading and returns once the workers have finished. The destructor calls it too; a later
// call finds no threads left to join. A status of completed or failed is kept.
void CompositionReader::cancelReading()
{
    Impl &d = *m_impl;
    {
        std::lock_guard lock(d.stateMutex);
        if (d.status == Status::reading)
            d.status = Status::cancelled;
    }
    // Set before the compositors are told to cancel, so a consumer waiting on a request finds the
    // flag when it wakes and returns nothing instead of recording a failure.
    d.cancelled = true;
    d.closeVideo();
    for (auto &compositor : d.compositors)
        compositor->cancelAllPendingVideoCompositionRequests();
    // Joined after the queues are closed, as a worker waiting on a full or empty queue would
    // otherwise not return.
    for (auto &worker : d.workers) {
        if (worker.joinable())
            worker.join();
    }
    d.workers.clear();
}

CompositionReader::Status CompositionReader::status() const
{
    // Takes the state lock, which is not recursive, so code that already holds it must read the
    // field directly.
    std::lock_guard lock(m_impl->stateMutex);
    return m_impl->status;
}

std::optional<MediaError> CompositionReader::error() const
{
    std::lock_guard lock(m_impl->stateMutex);
    // Set together with the `failed` status and empty otherwise.
    return m_impl->failure;
}

// ---------------------------------------------------------------------------------------------

struct ImageGenerator::Impl {
    std::shared_ptr<const Composition> composition;
    // The asset form with options reads its track through one source of its own.
    std::optional<AssetOptions> assetOptions;
    std::optional<AssetTrack> assetTrack;
    std::unique_ptr<VideoFrameSource> assetSource;
    std::optional<VideoComposition> videoComposition;
    std::map<int, std::unique_ptr<TrackFrames>> tracks;
    std::shared_ptr<VideoCompositing> compositor;
    std::shared_ptr<const RenderContext> context;

    // Returns the track's picture at t, or a null image for a gap or an identifier that is no
    // video track. Decoders are kept between calls, so later pictures from the same source need
    // not open it again.
    QImage trackFrame(int id, const MediaTime &t)
    {
        auto it = tracks.find(id);
        if (it == tracks.end()) {
            const CompositionTrack *track = composition->track(id);
            if (!track || track->type() != MediaType::video)
                return {};
            VideoFrameSource::Options options;
            options.decoderThreads = 2;
            options.scalerThreads = 2;
            if (videoComposition)
                options.largestPicture = largestSourcePicture(videoComposition->renderSize);
            it = tracks.emplace(id, std::make_unique<TrackFrames>(*track, options)).first;
        }
        return it->second->frameAt(t, false).image;
    }
};

ImageGenerator::ImageGenerator(
    std::shared_ptr<const Composition> composition, std::optional<VideoComposition> videoComposition)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->composition = std::move(composition);
    m_impl->videoComposition = std::move(videoComposition);
}

// Wraps the asset's first video track in a composition of its own, placed at zero, so copyImage()
// works on it like on any other. Without a video track the composition is empty, and every time
// asked for is then out of range.
ImageGenerator::ImageGenerator(std::shared_ptr<const Asset> asset)
    : m_impl(std::make_unique<Impl>())
{
    auto composition = std::make_shared<Composition>();
    if (asset) {
        if (const AssetTrack *video = asset->firstTrack(MediaType::video)) {
            CompositionTrack *track = composition->addTrack(MediaType::video);
            track->insertTimeRange(video->timeRange, *video, MediaTime::zero());
        }
    }
    m_impl->composition = std::move(composition);
}

// The composition made by the other constructor is still needed for the length, while the pictures
// come from the copied asset track.
ImageGenerator::ImageGenerator(std::shared_ptr<const Asset> asset, AssetOptions options)
    : ImageGenerator(asset)
{
    m_impl->assetOptions = options;
    if (asset)
        if (const AssetTrack *video = asset->firstTrack(MediaType::video))
            m_impl->assetTrack = *video;
}

ImageGenerator::~ImageGenerator() = default;

// Takes one of three ways: straight from the asset's source when options were given, the first
// track with a picture when there is no video composition, or a full composition through a
// compositor. Calls must not overlap, as they change the decoders and the compositor without a
// lock.
QImage ImageGenerator::copyImage(const MediaTime &t)
{
    Impl &d = *m_impl;
    const MediaTime end = d.composition ? d.composition->duration() : MediaTime::zero();
    // The end itself is outside: a 10 s video has pictures for times below 10 s.
    if (t.value < 0 || t >= end)
        throw MediaError(QStringLiteral("Couldn't make a picture at %1 s: the video is %2 s long")
                             .arg(t.seconds())
                             .arg(end.seconds()));
    if (d.assetOptions && d.assetTrack) {
        if (!d.assetSource) {
            VideoFrameSource::Options options;
            options.decoderThreads = 2;
            options.scalerThreads = 2;
            options.largestPicture = d.assetOptions->largestPicture;
            d.assetSource = std::make_unique<VideoFrameSource>(d.assetTrack->path, d.assetTrack->streamIndex, options);
        }
        // Time 0 here is the start of the track's range, which need not be 0 in the source, so
        // that start is added. The tolerances say how far from t the picture may lie.
        return d.assetSource->frameNear(
            d.assetTrack->timeRange.start + t, d.assetOptions->toleranceBefore, d.assetOptions->toleranceAfter);
    }
    if (!d.videoComposition) {
        for (const CompositionTrack *track : d.composition->tracks(MediaType::video)) {
            QImage frame = d.trackFrame(track->trackID(), t);
            if (!frame.isNull())
                return frame;
        }
        throw MediaError(
            QStringLiteral("Couldn't make a picture at %1 s: there is no picture there").arg(t.seconds()));
    }
    const VideoComposition &video = *d.videoComposition;
    std::shared_ptr<const VideoCompositionInstruction> instruction = video.instruction(t);
    // Only the tracks drawn at t are decoded; the decoders of the others close.
    const QList<int> drawn = instruction ? instruction->drawnTrackIDs(t) : QList<int> {};
    for (auto it = d.tracks.begin(); it != d.tracks.end();)
        it = !instruction || drawn.contains(it->first) ? std::next(it) : d.tracks.erase(it);
    QHash<int, QImage> sources;
    for (int id : instruction ? drawn : neededVideoTracks(*d.composition, d.videoComposition)) {
        QImage frame = d.trackFrame(id, t);
        if (!frame.isNull())
            sources.insert(id, frame);
    }
    // Made on first use and kept with its context for later pictures.
    if (!d.compositor) {
        if (video.customCompositor)
            d.compositor = video.customCompositor();
        if (!d.compositor)
            d.compositor = std::make_shared<PassthroughCompositor>();
        d.context = std::make_shared<RenderContext>(video.renderSize);
        d.compositor->renderContextChanged(d.context);
    }
    auto request = std::make_shared<CompositionRequest>(t, instruction, std::move(sources), d.context);
    d.compositor->startRequest(request);
    switch (request->wait()) {
    case CompositionRequest::Outcome::finished:
        // A finished request without a picture leaves the switch and ends in the general error
        // below, as a cancelled one does.
        if (!request->composedFrame().isNull())
            return request->composedFrame();
        break;
    case CompositionRequest::Outcome::failed:
        throw request->error().value_or(MediaError(QStringLiteral("Couldn't compose a frame")));
    default:
        break;
    }
    throw MediaError(QStringLiteral("Couldn't make a picture at %1 s").arg(t.seconds()));
}

} // namespace corvelle
