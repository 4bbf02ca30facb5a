/*
 * Plays a composition to a frame sink and an audio device, and draws exact stills while it stands.
 * MediaPlayer holds the item and position; play makes a PlaybackSession, whose frame thread waits
 * on the PlaybackClock for each picture. Sound flows from AudioFeed through AudioRing to the pull
 * device, and the played position reported by the audio sink steers the clock. Without sound the
 * clock runs steadily. Without a session, StillRenderer composes the requested frame on its own
 * thread. Sessions are made, stopped and deleted on the GUI thread.
 */
#include "app/document/media_player.h"

#include "core/media/composition_reader.h"
#include "core/model/errors.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace corvelle {

namespace {

using SteadyClock = std::chrono::steady_clock;

int64_t toMicroseconds(const MediaTime &t)
{
    return int64_t(std::llround(t.seconds() * 1e6));
}

// 0.06 units per microsecond are 60000 per second, so the factor and defaultTimeScale must agree:
// 1000000 µs become 60000 units. Changing the scale means changing the factor.
MediaTime fromMicroseconds(int64_t us)
{
    return MediaTime(int64_t(std::llround(double(us) * 0.06)), MediaTime::defaultTimeScale);
}

// The frame whose span holds t, kept inside the composition: the generator refuses the end itself.
MediaTime stillTime(const MediaTime &t, const PlayerItem &item)
{
    if (t < item.duration)
        return max(t, MediaTime::zero());
    // One unit before the end lies in the last frame's span. An item of zero length would give a
    // negative time, hence the floor at zero.
    const MediaTime last = item.duration - MediaTime(1, MediaTime::defaultTimeScale);
    return max(last, MediaTime::zero());
}

} // namespace

// The clock of one playback, read by the frame thread and set by the GUI thread. Until it is started
// it stands at the origin. Following the audio sink, it is the last played position the sink reported,
// carried forward on the steady clock between reports (at most 100 ms, so a stalled sink stops it).
class PlaybackClock {
public:
    explicit PlaybackClock(int64_t originUs)
        : m_origin(originUs)
        , m_anchorUs(originUs)
    {
    }

    void startSteady()
    {
        std::lock_guard lock(m_lock);
        // A second start would throw a running clock back to the origin.
        if (m_started)
            return;
        m_started = true;
        m_audio = false;
        m_anchorUs = m_origin;
        m_anchorAt = SteadyClock::now();
        m_changed.notify_all();
    }

    void startAudio()
    {
        std::lock_guard lock(m_lock);
        m_started = true;
        m_audio = true;
        // The anchor position is still the origin here, so the clock moves on from it until the
        // first report, by 100 ms at most.
        m_anchorAt = SteadyClock::now();
        m_changed.notify_all();
    }

    // The sink's played position, in composition microseconds.
    void anchor(int64_t mediaUs)
    {
        std::lock_guard lock(m_lock);
        // After the fallback a late report must not pull the steady clock back to the sink's
        // position.
        if (!m_audio)
            return;
        // Not before the origin, whatever the sink reports. A report may lie a little behind the
        // time carried forward, so the clock can step back slightly.
        m_anchorUs = std::max(mediaUs, m_origin);
        m_anchorAt = SteadyClock::now();
        m_changed.notify_all();
    }

    // The sink failed: go on from here at steady speed.
    void fallBackToSteady()
    {
        std::lock_guard lock(m_lock);
        // Must come before the other assignments: the present time depends on the old anchor, its
        // moment and the audio flag. If the clock was not started yet this is the origin, and it
        // starts there.
        m_anchorUs = nowLocked();
        m_anchorAt = SteadyClock::now();
        m_audio = false;
        m_started = true;
        m_changed.notify_all();
    }

    int64_t now() const
    {
        std::lock_guard lock(m_lock);
        return nowLocked();
    }

    bool followsAudio() const
    {
        std::lock_guard lock(m_lock);
        return m_audio;
    }

    // Waits until the clock reaches `us` or `stop` is set; false when stopped.
    bool waitUntil(int64_t us, const std::atomic<bool> &stop)
    {
        std::unique_lock lock(m_lock);
        while (!stop.load()) {
            // While the clock stands at the origin, a frame due at the origin passes at once and
            // the next one waits for the start.
            const int64_t now = nowLocked();
            if (now >= us)
                return true;
            // Short slices: the anchor moves on every sink report and the stop flag must be seen.
            const auto slice = std::chrono::microseconds(std::clamp<int64_t>(us - now, 200, 4000));
            // A frame 30000 µs away is waited for in slices of 4000, one 50 µs away in a slice of
            // 200; the clock is read anew after each.
            m_changed.wait_for(lock, slice);
        }
        return false;
    }

    void wake()
    {
        // The caller sets its stop flag first, so the woken thread finds it set and leaves.
        std::lock_guard lock(m_lock);
        m_changed.notify_all();
    }

private:
    // The caller holds m_lock.
    int64_t nowLocked() const
    {
        if (!m_started)
            return m_origin;
        const int64_t since =
            std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() - m_anchorAt).count();
        // With the anchor at 2000000 µs, 30 ms later gives 2030000 either way. After 500 ms
        // without a report, audio mode stands at 2100000 while steady mode has reached 2500000.
        return m_anchorUs + (m_audio ? std::min<int64_t>(since, 100000) : since);
    }

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    int64_t m_origin;
    int64_t m_anchorUs;
    SteadyClock::time_point m_anchorAt = SteadyClock::now();
    bool m_started = false;
    bool m_audio = false;
};

// Mixed sound between the audio reader's thread and the sink's pulls: interleaved stereo floats.
class AudioRing {
public:
    // Counts single floats, not frames, as do the sizes in push, pop and size.
    static constexpr size_t capacity = size_t(AudioSample::sampleRate) * AudioSample::channels / 2; // 0.5 s

    // Blocks while full; false when stopped.
    bool push(const std::vector<float> &samples, const std::atomic<bool> &stop)
    {
        size_t offset = 0;
        std::unique_lock lock(m_lock);
        while (offset < samples.size()) {
            // Tests the stop flag under the lock that wake takes, so a stop cannot slip in between
            // the test and the wait unnoticed.
            m_space.wait(lock, [&] { return stop.load() || m_samples.size() < capacity; });
            if (stop.load())
                return false;
            // A block larger than the free room goes in piece by piece, so it may be longer than
            // the whole ring.
            const size_t n = std::min(samples.size() - offset, capacity - m_samples.size());
            m_samples.insert(m_samples.end(), samples.begin() + long(offset), samples.begin() + long(offset + n));
            offset += n;
        }
        return true;
    }

    // Up to `maxSamples` values; fewer when the ring runs short.
    size_t pop(float *out, size_t maxSamples)
    {
        std::lock_guard lock(m_lock);
        // Rounded down to whole frames, so left and right cannot change places: with 5 floats
        // stored and 8 asked for, 4 are handed out.
        const size_t n = std::min(maxSamples, m_samples.size()) / AudioSample::channels * AudioSample::channels;
        std::copy_n(m_samples.begin(), n, out);
        m_samples.erase(m_samples.begin(), m_samples.begin() + long(n));
        m_space.notify_all();
        return n;
    }

    size_t size() const
    {
        std::lock_guard lock(m_lock);
        return m_samples.size();
    }

    void clear()
    {
        // The feed must have ended before this; a waiting one would be woken by the free room and
        // go on with old samples.
        std::lock_guard lock(m_lock);
        m_samples.clear();
        m_space.notify_all();
    }

    void wake()
    {
        // The lock is needed although nothing is changed: without it the notice could fall between
        // a pusher's test and its wait and be lost.
        std::lock_guard lock(m_lock);
        m_space.notify_all();
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_space;
    std::deque<float> m_samples;
};

// One audio reader over [start, end) filling the ring on its own thread.
class AudioFeed {
public:
    AudioFeed(std::shared_ptr<const Composition> composition, AudioMix mix, MediaTime start, MediaTime end,
        AudioRing &ring)
        : m_ring(ring)
    {
        m_thread = std::thread([this, composition = std::move(composition), mix = std::move(mix), start, end] {
            run(composition, mix, start, end);
        });
    }

    ~AudioFeed()
    {
        // The flag goes first, then both places where the thread may block are released: the
        // reader by cancelling it, the ring by waking it. The join would otherwise wait for them.
        m_stop = true;
        {
            std::lock_guard lock(m_readerLock);
            if (m_reader)
                m_reader->cancelReading();
        }
        m_ring.wake();
        if (m_thread.joinable())
            m_thread.join();
    }

    bool finished() const { return m_finished.load(); }

private:
    void run(const std::shared_ptr<const Composition> &composition, const AudioMix &mix, MediaTime start,
        MediaTime end)
    {
        try {
            CompositionReader::Options options;
            options.readVideo = false;
            options.audioChunkFrames = 1024;
            auto reader = std::make_unique<CompositionReader>(composition, std::nullopt, mix, options);
            reader->setTimeRange(MediaTimeRange::fromStartEnd(start, end));
            {
                // Shares its lock with the destructor. Either the reader is stored in time to be
                // cancelled there, or the flag is already seen here and reading does not begin.
                std::lock_guard lock(m_readerLock);
                if (m_stop)
                    return;
                m_reader = std::move(reader);
            }
            m_reader->startReading();
            while (!m_stop) {
                std::optional<AudioSample> sample = m_reader->copyNextAudioSample();
                if (!sample || !m_ring.push(sample->samples, m_stop))
                    break;
            }
        } catch (const Error &) {
            // The sound ends here; the picture goes on with the clock.
        }
        // Set after the last push, and after an error too, so a finished feed with an empty ring
        // means that no more sound will come.
        m_finished = true;
    }

    AudioRing &m_ring;
    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_finished = false;
    std::mutex m_readerLock;
    std::unique_ptr<CompositionReader> m_reader;
    std::thread m_thread;
};

// The device the sink pulls from: the ring, converted to the sink's sample format. A short ring is
// padded with silence so the sink never stalls; padding is counted so the played samples can still be
// mapped back to composition time.
class AudioPullDevice : public QIODevice {
public:
    AudioPullDevice(AudioRing &ring, bool floatSamples, std::function<bool()> feedFinished)
        : m_ring(ring)
        , m_float(floatSamples)
        , m_feedFinished(std::move(feedFinished))
    {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }
    // A fixed 65536, whatever the ring holds, so the sink goes on asking; readData deals with a
    // short ring.
    qint64 bytesAvailable() const override { return 1 << 16; }
    int64_t deliveredFrames() const { return m_delivered; }
    int64_t silenceFrames() const { return m_silence; }
    // A new feed starts at deliveredFrames(): nothing delivered is replayed.
    void restart(std::function<bool()> feedFinished) { m_feedFinished = std::move(feedFinished); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const int bytesPerSample = m_float ? 4 : 2;
        // Whole frames again: 4096 bytes of float samples are 1024 values, or 512 stereo frames.
        const size_t wanted = size_t(maxSize / bytesPerSample) / AudioSample::channels * AudioSample::channels;
        if (wanted == 0)
            return 0;
        m_buffer.resize(wanted);
        size_t got = m_ring.pop(m_buffer.data(), wanted);
        // Counts real sound without the padding, since setAudioMix takes from it where the next
        // feed has to begin.
        m_delivered += int64_t(got / AudioSample::channels);
        // The ring is looked at again after the finished test, because the feed may have pushed
        // its last block after the pop above came back empty.
        if (got == 0 && m_feedFinished && m_feedFinished() && m_ring.size() == 0)
            return 0; // the end: the sink goes idle
        if (got < wanted) {
            // Fill one short block at most so the padding stays small.
            const size_t pad = std::min(wanted - got, size_t(480) * AudioSample::channels);
            std::fill_n(m_buffer.begin() + long(got), pad, 0.0f);
            // Counted because the sink's played time includes the padding, and anchorClock has to
            // take it out again.
            m_silence += int64_t(pad / AudioSample::channels);
            got += pad;
        }
        if (m_float) {
            std::memcpy(data, m_buffer.data(), got * 4);
        } else {
            // Clamped before scaling, since mixed sound may go beyond full scale and would not fit
            // 16 bits: 1.5 is written as 32767.
            auto *out = reinterpret_cast<int16_t *>(data);
            for (size_t i = 0; i < got; ++i)
                out[i] = int16_t(std::lround(std::clamp(m_buffer[i], -1.0f, 1.0f) * 32767.0f));
        }
        return qint64(got) * bytesPerSample;
    }

    qint64 writeData(const char *, qint64) override { return -1; }

private:
    AudioRing &m_ring;
    bool m_float;
    std::function<bool()> m_feedFinished;
    std::vector<float> m_buffer;
    int64_t m_delivered = 0;
    int64_t m_silence = 0;
};

// One run of playback from an origin to the end of the item (or until stopped).
class PlaybackSession : public QObject {
public:
    PlaybackSession(std::shared_ptr<const PlayerItem> item, MediaTime origin, PlayerFrameSink *sink,
        std::optional<QAudioDevice> device, std::function<void()> ended)
        : m_item(std::move(item))
        , m_origin(origin)
        , m_sink(sink)
        , m_clock(toMicroseconds(origin))
        , m_ended(std::move(ended))
    {
        const bool sound = m_item->audioMix.has_value() && !m_item->composition->tracks(MediaType::audio).isEmpty();
        if (sound && device && !device->isNull())
            startAudio(*device);
        // Started last, when the sound side is set up; the thread uses this object from its first
        // step.
        m_frames = std::thread([this] { runFrames(); });
    }

    // The order matters. The frame thread is ended first, as it uses the clock, the reader and the
    // sink. The audio sink must stop before the feed and the device go, because it pulls from the
    // device, which asks the feed whether it has finished.
    ~PlaybackSession() override
    {
        m_stop = true;
        {
            std::lock_guard lock(m_readerLock);
            if (m_reader)
                m_reader->cancelReading();
        }
        m_clock.wake();
        if (m_frames.joinable())
            m_frames.join();
        if (m_audioSink) {
            m_audioSink->stop();
            delete m_audioSink;
        }
        m_feed.reset();
        delete m_device;
    }

    MediaTime now() const
    {
        // Held within the item, as the steady clock can run past its end before the session is
        // stopped.
        return min(max(fromMicroseconds(m_clock.now()), MediaTime::zero()), m_item->duration);
    }
    double clockSeconds() const { return double(m_clock.now()) / 1e6; }
    int dropped() const { return m_dropped.load(); }
    bool followsAudio() const { return m_clock.followsAudio(); }

    void setAudioMix(const AudioMix &mix)
    {
        // A session without sound has no feed to replace; the new mix is then kept in the player's
        // item for the next session.
        if (!m_audioSink)
            return;
        m_mix = mix;
        // The sink keeps what it already has; the new mix starts at the first sample not yet pulled.
        m_feed.reset();
        // After the old feed has gone, so nothing of the old mix comes back. The samples thrown
        // away were not pulled yet and are read again by the new feed.
        m_ring.clear();
        // Counts from the session's origin: if playback began at 10 s and one second of frames was
        // delivered, the new feed starts at 11 s.
        const MediaTime from = m_origin + MediaTime(m_device->deliveredFrames(), AudioSample::sampleRate);
        m_feed = std::make_unique<AudioFeed>(m_item->composition, mix, from, m_item->duration, m_ring);
        AudioFeed *feed = m_feed.get();
        m_device->restart([feed] { return feed->finished(); });
    }

private:
    void startAudio(const QAudioDevice &device)
    {
        QAudioFormat format;
        format.setSampleRate(AudioSample::sampleRate);
        format.setChannelCount(AudioSample::channels);
        format.setSampleFormat(QAudioFormat::Float);
        if (!device.isFormatSupported(format))
            format.setSampleFormat(QAudioFormat::Int16);
        // With neither format supported m_audioSink stays null, and frameThreadReady starts the
        // steady clock: the picture plays without sound.
        if (!device.isFormatSupported(format))
            return;
        m_mix = *m_item->audioMix;
        // The feed fills the ring while the sink still waits, so sound is ready when the first
        // frame is.
        m_feed = std::make_unique<AudioFeed>(m_item->composition, m_mix, m_origin, m_item->duration, m_ring);
        AudioFeed *feed = m_feed.get();
        m_device = new AudioPullDevice(m_ring, format.sampleFormat() == QAudioFormat::Float,
            [feed] { return feed->finished(); });
        m_audioSink = new QAudioSink(device, format);
        m_bytesPerFrame = format.bytesPerFrame();
        QObject::connect(m_audioSink, &QAudioSink::stateChanged, this, [this](QAudio::State) {
            // An underrun is let pass, since playback can recover from it; other errors hand the
            // clock over to steady time.
            if (m_audioSink->error() != QAudio::NoError && m_audioSink->error() != QAudio::UnderrunError)
                failAudio();
        });
        m_anchorTimer.setInterval(5);
        QObject::connect(&m_anchorTimer, &QTimer::timeout, this, [this] { anchorClock(); });
        // Poll until the ring holds enough to start without a gap.
        m_primeTimer.setInterval(2);
        QObject::connect(&m_primeTimer, &QTimer::timeout, this, [this] { maybeStartSink(); });
        m_primeTimer.start();
    }

    void maybeStartSink()
    {
        // A fifth of the half-second ring is 0.1 s of sound. A feed that has finished counts as
        // ready too, or a sound shorter than that would not start at all.
        const bool primed = m_ring.size() >= AudioRing::capacity / 5 || (m_feed && m_feed->finished());
        if (!primed || !m_firstFrameReady.load())
            return;
        m_primeTimer.stop();
        m_audioSink->start(m_device);
        if (m_audioSink->error() != QAudio::NoError) {
            failAudio();
            return;
        }
        // Picture and sound leave the origin together here: up to this point the clock has stood
        // still, so composing the first frame costs no frames.
        m_clock.startAudio();
        // Starts the 400 ms allowance of anchorClock now; without it the first check would measure
        // from an unset time.
        m_lastProgress = SteadyClock::now();
        m_anchorTimer.start();
    }

    void anchorClock()
    {
        if (!m_audioSink)
            return;
        const int64_t processed = m_audioSink->processedUSecs();
        // A sink that stops playing without reporting an error must not freeze the picture.
        const auto now = SteadyClock::now();
        if (processed != m_lastProcessed) {
            m_lastProcessed = processed;
            m_lastProgress = now;
        } else if (now - m_lastProgress > std::chrono::milliseconds(400)) {
            failAudio();
            return;
        }
        const int64_t silenceUs = m_device->silenceFrames() * 1000000 / AudioSample::sampleRate;
        // Padding moves the sink on but not the composition: 500000 µs processed with 20000 µs of
        // silence stands for 480000 µs after the origin.
        m_clock.anchor(toMicroseconds(m_origin) + std::max<int64_t>(0, processed - silenceUs));
    }

    // Hands over the clock and leaves the sink object in place for the destructor. The picture
    // goes on from the time last reached.
    void failAudio()
    {
        m_anchorTimer.stop();
        m_primeTimer.stop();
        m_clock.fallBackToSteady();
    }

    void frameThreadReady()
    {
        // Called on the GUI thread once the first frame is composed.
        if (!m_audioSink)
            m_clock.startSteady();
        else
            maybeStartSink();
    }

    // The frame thread: composes frames in order, holds each until the clock reaches it, and skips
    // those that are too late. The first frame, composed while the clock stands, is what lets
    // playback start.
    void runFrames()
    {
        const MediaTime frameDuration = m_item->videoComposition.frameDuration;
        const int64_t frameUs = toMicroseconds(frameDuration);
        bool first = true;
        try {
            CompositionReader::Options options;
            options.readAudio = false;
            auto reader = std::make_unique<CompositionReader>(
                m_item->composition, m_item->videoComposition, std::nullopt, options);
            reader->setTimeRange(MediaTimeRange::fromStartEnd(m_origin, m_item->duration));
            {
                // The same handshake with the destructor as in the audio feed: store the reader to
                // be cancelled, or see the stop flag and leave.
                std::lock_guard lock(m_readerLock);
                if (m_stop)
                    return;
                m_reader = std::move(reader);
            }
            m_reader->startReading();
            while (!m_stop) {
                std::optional<VideoSample> sample = m_reader->copyNextVideoSample();
                if (!sample)
                    break;
                if (first) {
                    first = false;
                    m_firstFrameReady = true;
                    // Queued, because the clock and the sink are started on the GUI thread. A
                    // session deleted before then takes the queued call with it.
                    QMetaObject::invokeMethod(this, [this] { frameThreadReady(); }, Qt::QueuedConnection);
                }
                const int64_t pts = toMicroseconds(sample->presentationTime);
                if (!m_clock.waitUntil(pts, m_stop))
                    return;
                // Dropped once its whole span is over. With 40000 µs per frame, one due at 1000000
                // is still shown at 1030000 and skipped at 1040000, which lets the thread catch
                // up.
                if (m_clock.now() >= pts + frameUs) {
                    ++m_dropped;
                    continue;
                }
                m_sink->present(scaledForSink(sample->image, m_sink->targetSize()), sample->presentationTime);
            }
        } catch (const Error &) {
            // A frame that cannot be made ends the playback where it is.
        }
        if (m_stop)
            return;
        // No frame came at all, as at the very end of the item or after an error. The start must
        // still be announced, or the clock would stay at the origin.
        if (first) {
            m_firstFrameReady = true;
            QMetaObject::invokeMethod(this, [this] { frameThreadReady(); }, Qt::QueuedConnection);
        }
        // Let the last frame stand for its span, then report the end.
        const int64_t endUs = toMicroseconds(m_item->duration);
        // The time left plus 200 ms: with 50 ms to go, no new round begins after 250 ms.
        const auto deadline = SteadyClock::now() + std::chrono::microseconds(std::max<int64_t>(0, endUs - m_clock.now()) + 200000);
        while (!m_stop && m_clock.now() < endUs && SteadyClock::now() < deadline)
            m_clock.waitUntil(std::min(endUs, m_clock.now() + 20000), m_stop);
        // Posted to the session itself, so the end of one that was stopped or replaced in the
        // meantime is not delivered.
        if (!m_stop)
            QMetaObject::invokeMethod(this, [this] { m_ended(); }, Qt::QueuedConnection);
    }

    std::shared_ptr<const PlayerItem> m_item;
    MediaTime m_origin;
    PlayerFrameSink *m_sink;
    PlaybackClock m_clock;
    std::function<void()> m_ended;
    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_firstFrameReady = false;
    std::atomic<int> m_dropped = 0;
    std::mutex m_readerLock;
    std::unique_ptr<CompositionReader> m_reader;
    std::thread m_frames;

    AudioMix m_mix;
    // Declared before m_feed, which keeps a reference to it, so it is also destroyed after it.
    AudioRing m_ring;
    std::unique_ptr<AudioFeed> m_feed;
    AudioPullDevice *m_device = nullptr;
    QAudioSink *m_audioSink = nullptr;
    int m_bytesPerFrame = 8;
    QTimer m_anchorTimer;
    QTimer m_primeTimer;
    // Below any real report, so a first report of 0 already counts as progress.
    int64_t m_lastProcessed = -1;
    SteadyClock::time_point m_lastProgress;
};

// Composes exact still frames on its own thread, newest request first: a request that a newer one
// replaced is skipped, and a result that a newer request overtook is dropped.
class StillRenderer {
public:
    explicit StillRenderer(PlayerFrameSink *sink)
        : m_sink(sink)
    {
        m_thread = std::thread([this] { run(); });
    }

    ~StillRenderer()
    {
        {
            std::lock_guard lock(m_lock);
            m_stop = true;
            m_wake.notify_all();
        }
        m_thread.join();
    }

    void request(std::shared_ptr<const PlayerItem> item, MediaTime t)
    {
        std::lock_guard lock(m_lock);
        // Overwrites a request that has not been picked up; the higher serial also makes the one
        // being composed outdated. Dragging through ten positions may therefore draw just a few of
        // them.
        m_pending = Request{ ++m_latest, std::move(item), t };
        m_wake.notify_all();
    }

    // Drops the pending request and any result still on its way.
    void supersede()
    {
        std::lock_guard lock(m_lock);
        // The pending request is not enough: a frame may be in the making, and the new serial
        // makes current refuse it.
        ++m_latest;
        m_pending.reset();
    }

private:
    struct Request {
        quint64 serial = 0;
        std::shared_ptr<const PlayerItem> item;
        MediaTime time;
    };

    bool current(quint64 serial)
    {
        std::lock_guard lock(m_lock);
        return serial == m_latest && !m_stop;
    }

    void run()
    {
        // Keyed on the composition, not the item: a new mix makes a new item over the same composition.
        std::shared_ptr<const Composition> generatorComposition;
        QSize generatorSize;
        std::unique_ptr<ImageGenerator> generator;
        for (;;) {
            Request request;
            {
                std::unique_lock lock(m_lock);
                // The lock is not held while composing, so request and supersede do not block the
                // GUI thread for the length of a frame.
                m_wake.wait(lock, [&] { return m_stop || m_pending.has_value(); });
                if (m_stop)
                    return;
                request = std::move(*m_pending);
                m_pending.reset();
            }
            try {
                const PlayerItem &item = *request.item;
                // Composed at the sink's size when the item can, never larger than its own size.
                const QSize target = m_sink->targetSize();
                const QSize size = item.videoCompositionAt ? fittedForSink(item.videoComposition.renderSize, target)
                                                           : item.videoComposition.renderSize;
                // The generator is kept between requests while composition and size stay the same,
                // so stepping through one item does not build a new one each time.
                if (item.composition != generatorComposition || size != generatorSize) {
                    generator.reset();
                    // The item's function for other sizes is called just when the size differs
                    // from the item's own, which requires that function to be set.
                    generator = std::make_unique<ImageGenerator>(item.composition,
                        size == item.videoComposition.renderSize ? item.videoComposition : item.videoCompositionAt(size));
                    generatorComposition = item.composition;
                    generatorSize = size;
                }
                const MediaTime t = stillTime(request.time, item);
                QImage frame = generator->copyImage(t);
                // Tested after composing and again after scaling, as both take time and play or a
                // newer request may have come meanwhile.
                if (!current(request.serial))
                    continue;
                frame = scaledForSink(frame, target);
                if (!current(request.serial))
                    continue;
                m_sink->present(std::move(frame), t);
            } catch (const Error &) {
                // Nothing to draw there: the previous frame stays.
            }
        }
    }

    PlayerFrameSink *m_sink;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::optional<Request> m_pending;
    quint64 m_latest = 0;
    bool m_stop = false;
    std::thread m_thread;
};

MediaPlayer::MediaPlayer(QObject *parent)
    : QObject(parent)
    , m_sink(new PlayerFrameSink(this))
    , m_still(std::make_unique<StillRenderer>(m_sink))
{
}

// Both threads draw into m_sink, a child of this object. They must end here, before the QObject
// destructor deletes the children.
MediaPlayer::~MediaPlayer()
{
    m_session.reset();
    m_still.reset();
}

void MediaPlayer::setAudioDevice(const QAudioDevice &device)
{
    m_device = device;
}

std::optional<QAudioDevice> MediaPlayer::outputDevice() const
{
    if (m_device)
        return m_device;
    // Asked anew for each session, so a changed default device is taken up at the next play or
    // seek.
    return QMediaDevices::defaultAudioOutput();
}

void MediaPlayer::replaceCurrentItem(std::optional<PlayerItem> item)
{
    // Read before the session is stopped, because afterwards it would be false.
    const bool wasPlaying = isPlaying();
    stopSession();
    m_still->supersede();
    // Must follow stopSession, which adds the old session's dropped frames to this count.
    m_droppedBefore = 0;
    m_position = MediaTime::zero();
    m_item = item ? std::make_shared<const PlayerItem>(std::move(*item)) : nullptr;
    ++m_itemSerial;
    if (m_item)
        requestStill();
    if (wasPlaying)
        Q_EMIT playingChanged();
}

MediaTime MediaPlayer::duration() const
{
    return m_item ? m_item->duration : MediaTime::zero();
}

void MediaPlayer::setAudioMix(const AudioMix &mix)
{
    if (!m_item)
        return;
    // The item is shared with the frame and still threads as read-only data, so a changed copy
    // takes its place and they keep the one they have.
    auto item = std::make_shared<PlayerItem>(*m_item);
    item->audioMix = mix;
    m_item = item;
    if (m_session)
        m_session->setAudioMix(mix);
}

void MediaPlayer::redraw()
{
    if (m_item && !m_session)
        requestStill();
}

void MediaPlayer::play()
{
    if (!m_item || m_session)
        return;
    // Play at the end starts over from the beginning.
    if (m_position >= m_item->duration)
        m_position = MediaTime::zero();
    // Keeps a still that is under way from being drawn over the moving picture.
    m_still->supersede();
    m_session = std::make_unique<PlaybackSession>(m_item, m_position, m_sink, outputDevice(), [this] {
        // Queued from the session's frame thread; the session is still ours.
        sessionEnded(m_session.get());
    });
    Q_EMIT playingChanged();
}

void MediaPlayer::pause()
{
    if (!m_session)
        return;
    // Read before the session goes, since its clock goes with it. No still is requested: the last
    // frame shown stays.
    m_position = m_session->now();
    stopSession();
    Q_EMIT playingChanged();
}

void MediaPlayer::stopSession()
{
    if (!m_session)
        return;
    m_droppedBefore += m_session->dropped();
    m_session.reset();
}

void MediaPlayer::sessionEnded(PlaybackSession *session)
{
    // Guards against an end reported by a session that is no longer the current one.
    if (!session || session != m_session.get())
        return;
    // At the end exactly, which is what makes the next play start over.
    m_position = m_item->duration;
    // We are inside the session's own queued call: let it go once that has returned.
    m_droppedBefore += m_session->dropped();
    // Released at once, so listeners to the signals below already find no session, and one that
    // calls play starts a new one.
    m_session.release()->deleteLater();
    Q_EMIT playingChanged();
    Q_EMIT reachedEnd();
}

void MediaPlayer::seek(const MediaTime &time)
{
    if (!m_item)
        return;
    m_position = min(max(time, MediaTime::zero()), m_item->duration);
    if (m_session) {
        m_droppedBefore += m_session->dropped();
        // The old session is fully ended before the new one is made, so two frame threads do not
        // draw into the sink together. Playing goes on throughout, so playingChanged is not
        // emitted.
        m_session.reset();
        m_session = std::make_unique<PlaybackSession>(m_item, m_position, m_sink, outputDevice(),
            [this] { sessionEnded(m_session.get()); });
    } else {
        requestStill();
    }
}

MediaTime MediaPlayer::currentTime() const
{
    return m_session ? m_session->now() : m_position;
}

int MediaPlayer::droppedFrames() const
{
    // Adds the sessions already ended since the item was set, as a seek during playback starts a
    // new count.
    return m_droppedBefore + (m_session ? m_session->dropped() : 0);
}

bool MediaPlayer::followsAudioClock() const
{
    return m_session && m_session->followsAudio();
}

double MediaPlayer::clockSeconds() const
{
    return m_session ? m_session->clockSeconds() : m_position.seconds();
}

void MediaPlayer::requestStill()
{
    m_still->request(m_item, m_position);
}

} // namespace corvelle
