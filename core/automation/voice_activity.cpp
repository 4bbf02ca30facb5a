/*
 * Measures the sound level of an audio file frame by frame and derives the voiced time ranges from
 * those levels. One entry point decodes and measures on the calling thread; the other also
 * computes a loudness envelope, with decoding on the calling thread and measuring on a second one.
 * Both feed the same level meter and pass its levels to the same range search. Read errors and
 * cancellation come back as a status, not as an exception.
 */
#include "core/automation/voice_activity.h"

#include "core/media/audio_reader.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace corvelle {

void VoiceLevelMeter::push(const float *mono, int64_t samples)
{
    for (int64_t i = 0; i < samples; ++i) {
        // Sum and count persist between calls, so block sizes need not be multiples of the frame
        // length.
        m_sum += double(mono[i]) * mono[i];
        if (++m_count == frameSamples) {
            const float meanSquare = float(m_sum / frameSamples);
            // Near silence is pinned to -100 dB, since the logarithm of zero is minus infinity. A
            // mean square of 0.01 gives -20 dB.
            m_levels.push_back(meanSquare <= 1e-10f ? -100.0f : 10.0f * std::log10(meanSquare));
            m_sum = 0;
            m_count = 0;
        }
    }
}

namespace VoiceActivity {

namespace {

constexpr int64_t kBlockFrames = 16384;

VoiceDetection failure(const AudioReadError &error)
{
    if (error.reason() == AudioReadError::Reason::noAudio)
        return {VoiceDetection::Status::noAudio, {}, {}};
    return {VoiceDetection::Status::readFailed, {}, error.message()};
}

VoiceDetection cancelled()
{
    return {VoiceDetection::Status::cancelled, {}, {}};
}

VoiceDetection found(const QList<float> &levels)
{
    return {VoiceDetection::Status::found, ranges(levels, VoiceLevelMeter::frameSeconds), {}};
}

} // namespace

QList<TimeRange> ranges(const QList<float> &levelsDb, double frame)
{
    const size_t c = levelsDb.size();
    if (c == 0)
        return {};
    QList<float> sorted = levelsDb;
    std::sort(sorted.begin(), sorted.end());
    // The index rounds down: 101 levels use entry 10 of the sorted copy, and fewer than 11 use the
    // quietest.
    const float floor = sorted[size_t(double(c - 1) * 0.1)];
    // A floor of -70 dB would put the threshold at -58, so -48 applies; a floor of -40 gives -28.
    // A perfectly even level never reaches its own floor plus 12 dB, so it yields no voice however
    // loud it is.
    const float threshold = std::max(floor + 12.0f, -48.0f);

    QList<TimeRange> runs;
    std::optional<size_t> start;
    for (size_t i = 0; i < c; ++i) {
        const bool voiced = levelsDb[i] >= threshold;
        if (voiced && !start)
            start = i;
        if (!voiced && start) {
            runs.append(TimeRange(frame * double(*start), frame * double(i)));
            start.reset();
        }
    }
    // Voice that lasts to the final frame has no quiet frame after it to end the run.
    if (start)
        runs.append(TimeRange(frame * double(*start), frame * double(c)));

    // Durations are differences of frame multiples: allow for rounding, so a pause of exactly 0.45 s
    // is kept and a range of exactly 0.25 s stays, wherever they fall.
    constexpr double kSlack = 1e-9;
    // Bridging must precede the length check: two runs of 0.15 s with 0.1 s between them become
    // one of 0.4 s and survive, whereas singly both would be dropped.
    QList<TimeRange> bridged;
    for (const TimeRange &run : runs) {
        if (!bridged.isEmpty() && run.start - bridged.last().end < 0.45 - kSlack)
            bridged.last() = TimeRange(bridged.last().start, run.end);
        else
            bridged.append(run);
    }

    const double end = frame * double(c);
    QList<TimeRange> result;
    for (const TimeRange &range : bridged) {
        if (range.duration() < 0.25 - kSlack)
            continue;
        // Bridged ranges lie at least 0.45 s apart and widening uses up 0.35 s of that, so the
        // results stay in order without overlapping.
        result.append(TimeRange(std::max(range.start - 0.15, 0.0), std::min(range.end + 0.2, end)));
    }
    return result;
}

VoiceDetection detect(const QString &path, const CancelToken &cancel)
{
    try {
        AudioReader reader(path, {VoiceLevelMeter::sampleRate, 1});
        VoiceLevelMeter meter;
        std::vector<float> buffer(static_cast<size_t>(kBlockFrames));
        while (const int64_t frames = reader.read(buffer.data(), kBlockFrames)) {
            if (cancel.isCancelled())
                return cancelled();
            meter.push(buffer.data(), frames);
        }
        return found(meter.levels());
    } catch (const AudioReadError &error) {
        return failure(error);
    }
}

// Runs a bounded producer and consumer pair. The decoding loop queues blocks in the file's own
// format; the worker passes them to the loudness meter as they are and to the voice meter as 16
// kHz mono. The meters belong to the worker until the join, after which this thread reads them
// without a lock.
Analysis analyse(const QString &path, const CancelToken &cancel)
{
    std::unique_ptr<AudioReader> reader;
    try {
        reader = std::make_unique<AudioReader>(path);
    } catch (const AudioReadError &error) {
        return {failure(error), std::nullopt};
    }
    const AudioFormat format = reader->format();
    const size_t channels = size_t(format.channels);

    // Decoding takes most of the time: it runs on this thread while a second one measures, handing
    // blocks over through a short queue, so the analysis costs little more than the decode itself.
    struct Handover {
        // The mutex guards the queue and both flags. `finished` tells the worker that no more
        // blocks will come; `stop` tells the decoding loop that the worker has failed.
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::vector<float>> blocks;
        bool finished = false;
        bool stop = false;
    } handover;
    // Caps the decoded audio held in memory when measuring falls behind.
    constexpr size_t kQueuedBlocks = 8;

    LoudnessMeter loudness(format.sampleRate, format.channels);
    VoiceLevelMeter voice;
    std::exception_ptr analysisError;
    std::thread analysis([&] {
        try {
            AudioResampler toVoice(format, {VoiceLevelMeter::sampleRate, 1});
            std::vector<float> mono;
            for (;;) {
                std::vector<float> block;
                {
                    std::unique_lock lock(handover.mutex);
                    handover.changed.wait(lock, [&] { return !handover.blocks.empty() || handover.finished; });
                    // An empty queue after the wait means decoding has finished; blocks still
                    // queued at that point are measured first.
                    if (handover.blocks.empty())
                        break;
                    block = std::move(handover.blocks.front());
                    handover.blocks.pop_front();
                }
                // Wakes the decoding loop, which may be waiting for room in the queue.
                handover.changed.notify_all();
                const int64_t frames = int64_t(block.size() / channels);
                loudness.push(block.data(), frames);
                mono.clear();
                toVoice.process(block.data(), frames, mono);
                voice.push(mono.data(), int64_t(mono.size()));
            }
            mono.clear();
            // Collects the samples the resampler still holds back, so the end of the audio is
            // measured too.
            toVoice.flush(mono);
            voice.push(mono.data(), int64_t(mono.size()));
        } catch (...) {
            // An exception leaving a thread function would terminate the program, so it is carried
            // over to the calling thread. Setting `stop` also frees a decoding loop that waits on
            // a full queue nobody empties any more.
            analysisError = std::current_exception();
            std::lock_guard lock(handover.mutex);
            handover.stop = true;
            handover.changed.notify_all();
        }
    });

    std::optional<VoiceDetection> outcome;
    try {
        for (;;) {
            if (cancel.isCancelled()) {
                outcome = cancelled();
                break;
            }
            std::vector<float> block(size_t(kBlockFrames) * channels);
            const int64_t frames = reader->read(block.data(), kBlockFrames);
            if (frames == 0)
                break;
            block.resize(size_t(frames) * channels);
            std::unique_lock lock(handover.mutex);
            handover.changed.wait(lock, [&] { return handover.blocks.size() < kQueuedBlocks || handover.stop; });
            if (handover.stop)
                break;
            handover.blocks.push_back(std::move(block));
            handover.changed.notify_all();
        }
    } catch (const AudioReadError &error) {
        outcome = failure(error);
    }
    {
        std::lock_guard lock(handover.mutex);
        handover.finished = true;
        // After a cancel or read error the results are discarded, so the worker is spared the
        // queued blocks.
        if (outcome)
            handover.blocks.clear();
    }
    handover.changed.notify_all();
    // Must come before the meters and the stored exception are read, and before the locals the
    // worker refers to go out of scope.
    analysis.join();
    if (outcome)
        return {*outcome, std::nullopt};
    if (analysisError) {
        try {
            // Read errors become a status here; other exceptions from the worker pass on to the
            // caller.
            std::rethrow_exception(analysisError);
        } catch (const AudioReadError &error) {
            return {failure(error), std::nullopt};
        }
    }
    return {found(voice.levels()), loudness.envelope()};
}

} // namespace VoiceActivity

} // namespace corvelle
