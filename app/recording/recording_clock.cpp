/*
 * Maps host-clock seconds to the seconds of a take by subtracting the start and the closed pauses.
 * start() resets the state, pause() and endPause() move one open interval into the list, and
 * finishAt() caps the result. The readers take the same mutex, so each sees a whole update.
 */
#include "app/recording/recording_clock.h"

#include "app/platform/host_time.h"

namespace corvelle {

void RecordingClock::start(double hostTime)
{
    std::lock_guard guard(m_lock);
    m_start = hostTime;
    m_pauses.clear();
    m_pauseStart.reset();
    m_end.reset();
}

void RecordingClock::finishAt(double recordingTime)
{
    std::lock_guard guard(m_lock);
    m_end = recordingTime;
}

std::optional<double> RecordingClock::endTime() const
{
    std::lock_guard guard(m_lock);
    return m_end;
}

void RecordingClock::pause(double hostTime)
{
    std::lock_guard guard(m_lock);
    if (m_start && !m_pauseStart)
        m_pauseStart = hostTime;
}

void RecordingClock::endPause(double hostTime)
{
    std::lock_guard guard(m_lock);
    if (!m_pauseStart)
        return;
    m_pauses.append({*m_pauseStart, hostTime});
    m_pauseStart.reset();
}

std::optional<double> RecordingClock::mediaTime(double hostTime) const
{
    std::lock_guard guard(m_lock);
    if (!m_start || hostTime < *m_start)
        return std::nullopt;
    if (m_pauseStart && *m_pauseStart <= hostTime)
        return std::nullopt;
    double paused = 0;
    // With a start at 100 and a pause from 110 to 115, host time 120 gives 120 - 100 - 5 = 15, 112
    // gives nothing and 115 gives 10.
    for (const auto &[begin, end] : m_pauses) {
        if (end <= hostTime)
            paused += end - begin;
        else if (begin <= hostTime)
            return std::nullopt;
    }
    const double t = hostTime - *m_start - paused;
    if (m_end && t > *m_end)
        return std::nullopt;
    return t;
}

double RecordingClock::now() const
{
    std::optional<double> pauseStart;
    {
        // The lock is released before endTime() and mediaTime() run: both lock m_lock themselves,
        // and std::mutex is not recursive.
        std::lock_guard guard(m_lock);
        pauseStart = m_pauseStart;
    }
    if (const auto end = endTime())
        return *end;
    // mediaTime() maps the pause's first instant to nothing, which value_or would turn into 0, so
    // the time asked for lies just before it.
    const double t = pauseStart ? *pauseStart - 0.000001 : hostNow();
    return mediaTime(t).value_or(0);
}

bool RecordingClock::hasStarted() const
{
    std::lock_guard guard(m_lock);
    return m_start.has_value();
}

std::optional<double> RecordingClock::startHostTime() const
{
    std::lock_guard guard(m_lock);
    return m_start;
}

std::optional<double> RecordingClock::pauseStart() const
{
    std::lock_guard guard(m_lock);
    return m_pauseStart;
}

bool RecordingClock::isPaused() const
{
    std::lock_guard guard(m_lock);
    return m_pauseStart.has_value();
}

double RecordingClock::hostNow()
{
    return monotonicSeconds();
}

} // namespace corvelle
