#pragma once

#include "core/model/cancel_token.h"
#include "core/model/time_range.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

namespace corvelle {

// How loud an audio file is over time: one root-mean-square amplitude (linear, all channels) per frame
// of `hop` samples, frame k covering samples k * hop to (k + 1) * hop - 1. frameSeconds is the true
// frame duration, hop / rate, which is not exactly 0.02 s when the rate does not divide evenly
// (11025 Hz gives 220-sample frames): every caller measures time with it.
struct LoudnessEnvelope {
    QList<float> values;
    double frameSeconds = 0.02;

    bool operator==(const LoudnessEnvelope &) const = default;
};

// Builds a LoudnessEnvelope while interleaved audio at the file's own rate streams past. The hop is
// the rate times 0.02 s, truncated, and at least one sample; an unfinished last frame is dropped.
class LoudnessMeter {
public:
    LoudnessMeter(int sampleRate, int channels);

    void push(const float *interleaved, int64_t frames);
    LoudnessEnvelope envelope() const;
    int hop() const { return m_hop; }

private:
    int m_hop;
    int m_channels;
    double m_frameSeconds;
    double m_sum = 0;
    int m_filled = 0;
    QList<float> m_values;
};

namespace OnDeviceTranscriber {

// The loudness envelope of a file. Throws AudioReadError when it cannot be opened or read, and
// CancelledError when the token fires.
LoudnessEnvelope loudnessEnvelope(const QString &path, const CancelToken &cancel = {});

// Splits the envelope's duration at the middle of each silence of at least minSilence inside it, so a
// long recording can be recognised in chunks without cutting through speech. Consecutive spans share
// their bounds; an envelope without contrast between speech and silence gives one span.
QList<TimeRange> speechSpans(const QList<float> &envelope, double frame, double minSilence);

} // namespace OnDeviceTranscriber

} // namespace corvelle
