// The global hot keys on a real X server, pressed with xdotool.
#include "app/recording/hotkeys.h"
#include "app/recording/stderr_capture.h"
#include "x11_test_client.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <xcb/xcb_keysyms.h>

namespace corvelle::test {

namespace {

using Action = Hotkeys::Action;

struct LiveHotkeys {
    Hotkeys hotkeys { [](Hotkeys &h) { return Hotkeys::makeX11Service(h); } };
    QList<Action> actions;
    int escapes = 0;

    // Does not install the hot keys, so that a test can first change the layout or let another
    // client take a key. The handler points at this object, which must therefore not move.
    LiveHotkeys()
    {
        hotkeys.handler = [this](Action action) { actions.append(action); };
    }
};

// Returns void because ASSERT needs it; a failure ends this function, not the test that called it.
void press(const QString &keys)
{
    ASSERT_EQ(runTool(QStringLiteral("xdotool"), { QStringLiteral("key"), keys }), 0);
}

// Callbacks arrive only while events are processed, so each check of actions or escapes after a
// press needs this first. It takes at least 200 ms.
void settle()
{
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
}

// Whether another client could grab the key with these modifiers now (it is free when it can).
bool grabbable(X11TestClient &client, xcb_keysym_t keysym, uint16_t modifiers)
{
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(client.connection());
    xcb_keycode_t *keycodes = xcb_key_symbols_get_keycode(symbols, keysym);
    const xcb_keycode_t keycode = keycodes ? keycodes[0] : 0;
    // The list belongs to the caller, and its first keycode has been copied out by now.
    std::free(keycodes);
    xcb_key_symbols_free(symbols);
    // The checked request waits for the server's verdict: an error comes back when another client
    // already holds this key with exactly these modifiers.
    xcb_generic_error_t *error = xcb_request_check(client.connection(),
        xcb_grab_key_checked(client.connection(), 1, client.root(), modifiers, keycode, XCB_GRAB_MODE_ASYNC,
            XCB_GRAB_MODE_ASYNC));
    const bool granted = !error;
    std::free(error);
    // The probe gives the key back at once. The flush matters because xcb buffers requests:
    // unsent, the ungrab would leave this client holding the key during the next press.
    if (granted) {
        xcb_ungrab_key(client.connection(), keycode, client.root(), modifiers);
        xcb_flush(client.connection());
    }
    return granted;
}

} // namespace

TEST(HotKeysX11, EachHotKeyFiresOnceAlsoWithNumLock)
{
    LiveHotkeys live;
    live.hotkeys.install();
    for (Action action : { Action::recordStop, Action::pauseResume, Action::toggleNotes, Action::restart })
        EXPECT_TRUE(live.hotkeys.isAvailable(action));
    const QStringList combos { QStringLiteral("ctrl+alt+super+r"), QStringLiteral("ctrl+alt+super+p"),
        QStringLiteral("ctrl+alt+super+n"), QStringLiteral("ctrl+alt+super+BackSpace") };
    // Pairs with combos by position: the third combination, with N, must give toggleNotes.
    const QList<Action> expected { Action::recordStop, Action::pauseResume, Action::toggleNotes,
        Action::restart };
    for (const QString &combo : combos)
        press(combo);
    // Without all three modifiers nothing fires.
    press(QStringLiteral("ctrl+alt+r"));
    settle();
    // Comparing whole lists checks the order too, and that no press fired twice.
    EXPECT_EQ(live.actions, expected);

    live.actions.clear();
    press(QStringLiteral("Num_Lock"));
    // Both locks are now on and add their own bits to the modifiers of each press. An X key grab
    // matches modifiers exactly, so one for the plain combination would not catch these.
    press(QStringLiteral("Caps_Lock"));
    for (const QString &combo : combos)
        press(combo);
    settle();
    EXPECT_EQ(live.actions, expected);
}

TEST(HotKeysX11, ALayoutWithoutTheLettersKeepsTheKeysWhereTheyAre)
{
    // The layout is switched before install, which then has to find the R key without any key
    // carrying a Latin r.
    ASSERT_EQ(runTool(QStringLiteral("setxkbmap"), { QStringLiteral("ru") }), 0);
    LiveHotkeys live;
    live.hotkeys.install();
    EXPECT_TRUE(live.hotkeys.isAvailable(Action::recordStop));
    // The R key of a Russian keyboard carries Cyrillic_ka.
    press(QStringLiteral("ctrl+alt+super+Cyrillic_ka"));
    settle();
    EXPECT_EQ(live.actions, QList<Action> { Action::recordStop });
}

TEST(HotKeysX11, EscapeIsTakenOnlyWhileArmed)
{
    LiveHotkeys live;
    X11TestClient other("other", "Other");
    constexpr xcb_keysym_t escape = 0xff1b;
    // The baseline: Escape is free before arming, and the press below must not count.
    EXPECT_TRUE(grabbable(other, escape, 0));
    press(QStringLiteral("Escape"));

    live.hotkeys.armEscape([&] { live.escapes += 100; });
    // The total tells which callback ran: 1 means only this one, 100 only the first, and 101 both.
    live.hotkeys.armEscape([&] { ++live.escapes; }); // the latest callback, one registration
    EXPECT_FALSE(grabbable(other, escape, 0));
    press(QStringLiteral("Escape"));
    settle();
    EXPECT_EQ(live.escapes, 1);

    live.hotkeys.disarmEscape();
    // A second disarm is allowed and changes nothing.
    live.hotkeys.disarmEscape();
    EXPECT_TRUE(grabbable(other, escape, 0));
    press(QStringLiteral("Escape"));
    settle();
    EXPECT_EQ(live.escapes, 1);
}

TEST(HotKeysX11, AKeyAnotherClientHoldsIsUnavailableWithOneLogLine)
{
    X11TestClient other("other", "Other");
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(other.connection());
    // Keysyms of Latin letters equal their character codes, so 'r' can be passed as it is.
    xcb_keycode_t *keycodes = xcb_key_symbols_get_keycode(symbols, 'r');
    ASSERT_NE(keycodes, nullptr);
    // Only the Num Lock variant is taken: the key is still unavailable.
    const uint16_t heldModifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4 | XCB_MOD_MASK_2;
    xcb_grab_key(other.connection(), 1, other.root(), heldModifiers, keycodes[0], XCB_GRAB_MODE_ASYNC,
        XCB_GRAB_MODE_ASYNC);
    std::free(keycodes);
    xcb_key_symbols_free(symbols);
    // The grab above is unchecked and gets no answer of its own. Waiting for the reply to a later
    // request on the same connection ensures that the server has handled the grab before install
    // tries the key.
    std::free(
        xcb_get_input_focus_reply(other.connection(), xcb_get_input_focus(other.connection()), nullptr));

    StderrCapture log;
    LiveHotkeys live;
    live.hotkeys.install();
    // Installing again must not log the same key a second time: one line is expected below.
    live.hotkeys.install();
    const QStringList lines = log.lines();
    log.restore();
    EXPECT_FALSE(live.hotkeys.isAvailable(Action::recordStop));
    // One key held elsewhere does not take the others down with it.
    EXPECT_TRUE(live.hotkeys.isAvailable(Action::pauseResume));
    EXPECT_EQ(lines,
        QStringList {
            QStringLiteral("[hotkeys] Ctrl+Alt+Super+R is unavailable: another application holds it") });
    // Nothing of R stays grabbed by us.
    X11TestClient third("third", "Third");
    // The other client holds only the Num Lock variant, so this plain one is refused only if our
    // hot keys kept it after failing to get the whole set.
    EXPECT_TRUE(grabbable(third, 'r', XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4));
    press(QStringLiteral("ctrl+alt+super+p"));
    settle();
    EXPECT_EQ(live.actions, QList<Action> { Action::pauseResume });
}

} // namespace corvelle::test
