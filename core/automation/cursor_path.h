#pragma once

#include "core/model/edits.h"
#include "core/model/geometry.h"
#include "core/model/input_event.h"
#include "core/model/time_range.h"

#include <QList>
#include <cstdint>
#include <optional>

#include <vector>

namespace corvelle {

// The smoothed pointer track of a recording, sampled 240 times a second over [0, duration], and the
// click, press and idle questions the renderer asks of it every frame.
//
// Immutable once built and shared between threads (std::shared_ptr<const CursorPath>); every query is
// const and allocation-free except activeClicks().
//
// The track is stored in runs: wherever the target holds still long enough for the spring to have settled
// (more than about 5 s without pointer activity, including everything past the last sample), the samples
// are not stored but held at the last computed value. A duration or event time read from a damaged file
// (1e7 s) therefore costs no memory, and positions agree with the fully sampled track to within 1e-12.
class CursorPath {
public:
    static constexpr double rate = 240.0;

    CursorPath(
        const QList<InputEvent> &events, double duration, double smoothing, const QList<TimeRange> &boost);

    double duration() const { return m_duration; }
    const QList<InputEvent> &clicks() const { return m_clicks; }
    bool isEmpty() const { return m_sampleCount == 0; }

    // ceil(duration x 240) + 1 when not empty, else 0: the samples the track stands for.
    std::int64_t sampleCount() const { return m_sampleCount; }
    // The samples actually held in memory, and the bytes the track takes.
    std::size_t storedSampleCount() const { return m_xs.size(); }
    std::size_t trackBytes() const
    {
        return (m_xs.capacity() + m_ys.capacity()) * sizeof(double) + m_runs.capacity() * sizeof(Run);
    }

    std::optional<Point> position(double time) const;
    // The clicks at most `window` seconds before time, in time order: the latest maxActiveClicks of them,
    // as more effects at once draw nothing more but a frame's time would grow with them.
    QList<InputEvent> activeClicks(double time, double window) const;
    static constexpr qsizetype maxActiveClicks = 32;
    bool isPressed(double time) const;
    double idleTime(double time) const;
    double visibility(double time, bool hideWhenIdle, double delay) const;

private:
    struct Run {
        std::int64_t firstSample;
        std::size_t offset;
        std::size_t count;
    };

    Point sample(std::int64_t index) const;

    double m_duration = 0;
    std::int64_t m_sampleCount = 0;
    std::vector<double> m_xs;
    std::vector<double> m_ys;
    std::vector<Run> m_runs;
    std::vector<double> m_moveTimes;
    QList<InputEvent> m_clicks;
    std::vector<double> m_downs;
    std::vector<double> m_ups;
};

// Stronger cursor smoothing inside sped-up stretches whose speed segment asks for it.
namespace CursorSmoothing {

inline constexpr double boosted = 0.95;
inline constexpr double edge = 0.4;

QList<TimeRange> ranges(const QList<SpeedSegment> &speeds);
double weight(double time, const QList<TimeRange> &ranges, double edge);
double smoothing(double time, double base, const QList<TimeRange> &ranges);

} // namespace CursorSmoothing

} // namespace corvelle
