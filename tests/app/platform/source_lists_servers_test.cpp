// The lists against private servers that come and go: a private Xvfb and a private PulseAudio.
#include "app/platform/audio_device_list.h"
#include "app/platform/display_list.h"
#include "app/platform/window_list.h"

#include "support/fake_sources.h"
#include "support/test_servers.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

namespace corvelle {
namespace {

using test::waitUntil;

// The whole id has to match, so "speakers" is not found in a list that only holds
// "speakers.monitor". The audio test relies on this to tell a sink from its monitor.
bool hasDevice(const QList<AudioDevice> &devices, const QString &id)
{
    return std::any_of(devices.begin(), devices.end(), [&](const AudioDevice &d) { return d.id == id; });
}

TEST(SourceListsWithoutServers, AreEmptyAndStillAnswer)
{
    // The test counts on no X server answering at this display number. Both lists still have to
    // report a finished listing, only an empty one.
    DisplayList displays(QStringLiteral(":9871"));
    WindowList windows(QStringLiteral(":9871"));
    // No refresh is asked for here, so the awaited signals have to come from the listing each
    // object starts by itself.
    QSignalSpy displaysDone(&displays, &DisplayList::refreshed);
    QSignalSpy windowsDone(&windows, &WindowList::refreshed);
    ASSERT_TRUE(displaysDone.wait(5000));
    // wait() only sees signals sent while it waits. The windows may have answered during the wait
    // for the displays, so the count is looked at first; without it the test could wait 5 seconds
    // for a signal already received.
    ASSERT_TRUE(windowsDone.count() > 0 || windowsDone.wait(5000));
    EXPECT_TRUE(displays.displays().isEmpty());
    EXPECT_FALSE(displays.mainDisplay().has_value());
    EXPECT_TRUE(windows.windows().isEmpty());
    EXPECT_TRUE(WindowList::query(QStringLiteral(":9871")).isEmpty());

    AudioDeviceList audio(QStringLiteral("unix:/nonexistent/pulse/native"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(audio.isConnected());
    EXPECT_TRUE(audio.microphones().isEmpty());
}

TEST(SourceListsWithServers, XServerThatGoesAwayEmptiesTheLists)
{
    // Held by pointer so that the server can be ended in the middle of the test while the list
    // lives on.
    auto x = std::make_unique<test::XServer>(test::XServer::Options{.highDisplayNumber = true});
    ASSERT_TRUE(x->isRunning());
    DisplayList displays(x->display());
    ASSERT_TRUE(waitUntil([&] { return displays.displays().size() == 1; }));
    EXPECT_EQ(displays.displays().first().geometry, QRect(0, 0, 1920, 1200));
    ASSERT_TRUE(displays.mainDisplay().has_value());

    // Attached only after the first listing, so the count below covers nothing but the loss of the
    // server.
    QSignalSpy changed(&displays, &DisplayList::displaysChanged);
    x.reset();
    // The RandR watcher notices the server is gone and lists again.
    ASSERT_TRUE(waitUntil([&] { return displays.displays().isEmpty(); }));
    EXPECT_EQ(changed.count(), 1);
    // A refresh must still be answered when the server is gone; otherwise a caller waiting for
    // refreshed() would hang.
    displays.refresh();
    QSignalSpy refreshed(&displays, &DisplayList::refreshed);
    ASSERT_TRUE(refreshed.wait(5000));
    EXPECT_TRUE(displays.displays().isEmpty());
}

TEST(SourceListsWithServers, AudioDevicesFollowThePulseServer)
{
    auto pulse = std::make_unique<test::PulseServer>();
    ASSERT_TRUE(pulse->isRunning());
    AudioDeviceList audio(pulse->server());
    ASSERT_TRUE(waitUntil([&] { return audio.isConnected(); }));
    // One sink shows up in two roles: "speakers" is an output, while its monitor is kept out of
    // the microphones and reported as the system sound.
    EXPECT_TRUE(hasDevice(audio.microphones(), QStringLiteral("testmic")));
    EXPECT_FALSE(hasDevice(audio.microphones(), QStringLiteral("speakers.monitor")));
    EXPECT_TRUE(hasDevice(audio.outputs(), QStringLiteral("speakers")));
    EXPECT_EQ(audio.systemSoundID(), QStringLiteral("speakers.monitor"));
    EXPECT_EQ(audio.defaultMicrophoneID(), QStringLiteral("testmic"));

    // A new source is published within a second.
    QSignalSpy changed(&audio, &AudioDeviceList::devicesChanged);
    pulse->run(QStringLiteral("pactl"),
        { QStringLiteral("load-module"), QStringLiteral("module-null-source"),
            QStringLiteral("source_name=usbmic") });
    EXPECT_TRUE(waitUntil([&] { return hasDevice(audio.microphones(), QStringLiteral("usbmic")); }, 1000));

    // The default sink's monitor is the system sound, whichever sink that is.
    pulse->run(QStringLiteral("pactl"),
        { QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
            QStringLiteral("sink_name=headset") });
    pulse->run(QStringLiteral("pactl"), { QStringLiteral("set-default-sink"), QStringLiteral("headset") });
    EXPECT_TRUE(waitUntil([&] { return audio.systemSoundID() == QStringLiteral("headset.monitor"); }, 1000));
    EXPECT_FALSE(hasDevice(audio.microphones(), QStringLiteral("headset.monitor")));

    // Only the server stops; the object stays for restart(). The list was given the address once
    // and is not told about the restart, so it has to find the server again by itself.
    pulse->stopServer();
    ASSERT_TRUE(waitUntil([&] { return !audio.isConnected(); }));
    EXPECT_TRUE(audio.microphones().isEmpty());
    EXPECT_TRUE(audio.outputs().isEmpty());
    EXPECT_TRUE(audio.systemSoundID().isEmpty());

    // A sound server that comes back is found again.
    pulse->restart();
    ASSERT_TRUE(pulse->isRunning());
    EXPECT_TRUE(waitUntil([&] { return audio.isConnected(); }, 8000));
    EXPECT_TRUE(hasDevice(audio.microphones(), QStringLiteral("testmic")));
    // The modules and the default set with pactl belonged to the old server process, so an id of
    // "headset.monitor" here would be left over from before the restart.
    EXPECT_EQ(audio.systemSoundID(), QStringLiteral("speakers.monitor"));
}

} // namespace
} // namespace corvelle
