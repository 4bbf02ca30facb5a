// The rig itself: the wrapper's X server with its window manager, and private test servers.
#include "support/test_servers.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>

namespace corvelle::test {

TEST(X11Rig, WrapperGivesARealScreenAndWindowManager)
{
    // On another Qt platform the tests would not be talking to the wrapper's X server at all.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
    EXPECT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(1920, 1200));
    QProcess xprop;
    // A window manager that follows EWMH sets this property on the root window, so a window id in
    // the output shows that one is running. Without it xprop prints no id.
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    ASSERT_TRUE(xprop.waitForFinished(10000));
    EXPECT_TRUE(xprop.readAllStandardOutput().contains("window id"));
}

TEST(X11Rig, PrivateServersStartAndStop)
{
    XServer x({.dualMonitors = true, .windowManager = false});
    ASSERT_TRUE(x.isRunning());
    // Exit code 0 means a client could connect to the private display.
    EXPECT_EQ(x.run(QStringLiteral("xdpyinfo"), {}), 0);
    PulseServer pulse;
    ASSERT_TRUE(pulse.isRunning());
    const QString sources = pulse.run(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")});
    // The audio list tests look for these two sources by name.
    EXPECT_TRUE(sources.contains(QStringLiteral("speakers.monitor")));
    EXPECT_TRUE(sources.contains(QStringLiteral("testmic")));
}

} // namespace corvelle::test
