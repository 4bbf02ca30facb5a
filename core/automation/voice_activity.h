#pragma once

#include "core/automation/loudness_envelope.h"
#include "core/model/cancel_token.h"
#include "core/model/time_range.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace corvelle {

// The outcome of looking for voice in a file. A caller stores `ranges` as a recording's voice ranges
// for `found` and `noAudio` (a file without an audio track has no speech), and leaves them absent
// after `readFailed` or `cancelled`, so a later open tries again.
struct VoiceDetection {
    enum class Status { found, noAudio, readFailed, cancelled };

    Status status = Status::found;
    QList<TimeRange> ranges;
    QString error; // the reader's message, for readFailed

    bool operator==(const VoiceDetection &) const = default;
};

// Per-frame levels in dB of 16 kHz mono audio, 800 samples (0.05 s) a frame, for voice detection.
// Frames run on across pushes; an unfinished last frame is dropped.
class VoiceLevelMeter {
public:
    static constexpr int sampleRate = 16000;
    static constexpr int frameSamples = 800;
    static constexpr double frameSeconds = 0.05;

    void push(const float *mono, int64_t samples);
    const QList<float> &levels() const { return m_levels; }

private:
    double m_sum = 0;
    int m_count = 0;
    QList<float> m_levels;
};

// Finds the stretches of a microphone track in which somebody speaks, from the sound level alone.
namespace VoiceActivity {

VoiceDetection detect(const QString &path, const CancelToken &cancel = {});
// Voice ranges from per-frame levels in dB: threshold 12 dB above the 10th-percentile floor (never
// below -48 dB), pauses under 0.45 s bridged, ranges under 0.25 s dropped, then widened by 0.15 s
// before and 0.2 s after within the levels' span.
QList<TimeRange> ranges(const QList<float> &levelsDb, double frame);

// Voice detection and the loudness envelope of one file from a single decode, for callers that need
// both. The envelope is absent when the file could not be read.
struct Analysis {
    VoiceDetection voice;
    std::optional<LoudnessEnvelope> envelope;
};
Analysis analyse(const QString &path, const CancelToken &cancel = {});

} // namespace VoiceActivity

} // namespace corvelle
