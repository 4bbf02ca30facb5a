// The event recorder on a real X server, driven by xdotool.
#include "app/platform/host_time.h"
#include "app/recording/event_recorder.h"
#include "app/recording/hotkeys.h"
#include "core/storage/event_journal.h"
#include "x11_test_client.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

namespace corvelle::test {

namespace {

// A recorder over the whole 1920x1200 screen whose clock started when it was made.
struct LiveRecorder {
    // Members are built in this order and destroyed in reverse: the journal path needs the
    // directory, the clock reads start, and the recorder goes away before the directory that holds
    // its journal.
    QTemporaryDir dir;
    QString journal = dir.filePath(QStringLiteral("events.jsonl"));
    double start = monotonicSeconds();
    // Host times become seconds since start: with start at 100.0, host 102.5 gives 2.5, while 99.9
    // lies before the start and gives no media time. The lambda keeps a pointer to this object, so
    // it must stay where it was built.
    EventRecorder recorder { EventClock { .mediaTime = [this](double host) -> std::optional<double> {
                                if (host < start)
                                    return std::nullopt;
                                return host - start;
                            } },
        journal, QRectF(0, 0, 1920, 1200) };

    // Recording begins with the declaration of a LiveRecorder, so whatever a test sets up above
    // that line happens before the take.
    LiveRecorder() { recorder.start(); }

    // Lets the tap catch up, stops the recorder and reads the journal.
    QList<InputEvent> finish()
    {
        // Input still on its way from the server has to be handled before the stop, and the
        // journal is read only after it.
        settle();
        recorder.stop();
        return EventJournal::read(journal);
    }

    static void settle()
    {
        // No event loop runs during a test, so it is turned by hand here: 15 rounds of 20 ms, at
        // least 300 ms in all.
        for (int i = 0; i < 15; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(20);
        }
    }
};

int xdotool(const QStringList &arguments)
{
    return runTool(QStringLiteral("xdotool"), arguments);
}

// Keeps the order of the journal, so downs[2] is the third press of the take.
QList<InputEvent> ofType(const QList<InputEvent> &events, InputEventType type)
{
    QList<InputEvent> selected;
    for (const InputEvent &event : events) {
        if (event.type == type)
            selected.append(event);
    }
    return selected;
}

} // namespace

TEST(EventTapX11, AClickRecordsDownAndUpWhereThePointerIs)
{
    // The pointer is placed before the recorder exists, which makes the starting position known:
    // 960/1920 and 600/1200 are both 0.5.
    ASSERT_EQ(xdotool({ QStringLiteral("mousemove"), QStringLiteral("960"), QStringLiteral("600") }), 0);
    LiveRecorder live;
    EXPECT_TRUE(live.recorder.keyboardEnabled());
    ASSERT_EQ(xdotool({ QStringLiteral("click"), QStringLiteral("1") }), 0);
    ASSERT_EQ(xdotool({ QStringLiteral("mousemove"), QStringLiteral("480"), QStringLiteral("300") }), 0);
    // Pointer positions come from a poll. It needs time to see 480,300 with no button held, or the
    // last move would not be the 0.25, 0.25 expected below.
    LiveRecorder::settle();
    ASSERT_EQ(xdotool({ QStringLiteral("mousedown"), QStringLiteral("1") }), 0);
    ASSERT_EQ(xdotool({ QStringLiteral("mousemove"), QStringLiteral("960"), QStringLiteral("300") }), 0);
    // The button stays down until the poll has seen the pointer at 960,300; released sooner, that
    // travel could not count as a drag.
    LiveRecorder::settle();
    ASSERT_EQ(xdotool({ QStringLiteral("mouseup"), QStringLiteral("1") }), 0);
    // X reports the wheel as buttons: 4 is one step up. It must come out as a scroll and not as a
    // press.
    ASSERT_EQ(xdotool({ QStringLiteral("click"), QStringLiteral("4") }), 0);
    // Last: the window manager answers a right click on the desktop with its menu.
    ASSERT_EQ(xdotool({ QStringLiteral("click"), QStringLiteral("3") }), 0);
    const QList<InputEvent> events = live.finish();

    // The position at the start, then the moves seen by the poll.
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.first().type, InputEventType::move);
    // Exact comparison works for these positions because 0.5 and 0.25 have exact binary values.
    EXPECT_EQ(events.first().x, 0.5);
    EXPECT_EQ(events.first().y, 0.5);
    // Moves are changes: the pointer standing still gives no second move at the same place.
    ASSERT_GE(events.size(), 2);
    EXPECT_NE(events[1].type, InputEventType::move);
    const QList<InputEvent> downs = ofType(events, InputEventType::down);
    const QList<InputEvent> ups = ofType(events, InputEventType::up);
    // The three are the first click, the start of the drag and the right click; the wheel step is
    // not among them.
    ASSERT_EQ(downs.size(), 3);
    ASSERT_EQ(ups.size(), 3);
    EXPECT_EQ(downs[0].button, 0);
    EXPECT_EQ(downs[0].mods, QStringList {});
    EXPECT_EQ(downs[0].x, 0.5);
    EXPECT_EQ(downs[0].y, 0.5);
    EXPECT_EQ(ups[0].button, 0);
    // A press without modifiers carries an empty list, whereas a release carries no list at all.
    EXPECT_FALSE(ups[0].mods.has_value());
    // X button 3, the right one, is journaled as 1, and X button 1 as 0.
    EXPECT_EQ(downs[2].button, 1);
    EXPECT_EQ(ups[2].button, 1);
    EXPECT_EQ(ofType(events, InputEventType::scroll).size(), 1);
    const QList<InputEvent> moves = ofType(events, InputEventType::move);
    ASSERT_GE(moves.size(), 2);
    // The later travel to 960,300 happened with the button held, so it is found among the drags
    // and the last move stays at 480,300.
    EXPECT_EQ(moves.last().x, 0.25);
    EXPECT_EQ(moves.last().y, 0.25);
    const QList<InputEvent> drags = ofType(events, InputEventType::drag);
    ASSERT_GE(drags.size(), 1);
    EXPECT_EQ(drags.last().x, 0.5);
    EXPECT_EQ(drags.last().y, 0.25);
    // Journal order is time order; two events may share a time.
    for (qsizetype i = 1; i < events.size(); ++i)
        EXPECT_GE(events[i].t, events[i - 1].t);
}

TEST(EventTapX11, KeysRecordTheirCodeCharactersAndModifiers)
{
    LiveRecorder live;
    ASSERT_EQ(xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+shift+s") }), 0);
    ASSERT_EQ(xdotool({ QStringLiteral("type"), QStringLiteral("a") }), 0);
    ASSERT_EQ(xdotool({ QStringLiteral("key"), QStringLiteral("F1") }), 0);
    ASSERT_EQ(xdotool({ QStringLiteral("key"), QStringLiteral("super+alt+Return") }), 0);
    const QList<InputEvent> keys = ofType(live.finish(), InputEventType::key);
    // Modifier presses of their own record nothing.
    ASSERT_EQ(keys.size(), 4);
    // These are not X keycodes, which start at 8: S is 1 and A is 0, so zero is a real key and
    // cannot mean "none".
    EXPECT_EQ(keys[0].keyCode, 1);
    // The order of the list matters here: shift comes before ctrl although the combination names
    // ctrl first.
    EXPECT_EQ(keys[0].mods, (QStringList { QStringLiteral("shift"), QStringLiteral("ctrl") }));
    EXPECT_EQ(keys[1].keyCode, 0);
    EXPECT_EQ(keys[1].chars, QStringLiteral("a"));
    EXPECT_EQ(keys[1].mods, QStringList {});
    EXPECT_EQ(keys[2].keyCode, 122);
    // A function key types no text, so chars has no value rather than an empty string.
    EXPECT_FALSE(keys[2].chars.has_value());
    EXPECT_EQ(keys[3].keyCode, 36);
    // Super is journaled as cmd and Alt as opt.
    EXPECT_EQ(keys[3].mods, (QStringList { QStringLiteral("cmd"), QStringLiteral("opt") }));
}

TEST(EventTapX11, KeyCodesFollowTheLayoutsLetterElseThePosition)
{
    ASSERT_EQ(runTool(QStringLiteral("setxkbmap"), { QStringLiteral("fr") }), 0);
    LiveRecorder live;
    ASSERT_EQ(xdotool({ QStringLiteral("type"), QStringLiteral("a") }), 0);
    // The first key must be read under the French layout, before the switch below.
    LiveRecorder::settle();
    // A layout change while recording is picked up.
    ASSERT_EQ(runTool(QStringLiteral("setxkbmap"), { QStringLiteral("ru") }), 0);
    LiveRecorder::settle();
    ASSERT_EQ(xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+Cyrillic_es") }), 0);
    const QList<InputEvent> keys = ofType(live.finish(), InputEventType::key);
    ASSERT_EQ(keys.size(), 2);
    // On a French keyboard A sits where a US one has Q, yet the code is the same 0 as in the test
    // above: the letter decides.
    EXPECT_EQ(keys[0].keyCode, 0);
    EXPECT_EQ(keys[0].chars, QStringLiteral("a"));
    // The Russian layout has no Latin letter on this key, so its position decides: Cyrillic_es
    // sits where a US keyboard has C.
    EXPECT_EQ(keys[1].keyCode, 8);
    EXPECT_EQ(keys[1].mods, QStringList { QStringLiteral("ctrl") });
}

TEST(EventTapX11, NoKeysWhileAPasswordPromptIsActive)
{
    X11TestClient editor("editor", "Editor");
    ASSERT_TRUE(editor.activate());
    // The editor is already active when recording starts, which is why it gives no focus event of
    // its own at the start.
    LiveRecorder live;
    ASSERT_EQ(xdotool({ QStringLiteral("type"), QStringLiteral("a") }), 0);
    X11TestClient prompt("pinentry", "Pinentry");
    ASSERT_TRUE(prompt.activate());
    ASSERT_EQ(xdotool({ QStringLiteral("type"), QStringLiteral("secret") }), 0);
    ASSERT_TRUE(editor.activate());
    ASSERT_EQ(xdotool({ QStringLiteral("type"), QStringLiteral("b") }), 0);
    const QList<InputEvent> events = live.finish();

    const QList<InputEvent> keys = ofType(events, InputEventType::key);
    // None of the six letters typed into the prompt is journaled; the letters on either side show
    // that recording ran before it and resumed after it.
    ASSERT_EQ(keys.size(), 2);
    EXPECT_EQ(keys[0].chars, QStringLiteral("a"));
    EXPECT_EQ(keys[1].chars, QStringLiteral("b"));
    // One focus event per change of application.
    const QList<InputEvent> focus = ofType(events, InputEventType::focus);
    ASSERT_EQ(focus.size(), 2);
    EXPECT_EQ(focus[0].app, QStringLiteral("Pinentry"));
    EXPECT_EQ(focus[1].app, QStringLiteral("Editor"));
}

TEST(EventTapX11, TheRecordersOwnHotKeysAreNotRecorded)
{
    // The hot keys the recorder holds now (the four, also with Num Lock, and Escape while armed) are
    // its own; the same letters with other modifiers, and Escape unarmed, are the user's typing.
    Hotkeys hotkeys { [](Hotkeys &h) { return Hotkeys::makeX11Service(h); } };
    hotkeys.install();
    // Without the grab, the combinations below would be ordinary typing and the test would prove
    // nothing.
    ASSERT_TRUE(hotkeys.isAvailable(Hotkeys::Action::recordStop));
    hotkeys.armEscape([] { });
    LiveRecorder live;
    ASSERT_TRUE(live.recorder.keyboardEnabled());
    // A failed ASSERT leaves only this lambda: the failure is reported, but the test goes on.
    auto key = [](const QString &keys) { ASSERT_EQ(xdotool({ QStringLiteral("key"), keys }), 0); };
    for (const char *keys : { "ctrl+alt+super+r", "ctrl+alt+super+p", "ctrl+alt+super+n", "ctrl+alt+super+BackSpace",
             "Escape" })
        key(QString::fromLatin1(keys));
    key(QStringLiteral("Num_Lock"));
    key(QStringLiteral("ctrl+alt+super+p"));
    // Turns Num Lock off again, so the presses below carry only the modifiers they name.
    key(QStringLiteral("Num_Lock"));
    // The Escape pressed above has to be handled while it is still armed; after disarming it would
    // count as the user's.
    LiveRecorder::settle();
    hotkeys.disarmEscape();
    key(QStringLiteral("ctrl+alt+super+shift+r"));
    key(QStringLiteral("r"));
    key(QStringLiteral("Escape"));
    const QList<InputEvent> keys = ofType(live.finish(), InputEventType::key);
    QStringList seen;
    for (const InputEvent &event : keys)
        seen.append(QString::number(event.keyCode.value_or(-1)) + "/" + event.mods.value_or(QStringList()).join("+"));
    // Of the eleven presses only the last three are the user's: the hot keys, the armed Escape and
    // Num Lock itself leave nothing.
    ASSERT_EQ(keys.size(), 3) << seen.join(", ").toStdString();
    EXPECT_EQ(keys[0].keyCode, 15); // R, with shift
    EXPECT_TRUE(keys[0].mods.value_or(QStringList()).contains("shift"));
    EXPECT_EQ(keys[1].keyCode, 15);
    EXPECT_TRUE(keys[1].mods.value_or(QStringList()).isEmpty());
    EXPECT_EQ(keys[2].keyCode, 53); // Escape
}

} // namespace corvelle::test
