// The release states on a central state made here, over the demo library in the test's private cache.
#include "app/devtools/release_states.h"

#include "app/devtools/demo_library.h"
#include "app/devtools/state_harness.h"
#include "app/platform/settings_store.h"
#include "app/state/app_state.h"
#include "app/state/crash_reports.h"
#include "app/state/updater.h"
#include "app/window/auxiliary_windows.h"
#include "app/window/privacy_sheet.h"
#include "core/storage/project_library.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

namespace corvelle {
namespace {

// Two settings files are in play: the user's, through QSettings(), and the release file, which a
// release state puts in its place. Both are cleared before each test, so that no choice stored by
// an earlier run is taken for one made here.
class ReleaseStates : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSettings().clear();
        QFile::remove(StateHarness::releaseDefaultsPath());
        AppServices services;
        services.arguments = { QStringLiteral("corvelle") };
        services.trash = [](const QString &) {};
        app = std::make_unique<AppState>(services);
    }
    void TearDown() override
    {
        app.reset();
        // Both overrides are static in ProjectLibrary and stay after app is gone, so they are
        // taken off for the next test.
        ProjectLibrary::setDirectoryOverride(std::nullopt);
        ProjectLibrary::setListingOverride(std::nullopt);
        QSettings().clear();
    }

    // A report of an earlier crash in a folder of the user's, offered as at launch.
    std::unique_ptr<CrashReports> userReports()
    {
        // The folder lies in the test's temporary directory, which keeps the machine's real crash
        // reports out of the scan.
        const QString folder = m_dir.filePath(QStringLiteral("DiagnosticReports"));
        QDir().mkpath(folder);
        QFile report(folder + QStringLiteral("/Wendlow-2026-11-01-090000.ips"));
        report.open(QIODevice::WriteOnly);
        report.write("{\"signal\":11}");
        report.close();
        // The upload address is on the loopback interface, so it leads to no outside server. The
        // choices are kept in the defaults that app uses at this moment, which are still the
        // user's until a state is applied.
        auto reports = std::make_unique<CrashReports>(
            CrashReports::Configuration { folder, QStringLiteral("http://127.0.0.1:9/reports"), QStringLiteral("1.0 (1)"),
                QDir::homePath() },
            app->releaseDefaults());
        // Without the scan pending() would not list the report just written.
        reports->scan();
        return reports;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<AppState> app;
};

TEST_F(ReleaseStates, OtherNamesChangeNothing)
{
    app->setPane(MainPane::record);
    // An unknown ending, a wrong capital and an empty name. A refused name must neither switch the
    // defaults to the release file nor create that file.
    for (const QString &name : { QStringLiteral("rel-other"), QStringLiteral("Rel-crash"), QString() })
        EXPECT_FALSE(StateHarness::applyReleaseState(name, *app));
    EXPECT_EQ(app->pane(), MainPane::record);
    EXPECT_EQ(app->releaseDefaults().fileName(), QSettings().fileName());
    EXPECT_FALSE(QFile::exists(StateHarness::releaseDefaultsPath()));
}

// Starts from what a user may really have: sending switched on, a report of their own pending, a
// project open and the permission sheet showing. The state has to replace all of it on screen
// without changing the user's stored settings.
TEST_F(ReleaseStates, CrashOffersOnlyTheFakeReportAgainAndAgain)
{
    QSettings().setValue(QStringLiteral("crash.autoSend"), true);
    // The setting was written behind the back of app, which has to read it again.
    app->reloadCrashAutoSend();
    const std::unique_ptr<CrashReports> launch = userReports();
    // app is handed a plain pointer; launch keeps ownership and has to live as long as app may use
    // it.
    app->setCrashReports(launch.get());
    ASSERT_EQ(launch->pending().size(), 1);

    // An open project is closed.
    ASSERT_TRUE(StateHarness::installDemoLibrary(false));
    // The demo library is installed after app was made, so the list is read again before its first
    // project is opened.
    app->reloadLibrary();
    app->open(app->library().first().bundle);
    ASSERT_NE(app->document(), nullptr);
    app->setShowPermissions(true);

    // The first run ends with the report declined. The second run then shows that the state offers
    // the fake report anew, although that answer was stored.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(StateHarness::applyReleaseState(QStringLiteral("rel-crash"), *app));
        ASSERT_NE(app->crashReports(), nullptr);
        EXPECT_NE(app->crashReports(), launch.get());
        // The whole list is compared, so the user's own report must not be among those offered.
        EXPECT_EQ(app->crashReports()->pending(),
            QStringList { QDir(StateHarness::fakeReportFolder()).filePath(StateHarness::fakeReportName) });
        EXPECT_TRUE(app->crashCardOpen());
        EXPECT_FALSE(app->crashAutoSend());
        EXPECT_FALSE(app->showPermissions());
        EXPECT_EQ(app->document(), nullptr);
        EXPECT_EQ(app->pane(), MainPane::projects);
        EXPECT_EQ(app->library().size(), 8);
        // Not sent: dealt with by the user's "Don’t send" on the first run only.
        if (run == 0)
            app->declineCrashReport();
    }
    QFile fake(QDir(StateHarness::fakeReportFolder()).filePath(StateHarness::fakeReportName));
    ASSERT_TRUE(fake.open(QIODevice::ReadOnly));
    EXPECT_EQ(fake.readAll(), QByteArray("{\"fake\":\"report\"}"));

    // The choices went to the release file; the user's settings are as they were.
    EXPECT_EQ(app->releaseDefaults().fileName(), StateHarness::releaseDefaultsPath());
    // The user's file still says true, and declining left no crash.lastSeen in it, so both the
    // switch and the answer went elsewhere.
    QSettings user;
    EXPECT_EQ(user.value(QStringLiteral("crash.autoSend")), QVariant(true));
    EXPECT_FALSE(user.contains(QStringLiteral("crash.lastSeen")));
    // Read with the store's own format, since QSettings would otherwise take the file for its
    // default one.
    QSettings release(StateHarness::releaseDefaultsPath(), SettingsStore::format());
    EXPECT_EQ(release.value(QStringLiteral("crash.autoSend")), QVariant(false));
}

TEST_F(ReleaseStates, SettingsAndPrivacyOpenTheSettingsWindowAtUpdates)
{
    // Offered at launch, then replaced: its card closes with it, since its answers had nowhere to go.
    const std::unique_ptr<CrashReports> launch = userReports();
    app->setCrashReports(launch.get());
    app->offerCrashReports();
    ASSERT_TRUE(app->crashCardOpen());

    ASSERT_TRUE(StateHarness::applyReleaseState(QStringLiteral("rel-settings"), *app));
    EXPECT_EQ(app->crashReports(), nullptr);
    EXPECT_FALSE(app->crashCardOpen());
    EXPECT_EQ(app->libraryUI().settingsSection(), QStringLiteral("Updates"));
    EXPECT_FALSE(app->libraryUI().showPrivacy());
    EXPECT_EQ(app->pane(), MainPane::projects);
    // Auxiliary windows are found by name. The pointer is kept to show further down that the
    // second state uses this window again and does not build another.
    QWidget *window = AuxiliaryWindows::window(QStringLiteral("settings"));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Settings"));
    EXPECT_EQ(window->size(), QSize(780, 700));
    EXPECT_EQ(window->minimumSize(), QSize(640, 480));

    // With an updater it shows the application as up to date; the same window takes the sheet.
    Updater updater(false);
    app->setUpdater(&updater);
    // Checked before the state is applied, so that the later true can only come from it.
    ASSERT_FALSE(updater.upToDate());
    ASSERT_TRUE(StateHarness::applyReleaseState(QStringLiteral("rel-privacy"), *app));
    EXPECT_TRUE(updater.upToDate());
    EXPECT_TRUE(app->libraryUI().showPrivacy());
    EXPECT_EQ(AuxiliaryWindows::window(QStringLiteral("settings")), window);
    auto *sheet = window->findChild<PrivacySheet *>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    // A child's geometry is in its parent's coordinates, so equality with rect() means that the
    // sheet starts at the top left corner and covers the whole window.
    EXPECT_EQ(sheet->geometry(), window->rect());
    // The updater is a local of this test and app lives until TearDown, so app has to let go of it
    // first.
    app->setUpdater(nullptr);
}

// Goes through the common entry, which answers in words where applyReleaseState returns a bool.
// Registration has to come first, or that entry would not know the group.
TEST_F(ReleaseStates, RegisteredAsTheLastGroup)
{
    StateHarness::registerReleaseStates();
    EXPECT_EQ(StateHarness::apply(QStringLiteral("rel-settings"), *app), QStringLiteral("applied"));
    EXPECT_EQ(StateHarness::apply(QStringLiteral("rel-unknown"), *app), QStringLiteral("UNKNOWN STATE"));
}

} // namespace
} // namespace corvelle
