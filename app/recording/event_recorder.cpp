/*
 * Turns pointer, keyboard and focus events into journal lines stamped in recording time. The tap's
 * callback converts each event and appends it to a locked buffer; a timer on the GUI thread swaps
 * that buffer out every second and writes it. Batches whose write failed wait in a second, bounded
 * list and go out ahead of newer ones. start() creates the tap and the flush timer's first run,
 * followFrame() keeps the captured area current, and stop() ends the sources before the last
 * flush.
 */
#include "app/recording/event_recorder.h"

#include "app/platform/host_time.h"
#include "app/platform/x11_event_tap.h"
#include "app/recording/recording_clock.h"
#include "core/storage/event_journal.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace corvelle {

namespace {

constexpr int flushIntervalMs = 1000;
// One batch a second: a minute of batches kept while the journal cannot be written.
constexpr qsizetype keptBatches = qsizetype(EventRecorder::keptBacklogSeconds * 1000 / flushIntervalMs);

} // namespace

// Both clock lambdas hold a share of the clock, so it lives as long as the last copy of this
// EventClock.
EventClock EventClock::of(std::shared_ptr<const RecordingClock> clock)
{
    return EventClock {
        .mediaTime = [clock](double hostTime) { return clock->mediaTime(hostTime); },
        .now = [clock] { return clock->now(); },
        .hostNow = [] { return RecordingClock::hostNow(); },
    };
}

EventRecorder::EventRecorder(EventClock clock, QString journalPath, QRectF frame)
    : EventRecorder(
        std::move(clock), std::move(journalPath), frame, [](std::function<void(const TapEvent &)> handler) {
            return std::make_unique<X11EventTap>(std::move(handler));
        })
{
}

EventRecorder::EventRecorder(EventClock clock, QString journalPath, QRectF frame, TapFactory tapFactory)
    : m_clock(std::move(clock))
    , m_journal(std::move(journalPath))
    , m_tapFactory(std::move(tapFactory))
    , m_frame(frame)
{
    m_flushTimer.setInterval(flushIntervalMs);
    QObject::connect(&m_flushTimer, &QTimer::timeout, [this] { flush(); });
    QObject::connect(&m_followTimer, &QTimer::timeout, [this] {
        if (m_frameSource)
            setFrame(m_frameSource());
    });
}

// Reads the area once right away, so events before the first tick already use it. An empty
// function ends the following, and after stop() the timer is not started again.
void EventRecorder::followFrame(std::function<QRectF()> frame, int intervalMs)
{
    m_frameSource = std::move(frame);
    if (m_frameSource)
        setFrame(m_frameSource());
    m_followTimer.setInterval(intervalMs);
    if (m_frameSource && !m_stopped)
        m_followTimer.start();
    else
        m_followTimer.stop();
}

EventRecorder::~EventRecorder()
{
    // The tap thread calls into this object: it must be gone before the members are.
    if (m_tap)
        m_tap->stop();
}

double EventRecorder::hostNow() const
{
    return m_clock.hostNow ? m_clock.hostNow() : monotonicSeconds();
}

// A tap that is missing or fails to start is not fatal: marks and appActivated() still reach the
// buffer, so the flush timer runs in either case.
void EventRecorder::start()
{
    if (m_tapFactory) {
        m_tap = m_tapFactory([this](const TapEvent &event) { handleTapEvent(event); });
        if (m_tap && !m_tap->start())
            m_tap.reset();
    }
    m_keyboardEnabled = m_tap && m_tap->keyboardEnabled();
    if (m_tap) {
        // The pointer may rest for a while, so its present place is recorded as a first move;
        // otherwise its position would be unknown until it moved.
        if (const auto position = m_tap->pointerPosition()) {
            if (const auto t = m_clock.mediaTime(hostNow())) {
                const QPointF point = normalised(*position);
                append(InputEvent { .t = *t, .type = InputEventType::move, .x = point.x(), .y = point.y() });
            }
        }
    }
    m_flushTimer.start();
}

void EventRecorder::setFrame(const QRectF &frame)
{
    std::lock_guard guard(m_frameLock);
    m_frame = frame;
}

// Maps a root position to fractions of the captured area. With the area at (100, 50) sized 800 ×
// 400, the point (500, 150) becomes (0.5, 0.25). Points outside are not clamped and fall below 0
// or above 1; the minimum divisor of 1 covers an empty area.
QPointF EventRecorder::normalised(const QPointF &rootPosition) const
{
    QRectF frame;
    {
        std::lock_guard guard(m_frameLock);
        frame = m_frame;
    }
    return QPointF((rootPosition.x() - frame.left()) / std::max(frame.width(), 1.0),
        (rootPosition.y() - frame.top()) / std::max(frame.height(), 1.0));
}

void EventRecorder::append(InputEvent event)
{
    std::lock_guard guard(m_lock);
    m_buffer.append(std::move(event));
}

void EventRecorder::handleTapEvent(const TapEvent &event)
{
    // Focus changes are kept even when the clock has no time for them, stamped 0; the other kinds
    // are dropped in that case.
    if (event.kind == TapEvent::Kind::focus) {
        const double t = m_clock.mediaTime(event.hostTime).value_or(0);
        append(InputEvent { .t = t, .type = InputEventType::focus, .app = event.app });
        return;
    }
    if (event.kind == TapEvent::Kind::pointer) {
        // The starting value of -1 lets the first move through. After that, moves less than 1/120
        // s after the last counted one are skipped: of moves at 0, 4 and 9 ms, the one at 4 ms
        // goes. Drags share this limit, buttons and keys do not.
        if (m_lastMove >= 0 && event.hostTime - m_lastMove < moveInterval)
            return;
        // Counted before the clock is asked, so a move dropped for want of a time still throttles.
        m_lastMove = event.hostTime;
    }
    const std::optional<double> t = m_clock.mediaTime(event.hostTime);
    if (!t)
        return;
    const QPointF point = normalised(event.position);
    InputEvent recorded { .t = *t, .x = point.x(), .y = point.y() };
    switch (event.kind) {
    case TapEvent::Kind::pointer:
        recorded.type = event.dragging ? InputEventType::drag : InputEventType::move;
        break;
    case TapEvent::Kind::buttonDown:
    case TapEvent::Kind::buttonUp: {
        const bool down = event.kind == TapEvent::Kind::buttonDown;
        if (event.button >= 4 && event.button <= 7) {
            // Wheel steps: one scroll per press, releases carry nothing.
            if (!down)
                return;
            recorded.type = InputEventType::scroll;
            break;
        }
        recorded.type = down ? InputEventType::down : InputEventType::up;
        // X numbers the buttons from 1: left (1) becomes 0, right (3) becomes 1, and the middle
        // and extra buttons all become 2. Modifiers are stored only with a left or right press.
        recorded.button = event.button == 1 ? 0 : event.button == 3 ? 1 : 2;
        if (down && *recorded.button < 2)
            recorded.mods = event.mods;
        break;
    }
    case TapEvent::Kind::key:
        recorded.type = InputEventType::key;
        if (event.keyCode >= 0)
            recorded.keyCode = event.keyCode;
        if (!event.chars.isEmpty())
            recorded.chars = event.chars;
        recorded.mods = event.mods;
        break;
    case TapEvent::Kind::focus:
        return;
    }
    append(std::move(recorded));
}

void EventRecorder::appActivated(const std::optional<QString> &app)
{
    const double t = m_clock.mediaTime(hostNow()).value_or(0);
    append(InputEvent { .t = t, .type = InputEventType::focus, .app = app });
}

void EventRecorder::mark(InputEventType type)
{
    // The clock's present time: while paused, the last instant before the pause.
    const double t = m_clock.now ? m_clock.now() : m_clock.mediaTime(hostNow()).value_or(0);
    append(InputEvent { .t = t, .type = type });
}

void EventRecorder::flush()
{
    QList<InputEvent> taken;
    {
        std::lock_guard guard(m_lock);
        // Swapping empties the buffer in one step, so the tap thread waits for neither the joining
        // of batches nor the file.
        taken.swap(m_buffer);
    }
    if (!taken.isEmpty()) {
        m_unwritten.append(std::move(taken));
        // At most 60 batches stay; beyond that the oldest are lost first.
        while (m_unwritten.size() > keptBatches)
            m_unwritten.removeFirst();
    }
    if (m_unwritten.isEmpty())
        return;
    QList<InputEvent> batch;
    for (const QList<InputEvent> &kept : std::as_const(m_unwritten))
        batch.append(kept);
    const QFileInfo before(m_journal);
    const bool existed = before.exists();
    // The length before the write is what the rollback below cuts the file back to; a file that
    // did not exist before is removed instead.
    const qint64 sizeBefore = existed ? before.size() : 0;
    try {
        EventJournal::appendLines(batch, m_journal);
        m_unwritten.clear();
    } catch (...) {
        // Keep the batch for the next flush; undo a write that got part-way so no event lands twice.
        if (QFileInfo(m_journal).exists()) {
            if (existed)
                QFile::resize(m_journal, sizeBefore);
            else
                QFile::remove(m_journal);
        }
    }
}

void EventRecorder::stop()
{
    // The tap ends before the flush, so events it has already delivered are in the buffer for the
    // last write.
    if (m_tap) {
        m_tap->stop();
        m_tap.reset();
    }
    m_flushTimer.stop();
    m_followTimer.stop();
    m_stopped = true;
    flush();
}

} // namespace corvelle
