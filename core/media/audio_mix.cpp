/*
 * Keeps a track's volume settings in the order they were made and finds the volume at a given time
 * by scanning them all.
 */
#include "core/media/audio_mix.h"

#include <algorithm>

namespace corvelle {

void AudioMixInputParameters::setVolumeRamp(float startVolume, float endVolume, const MediaTimeRange &range)
{
    m_points.append(Point { range, startVolume, endVolume });
}

void AudioMixInputParameters::setVolume(float volume, const MediaTime &at)
{
    m_points.append(Point { MediaTimeRange(at, MediaTime(0, at.timeScale)), volume, volume });
}

float AudioMixInputParameters::volume(const MediaTime &t) const
{
    // The latest setting that starts at or before t decides: inside a ramp its interpolation,
    // after it its end volume.
    const Point *current = nullptr;
    for (const Point &p : m_points) {
        // The second comparison also accepts equal starts, so of two settings at one time the
        // later made wins.
        if (p.range.start <= t && (!current || current->range.start <= p.range.start))
            current = &p;
    }
    if (!current)
        return 1.0f;
    // A ramp from 0 to 1 over 2 s gives 0.25 after 0.5 s. The duration test keeps set volumes,
    // whose range is empty, out of the division.
    if (current->range.duration.value > 0 && t < current->range.end()) {
        const double f = (t - current->range.start).seconds() / current->range.duration.seconds();
        return float(current->startVolume + (current->endVolume - current->startVolume) * f);
    }
    return current->endVolume;
}

const AudioMixInputParameters *AudioMix::parameters(int trackID) const
{
    for (const AudioMixInputParameters &p : inputParameters) {
        if (p.trackID() == trackID)
            return &p;
    }
    return nullptr;
}

} // namespace corvelle
