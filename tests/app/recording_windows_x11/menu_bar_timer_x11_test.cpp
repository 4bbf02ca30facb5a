// The tray's recording timer under trayer, a system tray host on the wrapper's X server.
#include "app/recording/floating_windows.h"
#include "app/recording/recording_controller.h"

#include "app/recording/fake_recording_services.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QThread>

namespace corvelle {
namespace {

using test::waitUntil;

// Returns the window tree from the root down, not just trayer's part. If the program fails to run
// the text is empty, which the search below takes as not found.
QString treeOfTrayer()
{
    QProcess process;
    process.start(QStringLiteral("xwininfo"), { QStringLiteral("-root"), QStringLiteral("-tree") });
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

TEST(MenuBarTimerX11, TheTrayHostEmbedsTheTimerAndItsTipSaysStop)
{
    // Skipping comes before any setup, so a machine without the host reports a skip instead of a
    // failure.
    if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty())
        GTEST_SKIP() << "trayer is not installed";
    QProcess trayer;
    trayer.start(QStringLiteral("trayer"), { QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--widthtype"),
                                               QStringLiteral("request") });
    ASSERT_TRUE(trayer.waitForStarted());
    // Starting the process is not enough: the host must also have claimed the tray before an item
    // can be embedded.
    ASSERT_TRUE(waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 5000));

    test::FakeLog log;
    RecordingController::Services services;
    services.sources = std::make_unique<test::FakeSources>(&log);
    services.camera = std::make_unique<test::FakeCamera>(&log);
    services.hotkeys = std::make_unique<test::FakeHotkeys>(&log);
    services.eventRecorders = markOnlyEventRecorders();
    auto windows = std::make_unique<FloatingWindows>();
    // Taken before ownership moves into the services; the move leaves the object at the same
    // address.
    FloatingWindows *floating = windows.get();
    services.floating = std::move(windows);
    RecordingController controller(std::move(services));

    int clicks = 0;
    // A click stops the take, which takes the item away from inside its own signal.
    floating->showMenuBarTimer([&clicks, floating] {
        ++clicks;
        floating->hideRecordingWindows();
    });
    ASSERT_NE(floating->menuBarItem(), nullptr);
    EXPECT_EQ(floating->menuBarItem()->toolTip(), QStringLiteral("Stop recording"));
    floating->setElapsed(134);
    // Embedded: trayer's window gains a child of ours.
    EXPECT_TRUE(waitUntil([] {
        const QString tree = treeOfTrayer();
        // Looks only at the 400 characters after the panel's name, so that children of windows
        // listed far from it do not count.
        const qsizetype at = tree.indexOf(QLatin1String("\"panel\""));
        return at >= 0 && tree.mid(at, 400).contains(QLatin1String("child"));
    }, 5000)) << treeOfTrayer().toStdString();
    // Emitting the signal directly stands in for a real click. The handler runs before this
    // returns, so the count and the missing item can be checked at once.
    Q_EMIT floating->menuBarItem()->activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(floating->menuBarItem(), nullptr);
    QCoreApplication::processEvents();

    // Showing again after the removal must create a new item, which also gives the settings check
    // below something to remove.
    floating->showMenuBarTimer([] {});
    ASSERT_NE(floating->menuBarItem(), nullptr);

    // Turned off in the settings: no item, and an existing one goes.
    QSettings().setValue(QStringLiteral("showMenuBarTimer"), false);
    floating->showMenuBarTimer([] {});
    EXPECT_EQ(floating->menuBarItem(), nullptr);
    // The setting outlives this test, so leaving it would turn the timer off for later ones. The
    // check above is non-fatal, so this runs even when it fails.
    QSettings().remove(QStringLiteral("showMenuBarTimer"));

    trayer.terminate();
    trayer.waitForFinished(3000);
}

} // namespace
} // namespace corvelle
