/*
 * Measures loudness as one RMS value per frame of about 20 ms and uses those values to find pauses
 * where a recording can be split. loudnessEnvelope streams a file through a LoudnessMeter, which
 * carries its partial frame from one push to the next, so block boundaries do not affect the
 * values. speechSpans needs only the values and the frame length, and takes its silence threshold
 * from the recording's own quiet and loud levels.
 */
#include "core/automation/loudness_envelope.h"

#include "core/automation/cancelled_error.h"
#include "core/media/audio_reader.h"

#include <algorithm>
#include <cmath>

namespace corvelle {

LoudnessMeter::LoudnessMeter(int sampleRate, int channels)
    : m_hop(std::max(1, int(double(sampleRate) * 0.02)))
    , m_channels(std::max(channels, 1))
    , m_frameSeconds(sampleRate > 0 ? double(m_hop) / sampleRate : 0.02)
{
}

void LoudnessMeter::push(const float *interleaved, int64_t frames)
{
    const size_t channels = size_t(m_channels);
    const float *p = interleaved;
    for (int64_t i = 0; i < frames; ++i) {
        double square = 0;
        for (size_t c = 0; c < channels; ++c)
            square += double(p[c]) * p[c];
        p += channels;
        m_sum += square;
        if (++m_filled == m_hop) {
            // The mean runs over all channels: a stereo frame holding 0.5 in one channel and
            // silence in the other gives sqrt(0.25 / 2), about 0.354.
            m_values.push_back(std::sqrt(float(m_sum / (double(m_hop) * double(m_channels)))));
            m_sum = 0;
            m_filled = 0;
        }
    }
}

LoudnessEnvelope LoudnessMeter::envelope() const
{
    return {m_values, m_frameSeconds};
}

namespace OnDeviceTranscriber {

LoudnessEnvelope loudnessEnvelope(const QString &path, const CancelToken &cancel)
{
    AudioReader reader(path);
    const AudioFormat format = reader.format();
    LoudnessMeter meter(format.sampleRate, format.channels);
    // Read 500 frames' worth at a time, as a block of the envelope.
    const int64_t block = int64_t(meter.hop()) * 500;
    std::vector<float> buffer(size_t(block) * size_t(format.channels));
    while (const int64_t frames = reader.read(buffer.data(), block)) {
        if (cancel.isCancelled())
            throw CancelledError();
        meter.push(buffer.data(), frames);
    }
    return meter.envelope();
}

QList<TimeRange> speechSpans(const QList<float> &envelope, double frame, double minSilence)
{
    const int64_t c = int64_t(envelope.size());
    // Written as !(frame > 0) so that NaN is rejected along with zero and negatives.
    if (c < 2 || !(frame > 0))
        return {};
    QList<float> sorted = envelope;
    std::sort(sorted.begin(), sorted.end());
    const float p10 = sorted[size_t(double(c - 1) * 0.1)];
    const float p95 = sorted[size_t(double(c - 1) * 0.95)];
    const double total = frame * double(c);
    if (!(p95 > 2 * p10)) // no contrast between speech and silence (or not a number)
        return {TimeRange(0, std::max(total, 0.0))};

    const int64_t minRun = std::max<int64_t>(int64_t(std::floor(minSilence / frame)), 1);
    // With p10 = 0.01 and p95 = 0.26 the threshold is 0.03, just above the noise floor, so quiet
    // speech still counts as speech.
    const float threshold = p10 + (p95 - p10) * 0.08f;
    std::vector<double> cuts;
    int64_t runStart = -1;
    for (int64_t i = 0; i <= c; ++i) {
        const bool silent = i < c && envelope[size_t(i)] < threshold;
        if (silent) {
            if (runStart < 0)
                runStart = i;
            continue;
        }
        // A silence that starts or ends the file is no place to cut.
        if (runStart >= 0 && i < c && runStart >= 1 && i - runStart >= minRun)
            cuts.push_back(frame * double(runStart + i) / 2);
        runStart = -1;
    }

    QList<TimeRange> spans;
    double from = 0;
    for (double cut : cuts) {
        spans.append(TimeRange(from, cut));
        from = cut;
    }
    spans.append(TimeRange(from, total));
    return spans;
}

} // namespace OnDeviceTranscriber

} // namespace corvelle
