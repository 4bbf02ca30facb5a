/*
 * Checks how Hotkeys registers its global keys and passes presses on, using a fake key service
 * that records requests and can refuse chosen keys. Hotkeys gets the service from a factory, here
 * one that writes into the fixture's FakeKeys. A press goes in through hotKeyPressed and reaches
 * the handler or the Escape callback when the event loop next runs, so the tests call
 * processEvents before they look at results. The last test uses the X11 service on a display that
 * cannot be opened.
 */
#include "app/recording/hotkeys.h"

#include "stderr_capture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <set>

namespace corvelle::test {

namespace {

using Action = Hotkeys::Action;

struct Registration {
    int id;
    std::uint32_t keysym;
    bool withModifiers;
    bool operator==(const Registration &) const = default;
};

// Records what is registered; keys in `refused` cannot be had.
struct FakeKeys {
    // Holds every request, including refused ones, so its size counts attempts and not keys held.
    std::vector<Registration> registered;
    std::vector<int> unregistered;
    std::set<std::uint32_t> refused;
    // The number of services built, which shows whether a second install makes another.
    int services = 0;
};

class FakeService final : public HotKeyService {
public:
    explicit FakeService(FakeKeys &keys)
        : m_keys(keys)
    {
        ++keys.services;
    }
    bool registerKey(int id, std::uint32_t keysym, bool withModifiers) override
    {
        m_keys.registered.push_back({ id, keysym, withModifiers });
        return !m_keys.refused.contains(keysym);
    }
    void unregisterKey(int id) override { m_keys.unregistered.push_back(id); }

private:
    FakeKeys &m_keys;
};

// The keys come before the hotkeys because the service keeps a reference to them, so they must be
// built first and destroyed last.
struct Fixture {
    FakeKeys keys;
    Hotkeys hotkeys { [this](Hotkeys &) { return std::make_unique<FakeService>(keys); } };
    QList<Action> actions;
    Fixture()
    {
        hotkeys.handler = [this](Action action) { actions.append(action); };
    }
};

} // namespace

TEST(Hotkeys, InstallRegistersTheFourActionKeysOnce)
{
    Fixture f;
    f.hotkeys.install();
    f.hotkeys.install();
    // The ids are what hotKeyPressed later receives. Keysyms of Latin letters equal their
    // character codes, and 0xff08 is BackSpace.
    const std::vector<Registration> expected { { 1, 'r', true }, { 2, 'p', true }, { 3, 'n', true },
        { 4, 0xff08, true } };
    EXPECT_EQ(f.keys.registered, expected);
    EXPECT_EQ(f.keys.services, 1);
}

TEST(Hotkeys, AKeyThatCannotBeHadIsLeftOutWithOneLogLine)
{
    Fixture f;
    f.keys.refused = { 0xff08 };
    StderrCapture log;
    f.hotkeys.install();
    // The repeat must not log the refused key a second time.
    f.hotkeys.install();
    const QStringList lines = log.lines();
    log.restore();
    EXPECT_EQ(lines,
        QStringList { QStringLiteral(
            "[hotkeys] Ctrl+Alt+Super+BackSpace is unavailable: another application holds it") });
    EXPECT_TRUE(f.hotkeys.isAvailable(Action::recordStop));
    EXPECT_FALSE(f.hotkeys.isAvailable(Action::restart));
}

TEST(Hotkeys, PressesReachTheHandlerLaterOnTheGuiThread)
{
    Fixture f;
    f.hotkeys.install();
    // Ids 2, 4, 1 and 3 stand for pause, restart, record and notes, and the actions must arrive in
    // the order of the presses.
    for (int id : { 2, 0, 5, 99, 4, 1, 3 })
        f.hotkeys.hotKeyPressed(id);
    EXPECT_TRUE(f.actions.isEmpty()) << "never inside the key service's own dispatch";
    QCoreApplication::processEvents();
    // Unknown ids, 0 included, and Escape without a callback do nothing.
    EXPECT_EQ(f.actions,
        (QList<Action> { Action::pauseResume, Action::restart, Action::recordStop, Action::toggleNotes }));

    // Before a handler is set a press is dropped.
    f.hotkeys.handler = nullptr;
    f.hotkeys.hotKeyPressed(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.actions.size(), 4);
}

TEST(Hotkeys, EscapeIsRegisteredOnceWhileArmedAndCallsTheLatestCallback)
{
    Fixture f;
    int first = 0, second = 0;
    f.hotkeys.disarmEscape(); // not armed: nothing
    EXPECT_TRUE(f.keys.unregistered.empty());
    f.hotkeys.armEscape([&] { ++first; });
    // Arming again swaps the callback without a second registration.
    f.hotkeys.armEscape([&] { ++second; });
    // Escape is taken without modifiers under id 99; 0xff1b is its keysym.
    EXPECT_EQ(f.keys.registered, (std::vector<Registration> { { 99, 0xff1b, false } }));
    EXPECT_TRUE(f.hotkeys.isEscapeArmed());
    f.hotkeys.hotKeyPressed(99);
    QCoreApplication::processEvents();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    f.hotkeys.disarmEscape();
    // A second disarm must not unregister the key again.
    f.hotkeys.disarmEscape();
    EXPECT_EQ(f.keys.unregistered, std::vector<int> { 99 });
    EXPECT_FALSE(f.hotkeys.isEscapeArmed());

    // A refused Escape leaves it unarmed; the next arming tries again.
    f.keys.refused = { 0xff1b };
    f.hotkeys.armEscape([&] { ++first; });
    EXPECT_FALSE(f.hotkeys.isEscapeArmed());
    f.keys.refused.clear();
    f.hotkeys.armEscape([&] { ++first; });
    EXPECT_TRUE(f.hotkeys.isEscapeArmed());
    // Three attempts in all: the first arming, the refused one and the retry that succeeds.
    EXPECT_EQ(f.keys.registered.size(), 3u);
}

TEST(Hotkeys, WithoutADisplayNothingIsRegisteredOrLogged)
{
    StderrCapture log;
    // A missing display is passed over in silence, unlike a refused key, which gets a log line.
    // The actions are then simply unavailable.
    Hotkeys hotkeys([](Hotkeys &h) { return Hotkeys::makeX11Service(h, QStringLiteral(":4321")); });
    hotkeys.install();
    const QStringList lines = log.lines();
    log.restore();
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_FALSE(hotkeys.isAvailable(Action::recordStop));
}

} // namespace corvelle::test
