#include "core/automation/voice_activity.h"

#include "core/media/audio_reader.h"

#include <algorithm>
#include <cmath>

namespace corvelle {

void VoiceLevelMeter::push(const float *mono, int64_t samples)
{
    for (int64_t i = 0; i < samples; ++i) {
        m_sum += double(mono[i]) * mono[i];
        if (++m_count == frameSamples) {
            const float meanSquare = float(m_sum / frameSamples);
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
    const float floor = sorted[size_t(double(c - 1) * 0.1)];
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
    if (start)
        runs.append(TimeRange(frame * double(*start), frame * double(c)));

    QList<TimeRange> bridged;
    for (const TimeRange &run : runs) {
        if (!bridged.isEmpty() && run.start - bridged.last().end < 0.45)
            bridged.last() = TimeRange(bridged.last().start, run.end);
        else
            bridged.append(run);
    }

    // Durations are differences of frame multiples: allow for rounding so 0.25 s stays.
    const double end = frame * double(c);
    QList<TimeRange> result;
    for (const TimeRange &range : bridged) {
        if (range.duration() < 0.25 - 1e-9)
            continue;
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

Analysis analyse(const QString &path, const CancelToken &cancel)
{
    try {
        AudioReader reader(path);
        const AudioFormat format = reader.format();
        LoudnessMeter loudness(format.sampleRate, format.channels);
        VoiceLevelMeter voice;
        AudioResampler toVoice(format, {VoiceLevelMeter::sampleRate, 1});
        std::vector<float> buffer(size_t(kBlockFrames) * size_t(format.channels));
        std::vector<float> mono;
        while (const int64_t frames = reader.read(buffer.data(), kBlockFrames)) {
            if (cancel.isCancelled())
                return {cancelled(), std::nullopt};
            loudness.push(buffer.data(), frames);
            mono.clear();
            toVoice.process(buffer.data(), frames, mono);
            voice.push(mono.data(), int64_t(mono.size()));
        }
        mono.clear();
        toVoice.flush(mono);
        voice.push(mono.data(), int64_t(mono.size()));
        return {found(voice.levels()), loudness.envelope()};
    } catch (const AudioReadError &error) {
        return {failure(error), std::nullopt};
    }
}

} // namespace VoiceActivity

} // namespace corvelle
