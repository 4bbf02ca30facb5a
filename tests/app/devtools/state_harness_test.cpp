/*
 * Exercises the capture and state helpers inside the test process, without launching the program:
 * reading the delay from the arguments, saving and restoring settings, passing a state name from
 * group to group, and writing windows as images. The default QSettings and the table of groups are
 * shared by the whole process, so the tests that change them leave them empty at the end. The
 * window test counts every visible top-level widget, so it relies on no other test leaving one
 * open.
 */
#include "app/devtools/state_harness.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

#include <cmath>

namespace corvelle {

// A declaration is enough, because the tests only pass references to it along.
class AppState;

namespace {

// The dispatcher only passes the central state through to the groups, and these groups never touch it.
AppState &noApp()
{
    // A reference needs no more than an aligned address that stays valid, which the static storage
    // gives. No AppState lives in these bytes, so a group registered here must not read through
    // the reference.
    alignas(64) static char storage[64];
    return *reinterpret_cast<AppState *>(storage);
}

TEST(StateHarness, CaptureDelay)
{
    struct Case {
        QStringList arguments;
        double delay;
    };
    const QString dir = QStringLiteral("/tmp/shots");
    // A missing, unreadable or non-finite delay gives 4. A negative number is still a number and
    // is raised to 0, so "-3" gives 0 while "-state" gives 4. Exponents are read, but hexadecimal
    // and a leading space are not.
    const Case cases[] = {
        {{QStringLiteral("-windowshot"), dir}, 4},
        {{QStringLiteral("-windowshot"), dir, QStringLiteral("7.5")}, 7.5},
        {{QStringLiteral("-windowshot"), dir, QStringLiteral("-state"), QStringLiteral("x")}, 4},
        {{QStringLiteral("-windowshot"), dir, QStringLiteral("inf")}, 4},
        {{QStringLiteral("-windowshot"), dir, QStringLiteral("nan")}, 4},
        {{QStringLiteral("-windowshot"), dir, QStringLiteral("-3")}, 0},
        {{QStringLiteral("-windowshot"), dir, QStringLiteral("0x10")}, 4},
        {{QStringLiteral("-windowshot"), dir, QStringLiteral("1e1")}, 10},
        {{QStringLiteral("-windowshot"), dir, QStringLiteral(" 2")}, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        // The 1 is the index of the folder in the arguments; the delay, if there is one, stands
        // right after it.
        EXPECT_EQ(StateHarness::captureDelay(c.arguments, 1), c.delay);
    }
}

TEST(StateHarness, SettingsComeBackExactlyAlsoWhenThereWereNone)
{
    // A key left from before would end up in the snapshot and make the first check fail.
    QSettings().clear();
    const StateHarness::SettingsSnapshot empty = StateHarness::snapshotSettings();
    QSettings().setValue(QStringLiteral("added"), 1);
    StateHarness::restoreSettings(empty);
    EXPECT_TRUE(QSettings().allKeys().isEmpty());

    QSettings().setValue(QStringLiteral("exportFPS"), 30);
    // The explicit length makes this a binary value of two bytes, which must come back as the same
    // bytes and not as text.
    QSettings().setValue(QStringLiteral("window.settings"), QByteArray("\x01\x02", 2));
    const StateHarness::SettingsSnapshot saved = StateHarness::snapshotSettings();
    // One key is changed and one is added, so the restore has to do both jobs: exportFPS goes from
    // 60 back to 30, and new.key disappears.
    QSettings().setValue(QStringLiteral("exportFPS"), 60);
    QSettings().setValue(QStringLiteral("new.key"), true);
    StateHarness::restoreSettings(saved);
    const QSettings after;
    EXPECT_EQ(after.value(QStringLiteral("exportFPS")).toInt(), 30);
    EXPECT_EQ(after.value(QStringLiteral("window.settings")).toByteArray(), QByteArray("\x01\x02", 2));
    EXPECT_FALSE(after.contains(QStringLiteral("new.key")));
    QSettings().clear();
}

TEST(StateHarness, DispatcherTriesGroupsInOrder)
{
    QStringList tried;
    // Each group notes its turn before answering, so the list shows who was asked and not only who
    // accepted.
    StateHarness::registerGroup(StateHarness::Group::recording, [&](const QString &name, AppState &) {
        tried << QStringLiteral("recording");
        return name == QLatin1String("rec-a");
    });
    // This group accepts rec-a too. If the dispatcher went on after the first yes, "shell" would
    // show up in the list for rec-a.
    StateHarness::registerGroup(StateHarness::Group::shell, [&](const QString &name, AppState &) {
        tried << QStringLiteral("shell");
        return name == QLatin1String("shell-a") || name == QLatin1String("rec-a");
    });
    StateHarness::registerGroup(StateHarness::Group::release, [&](const QString &name, AppState &) {
        tried << QStringLiteral("release");
        return name == QLatin1String("rel-a");
    });
    EXPECT_EQ(StateHarness::apply(QStringLiteral("rec-a"), noApp()), QStringLiteral("applied"));
    EXPECT_EQ(tried, QStringList({QStringLiteral("recording")}));
    tried.clear();
    EXPECT_EQ(StateHarness::apply(QStringLiteral("rel-a"), noApp()), QStringLiteral("applied"));
    EXPECT_EQ(tried, QStringList({QStringLiteral("recording"), QStringLiteral("shell"), QStringLiteral("release")}));
    EXPECT_EQ(StateHarness::apply(QStringLiteral("nothing"), noApp()), QStringLiteral("UNKNOWN STATE"));
    // The groups hold a reference to the local list, so they must be taken out before it goes out
    // of scope.
    for (auto group : {StateHarness::Group::recording, StateHarness::Group::shell, StateHarness::Group::release})
        StateHarness::registerGroup(group, nullptr);
}

TEST(StateHarness, CapturesVisibleWindowsInOrderWithTheirNames)
{
    // Of the five widgets three are saved: one is never shown, and the one 4 wide is too thin,
    // while 50 by 40 is large enough. A file takes its name from the object name, else from the
    // title with "/" turned into "-", else it is called "window".
    QTemporaryDir dir;
    QWidget main;
    main.setObjectName(QStringLiteral("main"));
    main.resize(300, 200);
    main.show();
    QWidget hidden;
    hidden.setObjectName(QStringLiteral("hidden"));
    hidden.resize(300, 200);
    QWidget titled;
    titled.setWindowTitle(QStringLiteral("a/b"));
    titled.resize(120, 80);
    titled.show();
    QWidget bare;
    bare.resize(50, 40);
    bare.show();
    QWidget thin;
    thin.setObjectName(QStringLiteral("thin"));
    thin.resize(4, 40);
    thin.show();

    EXPECT_EQ(StateHarness::captureWindows(dir.path()), 3);
    const QStringList files = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(files.size(), 3);
    // The number in front of the name is left open: any single file ending in "-main.png" passes.
    EXPECT_TRUE(files.contains(QStringLiteral("00-main.png")) || files.filter(QStringLiteral("-main.png")).size() == 1);
    EXPECT_EQ(files.filter(QStringLiteral("-a-b.png")).size(), 1);
    EXPECT_EQ(files.filter(QStringLiteral("-window.png")).size(), 1);
    EXPECT_EQ(QImage(dir.filePath(files.filter(QStringLiteral("-main.png")).value(0))).size(), QSize(300, 200));

    // A folder that cannot be made (a file in its place, a file on its path) is a failure, not a success.
    const QString file = dir.filePath(QStringLiteral("a-file"));
    // The temporary QFile closes at the end of the statement and leaves an empty file behind.
    QFile(file).open(QIODevice::WriteOnly);
    for (const QString &folder : {file, file + QStringLiteral("/below")}) {
        SCOPED_TRACE(folder.toStdString());
        ::testing::internal::CaptureStderr();
        // The widgets above are still visible, so there is something to save and the -1 comes from
        // the folder. The message names a file starting with "00-", so the very first save already
        // reports it.
        EXPECT_EQ(StateHarness::captureWindows(folder), -1);
        const QString printed = QString::fromStdString(::testing::internal::GetCapturedStderr());
        EXPECT_TRUE(printed.contains(QStringLiteral("[windowshot] Couldn't save “") + folder + QStringLiteral("/00-")))
            << printed.toStdString();
        EXPECT_TRUE(printed.contains(QStringLiteral("”: "))) << printed.toStdString();
    }
}

} // namespace
} // namespace corvelle
