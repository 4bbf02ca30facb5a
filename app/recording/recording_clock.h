#pragma once

#include <QList>

#include <mutex>
#include <optional>
#include <utility>

namespace corvelle {

// Host-clock seconds (CLOCK_MONOTONIC) to recording seconds of one take, with every pause cut out.
// Every track file, input event and pause mark of a take is placed on this one time line. Thread-safe:
// the GUI thread changes it, capture, writer and event-tap threads map times through it; the lock is
// held only for one read or update and nothing is called under it.
class RecordingClock
{
public:
    RecordingClock() = default;

    // Starts the take at host time t, forgetting any pauses.
    void start(double hostTime);
    // Opens a pause at t when started and not paused already.
    void pause(double hostTime);
    // Closes the open pause at t; nothing when not paused.
    void endPause(double hostTime);

    // The recording time of host time t, or nothing before the start or inside a pause (the instant a
    // pause begins is excluded, the instant it ends is mapped again).
    std::optional<double> mediaTime(double hostTime) const;
    // The recording time of this moment: while paused, one microsecond before the pause began; 0 before
    // the start.
    double now() const;

    // Ends the take at recording time t: later times map to nothing (capture stops only after the end
    // time is taken, and what it delivers meanwhile must not run past it) and now() stays at t.
    void finishAt(double recordingTime);
    std::optional<double> endTime() const;

    bool hasStarted() const;
    // The host time at which the take started; nothing before.
    std::optional<double> startHostTime() const;
    // The host time at which the pause in progress began.
    std::optional<double> pauseStart() const;
    bool isPaused() const;

    // Seconds of CLOCK_MONOTONIC, the time base of every capture stamp.
    static double hostNow();

private:
    mutable std::mutex m_lock;
    std::optional<double> m_start;
    QList<std::pair<double, double>> m_pauses;
    std::optional<double> m_pauseStart;
    std::optional<double> m_end;
};

} // namespace corvelle
