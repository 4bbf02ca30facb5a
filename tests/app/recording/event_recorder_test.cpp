/*
 * Feeds hand-made tap events to an EventRecorder and checks what comes back from its journal file,
 * so recording, batching and the stored format are tested together. Most tests use the Recorder
 * fixture, whose clock is moved by hand: the recorder turns an event's host time into recording
 * time through that clock, and its position into a fraction of the frame. Events wait in the
 * recorder until flush or stop writes them, so a test has to call one of these before it reads the
 * journal. The write-failure tests lower the process's file size limit for a while to make that
 * step fail, and the last test checks the password prompt rule of the X11 tap on its own.
 */
#include "app/recording/event_recorder.h"

#include "app/platform/x11_event_tap.h"
#include "app/recording/recording_clock.h"
#include "core/storage/event_journal.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/resource.h>

namespace corvelle::test {

namespace {

// A clock started at host time 100 that can be paused; recording time = host time - 100 outside pauses.
struct FakeClock {
    // Host time in seconds, which moves when a test assigns it.
    double now = 100;
    // While set, host times from this one on have no recording time.
    std::optional<double> pauseStart;

    // The closures hold this object's address and read its fields at each call. A test can
    // therefore move the time after the recorder is built, but the clock must stay in place for as
    // long as the recorder uses it.
    EventClock eventClock()
    {
        return EventClock {
            .mediaTime = [this](double host) -> std::optional<double> {
                // With a pause at 105, host 104.9 gives 4.9 while 105 and later give nothing, as
                // do times before the start at 100.
                if (host < 100 || (pauseStart && host >= *pauseStart))
                    return std::nullopt;
                return host - 100;
            },
            .now =
                [this] {
                    // During a pause the time stands one microsecond before it, so a pause at 105
                    // reads as 4.999999 and still sorts ahead of whatever follows at 5.
                    const double host = pauseStart ? *pauseStart - 0.000001 : now;
                    return host < 100 ? 0 : host - 100;
                },
            .hostNow = [this] { return now; },
        };
    }
};

TapEvent tap(TapEvent::Kind kind, double hostTime, QPointF position = {})
{
    TapEvent event;
    event.kind = kind;
    event.hostTime = hostTime;
    event.position = position;
    return event;
}

// The fixed position (10, 20) is the top left corner of the Recorder fixture's frame, so these
// events normalise to (0, 0) there.
TapEvent button(TapEvent::Kind kind, double hostTime, int x11Button, QStringList mods = {})
{
    TapEvent event = tap(kind, hostTime, { 10, 20 });
    event.button = x11Button;
    event.mods = std::move(mods);
    return event;
}

// The order of the members matters: the journal path needs the directory, and the recorder needs
// the clock and the path. They are destroyed in reverse, so the recorder goes while its clock and
// directory still exist.
struct Recorder {
    QTemporaryDir dir;
    FakeClock clock;
    QString journal = dir.filePath(QStringLiteral("events.jsonl"));
    // The frame has its origin at (10, 20) and measures 200 by 100, so the point (110, 70) becomes
    // (0.5, 0.5). The null last argument means there is no tap, and events come from the tests
    // alone.
    EventRecorder recorder { clock.eventClock(), journal, QRectF(10, 20, 200, 100), nullptr };

    // Flushes first, because events still waiting in the recorder are not in the file yet.
    QList<InputEvent> written()
    {
        recorder.flush();
        return EventJournal::read(journal);
    }
};

// Makes writes past `bytes` fail (EFBIG) while alive; a write that crosses the limit stops part-way.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
        // write return an error that the recorder can handle. The signal stays ignored after this
        // object is gone.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit limit = m_saved;
        // Lowers the soft limit alone. The hard limit keeps its value, which is what lets the
        // destructor raise the soft one again without privileges.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_saved); }

private:
    rlimit m_saved {};
};

} // namespace

// One 120th of a second is about 8.3 ms, counted from the last move that was kept. The drag at
// 101.023 shows this: it comes 4 ms after the dropped one at 101.019 but 9 ms after the kept one
// at 101.014, so it is written. Moves and drags share the one interval.
TEST(EventRecorder, PointerMovesAreThrottledToOnePer120thOfASecond)
{
    Recorder r;
    auto move = [&](double host, bool dragging = false) {
        TapEvent event = tap(TapEvent::Kind::pointer, host, { 110, 70 });
        event.dragging = dragging;
        r.recorder.handleTapEvent(event);
    };
    move(101.000);
    move(101.005); // 5 ms after: dropped
    move(101.014); // 14 ms after the first: kept
    move(101.019, true); // a drag 5 ms after a move: dropped too
    move(101.023, true); // 9 ms: kept
    const QList<InputEvent> events = r.written();
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events[0].type, InputEventType::move);
    EXPECT_NEAR(events[0].t, 1.0, 1e-9);
    EXPECT_EQ(events[0].x, 0.5);
    EXPECT_EQ(events[0].y, 0.5);
    EXPECT_NEAR(events[1].t, 1.014, 1e-9);
    EXPECT_EQ(events[2].type, InputEventType::drag);
    // Fields that do not apply to a pointer event must be absent, not zero or empty.
    EXPECT_FALSE(events[2].button || events[2].mods || events[2].keyCode);
}

TEST(EventRecorder, PositionsAreNormalisedToTheFrameWithoutClamping)
{
    Recorder r;
    // Each pair is a root position and its expected fraction. In the last, (0 - 10) / 200 = -0.05
    // and (70 - 20) / 100 = 0.5, so a pointer left of the frame keeps its negative x.
    const std::pair<QPointF, QPointF> cases[] = {
        { { 10, 20 }, { 0, 0 } },
        { { 210, 120 }, { 1, 1 } },
        { { 0, 70 }, { -0.05, 0.5 } },
    };
    double host = 101;
    for (const auto &[root, expected] : cases) {
        r.recorder.handleTapEvent(tap(TapEvent::Kind::pointer, host, root));
        // Steps of 100 ms keep the pointer events clear of the throttle.
        host += 0.1;
    }
    // A frame of no size divides by 1.
    r.recorder.setFrame(QRectF(10, 20, 0, 0));
    r.recorder.handleTapEvent(tap(TapEvent::Kind::pointer, host, { 13, 24 }));
    const QList<InputEvent> events = r.written();
    ASSERT_EQ(events.size(), 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(*events[i].x, cases[i].second.x()) << i;
        EXPECT_DOUBLE_EQ(*events[i].y, cases[i].second.y()) << i;
    }
    // The origin is still subtracted: 13 - 10 = 3 and 24 - 20 = 4, each divided by 1.
    EXPECT_EQ(events[3].x, 3);
    EXPECT_EQ(events[3].y, 4);
}

TEST(EventRecorder, PositionsFollowAMovingFrame)
{
    Recorder r;
    QRectF window(100, 100, 200, 100);
    // The window's first place counts at once, before the event loop runs: the press at x 10 gives
    // (10 - 100) / 200 = -0.45.
    r.recorder.followFrame([&] { return window; }, 5);
    r.recorder.handleTapEvent(button(TapEvent::Kind::buttonDown, 101, 1)); // (10, 20) root
    window.moveTo(0, 0);
    QThread::msleep(20);
    // The new place is picked up from the event loop, so without this call the release would still
    // be measured against the old frame. With the window at (0, 0) it gives 10 / 200 = 0.05 and 20
    // / 100 = 0.2.
    QCoreApplication::processEvents();
    r.recorder.handleTapEvent(button(TapEvent::Kind::buttonUp, 101.1, 1));
    const QList<InputEvent> events = r.written();
    ASSERT_EQ(events.size(), 2);
    EXPECT_DOUBLE_EQ(*events[0].x, -0.45);
    EXPECT_DOUBLE_EQ(*events[1].x, 0.05);
    EXPECT_DOUBLE_EQ(*events[1].y, 0.2);
}

TEST(EventRecorder, ButtonsMapToLeftRightAndOtherAndTheWheelToScrolls)
{
    Recorder r;
    using K = TapEvent::Kind;
    const QStringList shift { QStringLiteral("shift") };
    r.recorder.handleTapEvent(button(K::buttonDown, 101, 1));
    r.recorder.handleTapEvent(button(K::buttonUp, 101.1, 1, shift));
    r.recorder.handleTapEvent(button(K::buttonDown, 101.2, 3, shift));
    r.recorder.handleTapEvent(button(K::buttonUp, 101.3, 3));
    r.recorder.handleTapEvent(button(K::buttonDown, 101.4, 2, shift));
    r.recorder.handleTapEvent(button(K::buttonUp, 101.5, 2));
    r.recorder.handleTapEvent(button(K::buttonDown, 101.6, 9));
    // X11 reports the wheel as buttons 4 to 7, each with a press and a release. The press becomes
    // one scroll and the release is dropped, so these eight events give four. They share one host
    // time, which shows that scrolls are not throttled like moves.
    for (int wheel = 4; wheel <= 7; ++wheel) {
        r.recorder.handleTapEvent(button(K::buttonDown, 101.7, wheel));
        r.recorder.handleTapEvent(button(K::buttonUp, 101.7, wheel));
    }
    const QList<InputEvent> events = r.written();
    struct Expected {
        InputEventType type;
        std::optional<int> button;
        std::optional<QStringList> mods;
    };
    // X11 buttons 1, 3 and 2 become 0, 1 and 2, and button 9 also becomes 2. Modifiers are kept
    // for left and right presses; those of releases and of other buttons are left out even when
    // the tap supplied them, as with the shift on the middle press.
    const Expected expected[] = {
        { InputEventType::down, 0, QStringList {} }, // present and empty
        { InputEventType::up, 0, std::nullopt },
        { InputEventType::down, 1, shift },
        { InputEventType::up, 1, std::nullopt },
        { InputEventType::down, 2, std::nullopt },
        { InputEventType::up, 2, std::nullopt },
        { InputEventType::down, 2, std::nullopt },
        { InputEventType::scroll, std::nullopt, std::nullopt },
        { InputEventType::scroll, std::nullopt, std::nullopt },
        { InputEventType::scroll, std::nullopt, std::nullopt },
        { InputEventType::scroll, std::nullopt, std::nullopt },
    };
    ASSERT_EQ(events.size(), qsizetype(std::size(expected)));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(events[i].type, expected[i].type) << i;
        EXPECT_EQ(events[i].button, expected[i].button) << i;
        EXPECT_EQ(events[i].mods, expected[i].mods) << i;
        EXPECT_EQ(events[i].x, 0) << i;
    }
}

TEST(EventRecorder, KeysKeepTheirCodeCharactersAndModifiers)
{
    Recorder r;
    TapEvent key = tap(TapEvent::Kind::key, 102, { 110, 70 });
    key.keyCode = 1;
    // A control character, which has to survive being written to and read from the journal's text.
    key.chars = QStringLiteral("\x13");
    key.mods = { QStringLiteral("shift"), QStringLiteral("ctrl") };
    r.recorder.handleTapEvent(key);
    TapEvent silent = tap(TapEvent::Kind::key, 102.1, { 110, 70 });
    silent.keyCode = 122; // F1 gives no characters
    r.recorder.handleTapEvent(silent);
    const QList<InputEvent> events = r.written();
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].keyCode, 1);
    EXPECT_EQ(events[0].chars, QStringLiteral("\x13"));
    EXPECT_EQ(events[0].mods, key.mods);
    EXPECT_EQ(events[0].x, 0.5);
    EXPECT_EQ(events[1].keyCode, 122);
    EXPECT_FALSE(events[1].chars.has_value());
    // Characters and modifiers differ when there are none: the characters are absent, the
    // modifiers are present as an empty list.
    EXPECT_EQ(events[1].mods, QStringList {});
}

TEST(EventRecorder, NothingIsRecordedWhilePausedButFocusAndMarksAre)
{
    Recorder r;
    r.clock.now = 105;
    // Marked while the clock still runs, so it gets the exact time 105 - 100 = 5.
    r.recorder.mark(InputEventType::pause);
    r.clock.pauseStart = 105;
    r.clock.now = 106;
    r.recorder.handleTapEvent(tap(TapEvent::Kind::pointer, 106, { 50, 50 }));
    r.recorder.handleTapEvent(button(TapEvent::Kind::buttonDown, 106, 1));
    TapEvent key = tap(TapEvent::Kind::key, 106);
    key.keyCode = 0;
    r.recorder.handleTapEvent(key);
    // Focus is kept during a pause although its host time has no recording time, and it is then
    // written with time 0.
    TapEvent focus = tap(TapEvent::Kind::focus, 106);
    focus.app = QStringLiteral("Firefox");
    r.recorder.handleTapEvent(focus);
    // A mark while the clock is paused lands just before the pause.
    r.recorder.mark(InputEventType::pause);
    r.clock.pauseStart.reset();
    // The pause has been lifted and the host time is 106, so this focus lands at 6. Without an
    // application name the field stays absent.
    r.recorder.appActivated(std::nullopt);
    const QList<InputEvent> events = r.written();
    ASSERT_EQ(events.size(), 4);
    EXPECT_EQ(events[0].type, InputEventType::pause);
    EXPECT_DOUBLE_EQ(events[0].t, 5);
    EXPECT_EQ(events[1].type, InputEventType::focus);
    EXPECT_EQ(events[1].t, 0);
    EXPECT_EQ(events[1].app, QStringLiteral("Firefox"));
    EXPECT_NEAR(events[2].t, 5 - 0.000001, 1e-9);
    EXPECT_EQ(events[3].type, InputEventType::focus);
    EXPECT_DOUBLE_EQ(events[3].t, 6);
    EXPECT_FALSE(events[3].app.has_value());
}

TEST(EventRecorder, OnTheTakesRecordingClock)
{
    QTemporaryDir dir;
    const QString journal = dir.filePath(QStringLiteral("events.jsonl"));
    auto clock = std::make_shared<RecordingClock>();
    // A start five seconds in the past lets the test place a press at 2 s and a pause at 5 s
    // without waiting for them.
    const double start = RecordingClock::hostNow() - 5;
    clock->start(start);
    EventRecorder recorder(EventClock::of(clock), journal, QRectF(0, 0, 100, 100), nullptr);
    recorder.handleTapEvent(button(TapEvent::Kind::buttonDown, start + 2, 1));
    clock->pause(start + 5);
    recorder.mark(InputEventType::pause);
    recorder.handleTapEvent(button(TapEvent::Kind::buttonUp, start + 5.5, 1)); // paused: dropped
    // No flush comes before this, so stop itself has to write the waiting events.
    recorder.stop();
    const QList<InputEvent> events = EventJournal::read(journal);
    ASSERT_EQ(events.size(), 2);
    EXPECT_DOUBLE_EQ(events[0].t, 2);
    EXPECT_EQ(events[1].type, InputEventType::pause);
    EXPECT_NEAR(events[1].t, 5 - 0.000001, 1e-7);
}

TEST(EventRecorder, StopWithoutEventsWritesNoJournal)
{
    Recorder r;
    r.recorder.start(); // no tap: no initial position either
    r.recorder.stop();
    EXPECT_FALSE(QFile::exists(r.journal));
}

TEST(EventRecorder, AFailedBatchIsKeptAndWrittenOnceLater)
{
    Recorder r;
    r.recorder.handleTapEvent(button(TapEvent::Kind::buttonDown, 101, 1));
    r.recorder.flush();
    // The size of one written line, from which the limits below are worked out.
    const qint64 firstSize = QFileInfo(r.journal).size();
    ASSERT_GT(firstSize, 0);

    r.recorder.handleTapEvent(button(TapEvent::Kind::buttonUp, 102, 1));
    r.recorder.handleTapEvent(button(TapEvent::Kind::buttonDown, 103, 3));
    {
        // Room for the batch's first line and part of its second: the write stops part-way and fails.
        FileSizeLimit limit { rlim_t(2 * firstSize + 5) };
        r.recorder.flush();
    }
    EXPECT_EQ(QFileInfo(r.journal).size(), firstSize) << "the cut-off write is undone";
    {
        // The file is already this long, so not one more byte fits. The second failure must leave
        // all three waiting events in place.
        FileSizeLimit limit { rlim_t(firstSize) };
        r.recorder.handleTapEvent(button(TapEvent::Kind::buttonUp, 104, 3));
        r.recorder.flush();
    }
    // The limits are lifted by now, so this writes the three waiting events in one go.
    r.recorder.stop();
    const QList<InputEvent> events = EventJournal::read(r.journal);
    ASSERT_EQ(events.size(), 4);
    // Times 1, 2, 3 and 4 in this order show that nothing was lost, repeated or moved by the two
    // failures.
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(events[i].t, 1 + i) << i;
}

TEST(EventRecorder, AJournalThatCannotBeCreatedLeavesNoFile)
{
    Recorder r;
    r.recorder.handleTapEvent(button(TapEvent::Kind::buttonDown, 101, 1));
    {
        // Ten bytes are too few for one event line, so the very first write fails after the file
        // has been opened.
        FileSizeLimit limit(10);
        r.recorder.flush();
    }
    EXPECT_FALSE(QFile::exists(r.journal));
    // The event outlived the failure and is written now, once.
    r.recorder.flush();
    EXPECT_EQ(EventJournal::read(r.journal).size(), 1);
}

TEST(EventRecorder, PasswordPromptRule)
{
    struct Case {
        const char *instance, *className, *title;
        bool prompt;
    };
    // The instance or the class name can mark a prompt, and so can a title that asks for a
    // password. The name of a prompt program in a title does not count, as the last row shows with
    // a browser page.
    const Case cases[] = {
        { "pinentry", "Pinentry", "", true },
        { "", "Pinentry-gtk-2", "", true },
        { "gcr-prompter", "Gcr-prompter", "", true },
        { "ssh-askpass", "", "", true },
        { "polkit-gnome-authentication-agent-1", "Polkit-gnome-authentication-agent-1", "", true },
        { "lxpolkit", "Lxpolkit", "", true },
        { "xterm", "XTerm", "Enter Password", true },
        { "xterm", "XTerm", "~/src", false },
        { "navigator", "firefox", "Pinentry docs", false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(X11EventTap::isPasswordPrompt(QString::fromLatin1(c.instance),
                      QString::fromLatin1(c.className), QString::fromLatin1(c.title)),
            c.prompt)
            << c.instance << " " << c.className << " " << c.title;
}

} // namespace corvelle::test
