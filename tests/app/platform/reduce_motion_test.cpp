/*
 * Checks the reading of the desktop's animation setting from the X server, in two layers. The
 * XSettings tests feed the property parser with encoded, handwritten and damaged bytes, and check
 * how the parsed settings map to a yes or no. The others start a private X server, where
 * FakeManager plays the settings daemon, and watch XSettingsReduceMotion follow it. Its updates
 * arrive through the event loop, so waitFor keeps that turning until the expected value appears.
 */
#include "app/platform/reduce_motion.h"

#include "support/test_servers.h"
#include "support/test_window.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>

namespace corvelle {
namespace {

using Settings = QHash<QByteArray, QVariant>;

const QByteArray animations = QByteArrayLiteral("Gtk/EnableAnimations");

TEST(XSettings, ParsesBothByteOrdersAndEveryType)
{
    // An integer, a string whose 7 bytes need padding to 8, and a negative number, which would
    // come back as a large positive one if read unsigned.
    const Settings settings { { animations, 0 },
        { QByteArrayLiteral("Net/ThemeName"), QByteArrayLiteral("Adwaita") },
        { QByteArrayLiteral("Xft/DPI"), -98304 } };
    for (const bool bigEndian : { false, true }) {
        const auto parsed = XSettings::parse(XSettings::encode(settings, bigEndian, 7));
        ASSERT_TRUE(parsed) << bigEndian;
        EXPECT_EQ(*parsed, settings) << bigEndian;
    }

    // A colour (stored red, blue, green, alpha) beside an integer, written by hand.
    QByteArray colour;
    // Built without encode, so an error shared by encode and parse would show here. These twelve
    // bytes are the header: little-endian order, serial 1, one setting.
    colour.append("\0\0\0\0", 4).append("\1\0\0\0", 4).append("\1\0\0\0", 4);
    // Type 2 is a colour; the name has 3 bytes and one of padding, followed by the setting's own
    // serial.
    colour.append("\2\0\3\0", 4).append("Abc\0", 4).append("\0\0\0\0", 4);
    colour.append("\x10\0\x20\0\x30\0\x40\0", 8);
    const auto parsed = XSettings::parse(colour);
    ASSERT_TRUE(parsed);
    // Returned as red, green, blue, alpha, so the second and third stored values, 0x20 and 0x30,
    // change places.
    EXPECT_EQ(parsed->value("Abc").toList(), QVariantList({ 0x10, 0x30, 0x20, 0x40 }));
}

TEST(XSettings, RefusesBrokenPropertiesWithoutReadingPastThem)
{
    const QByteArray valid = XSettings::encode(
        { { animations, 0 }, { QByteArrayLiteral("Net/ThemeName"), QByteArrayLiteral("Adwaita-dark") } });
    // Each shorter prefix must fail, from the empty one on. "Adwaita-dark" has 12 bytes and an
    // integer 4, so neither needs padding, and cutting the last byte always damages a value.
    for (qsizetype length = 0; length < valid.size(); ++length)
        EXPECT_FALSE(XSettings::parse(valid.left(length))) << length;

    struct Case {
        const char *what;
        QByteArray bytes;
    };
    QByteArray badOrder = valid;
    badOrder[0] = 2;
    QByteArray manySettings = valid;
    // Bytes 8 to 11 hold the number of settings, here turned into 0x7fffffff. A parser that
    // trusted it would run or allocate far beyond the data.
    manySettings[8] = char(0xff);
    manySettings[9] = char(0xff);
    manySettings[10] = char(0xff);
    manySettings[11] = char(0x7f);
    QByteArray unknownType = XSettings::encode({ { animations, 1 } });
    // The first setting starts right after the 12-byte header, with its type.
    unknownType[12] = 9;
    QByteArray longText = XSettings::encode({ { QByteArrayLiteral("a"), QByteArrayLiteral("bcd") } });
    // Header 12, type and name length 4, padded name 4 and serial 4 put the length at byte 24.
    // With byte 27 changed too it becomes 0xff0000ff, which is negative as a signed number, so a
    // check for "too large" alone could miss it.
    longText[24] = char(0xff); // the string's length, low byte
    longText[27] = char(0xff);
    const Case cases[] = {
        { "byte order other than 0 and 1", badOrder },
        { "more settings than bytes", manySettings },
        { "unknown setting type", unknownType },
        { "string longer than the property", longText },
    };
    for (const Case &c : cases)
        EXPECT_FALSE(XSettings::parse(c.bytes)) << c.what;
}

TEST(XSettings, ReduceMotionOnlyForTheIntegerZero)
{
    struct Case {
        std::optional<Settings> settings;
        bool reduce;
    };
    // Absent settings, an absent key and the text "0" all leave motion on; the type has to match
    // as well as the value.
    const Case cases[] = {
        { Settings { { animations, 0 } }, true },
        { Settings { { animations, 1 } }, false },
        { Settings { { animations, QByteArrayLiteral("0") } }, false },
        { Settings {}, false },
        { std::nullopt, false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(XSettings::reduceMotion(c.settings), c.reduce);
}

// A settings manager for screen 0, as a desktop's settings daemon is.
class FakeManager {
public:
    explicit FakeManager(const QString &display)
        : m_window(10, 10, display)
    {
        xcb_connection_t *c = m_window.connection();
        // Owning this selection is what makes a window the settings manager of screen 0. The X
        // server drops the ownership when the window or its connection goes.
        m_selection = m_window.atom("_XSETTINGS_S0");
        xcb_set_selection_owner(c, m_window.id(), m_selection, XCB_CURRENT_TIME);
        xcb_flush(c);
    }
    void publish(int enableAnimations, bool bigEndian = false)
    {
        // The serial grows with each call, so successive properties differ even when the setting
        // does not.
        m_window.setBytes("_XSETTINGS_SETTINGS", "_XSETTINGS_SETTINGS",
            XSettings::encode({ { animations, enableAnimations } }, bigEndian, ++m_serial));
        xcb_flush(m_window.connection());
    }
    // The MANAGER message by which a new manager announces itself on the root window.
    void announce()
    {
        xcb_connection_t *c = m_window.connection();
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = screen->root;
        event.type = m_window.atom("MANAGER");
        // The order is fixed by the convention for manager selections: timestamp, selection atom,
        // owner window.
        event.data.data32[0] = XCB_CURRENT_TIME;
        event.data.data32[1] = m_selection;
        event.data.data32[2] = m_window.id();
        // Delivered to clients that selected structure events on the root window, which is how
        // they learn of a manager that started after them.
        xcb_send_event(
            c, 0, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char *>(&event));
        xcb_flush(c);
    }

private:
    test::TestWindow m_window;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    quint32 m_serial = 0;
};

// Returns at once if the value already holds, so a caller proves a change only by waiting for the
// opposite of the current state. Gives up after 5 seconds.
bool waitFor(ReduceMotion &motion, bool value)
{
    QElapsedTimer timer;
    timer.start();
    while (motion.reduceMotion() != value) {
        if (timer.elapsed() > 5000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

TEST(XSettingsReduceMotion, FollowsTheManagerAsItStartsChangesAndGoes)
{
    test::XServer server;
    ASSERT_TRUE(server.isRunning());
    XSettingsReduceMotion motion(server.display());
    QSignalSpy refreshed(&motion, &XSettingsReduceMotion::refreshed);
    ASSERT_TRUE(refreshed.wait(5000));
    EXPECT_FALSE(motion.reduceMotion()); // no manager yet

    {
        FakeManager manager(server.display());
        manager.publish(0);
        // Needed because the watcher started first and found no selection owner to follow.
        manager.announce();
        EXPECT_TRUE(waitFor(motion, true));
        manager.publish(1);
        EXPECT_TRUE(waitFor(motion, false));
        // Big-endian this time: the byte order is read afresh from each property, not remembered
        // from the first.
        manager.publish(0, true);
        EXPECT_TRUE(waitFor(motion, true));
    }
    // The manager's window is gone with its connection: animations are allowed again.
    EXPECT_TRUE(waitFor(motion, false));
}

TEST(XSettingsReduceMotion, UnreachableDisplayReadsAsMotionAllowed)
{
    XSettingsReduceMotion motion(QStringLiteral(":987"));
    QSignalSpy refreshed(&motion, &XSettingsReduceMotion::refreshed);
    // The first reading must end with the signal even when it fails, or callers waiting for it
    // would hang.
    ASSERT_TRUE(refreshed.wait(5000));
    EXPECT_FALSE(motion.reduceMotion());
}

} // namespace
} // namespace corvelle
