#pragma once

#include "core/media/media_time.h"

#include <QList>

namespace corvelle {

enum class AudioTimePitchAlgorithm {
    timeDomain, // pitch kept when a range is played faster or slower (chained atempo)
    varispeed, // pitch follows speed: no stretching, plain resampling
};

// Volume automation of one audio track of a composition. The volume is 1 until the first setting;
// a ramp holds over its range and leaves its end volume in force after it; a set volume holds from
// its time until the next setting.
class AudioMixInputParameters {
public:
    explicit AudioMixInputParameters(int trackID)
        : m_trackID(trackID)
    {
    }

    int trackID() const { return m_trackID; }
    void setVolumeRamp(float startVolume, float endVolume, const MediaTimeRange &range);
    void setVolume(float volume, const MediaTime &at);
    void setAudioTimePitchAlgorithm(AudioTimePitchAlgorithm algorithm) { m_pitch = algorithm; }
    AudioTimePitchAlgorithm audioTimePitchAlgorithm() const { return m_pitch; }

    struct Point {
        MediaTimeRange range; // a set volume has an empty range at its time
        float startVolume = 1;
        float endVolume = 1;
        bool operator==(const Point &) const = default;
    };
    // In the order they were set; the evaluation sorts by time (stable).
    const QList<Point> &points() const { return m_points; }
    float volume(const MediaTime &t) const;

    bool operator==(const AudioMixInputParameters &) const = default;

private:
    int m_trackID;
    AudioTimePitchAlgorithm m_pitch = AudioTimePitchAlgorithm::timeDomain;
    QList<Point> m_points;
};

// The per-track volumes of a composition's audio. A track without parameters plays at volume 1.
struct AudioMix {
    QList<AudioMixInputParameters> inputParameters;

    const AudioMixInputParameters *parameters(int trackID) const;
    bool operator==(const AudioMix &) const = default;
};

} // namespace corvelle
