#pragma once

#include "core/model/input_event.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace corvelle {

class RecordingClock;
class X11EventTap;
struct TapEvent;

// What the recorder needs of the take's recording clock: the recording time of a host time (none
// before the start and inside pauses), and of this moment (just before the pause while paused).
struct EventClock {
    std::function<std::optional<double>(double hostTime)> mediaTime;
    std::function<double()> now; // may be empty: the recording time of hostNow(), else 0
    std::function<double()> hostNow; // may be empty: CLOCK_MONOTONIC

    // The take's RecordingClock.
    static EventClock of(std::shared_ptr<const RecordingClock> clock);
};

// Records a take's pointer and keyboard input into its journal events.jsonl: events stamped in
// recording time, positions normalised to the captured area, appended once a second. One recorder per
// take; start(), mark() and stop() on the GUI thread. The buffer lock is never held while the clock
// is asked or the file written.
class EventRecorder {
public:
    // Listens to the X display; a test can pass none and feed handleTapEvent() itself.
    using TapFactory = std::function<std::unique_ptr<X11EventTap>(std::function<void(const TapEvent &)>)>;

    // `frame`: the captured area in root coordinates.
    EventRecorder(EventClock clock, QString journalPath, QRectF frame);
    EventRecorder(EventClock clock, QString journalPath, QRectF frame, TapFactory tapFactory);
    ~EventRecorder();
    EventRecorder(const EventRecorder &) = delete;
    EventRecorder &operator=(const EventRecorder &) = delete;

    void start();
    // A pause or resume mark at the present recording time (just before the pause when paused).
    void mark(InputEventType type);
    // Appends the buffered events; a batch that could not be written is kept for the next flush
    // (up to a minute of events), and a write cut off part-way is undone first.
    void flush();
    // Ends the tap and the timer, then flushes a last time.
    void stop();

    // The captured area moved (a window take follows its window); later events use it.
    void setFrame(const QRectF &frame);
    // Reads the captured area from `frame` on the GUI thread every `intervalMs` while recording, so
    // events land where the capture is even while a window moves.
    void followFrame(std::function<QRectF()> frame, int intervalMs = 50);
    bool keyboardEnabled() const { return m_keyboardEnabled; }

    // The tap's callback; public so tests can drive the recorder without an X server.
    void handleTapEvent(const TapEvent &event);
    // The focus observation of the active application, stamped now (0 before the start or paused).
    void appActivated(const std::optional<QString> &app);

    static constexpr double moveInterval = 1.0 / 120;
    static constexpr double keptBacklogSeconds = 60;

private:
    double hostNow() const;
    QPointF normalised(const QPointF &rootPosition) const;
    void append(InputEvent event);

    EventClock m_clock;
    QString m_journal;
    TapFactory m_tapFactory;
    std::unique_ptr<X11EventTap> m_tap;
    QTimer m_flushTimer;
    QTimer m_followTimer;
    std::function<QRectF()> m_frameSource;
    bool m_keyboardEnabled = false;
    bool m_stopped = false;

    mutable std::mutex m_frameLock; // guards m_frame only
    QRectF m_frame;
    std::mutex m_lock; // guards m_buffer only
    QList<InputEvent> m_buffer;
    double m_lastMove = -1; // tap thread only
    QList<QList<InputEvent>> m_unwritten; // GUI thread only: batches a failed write kept
};

} // namespace corvelle
