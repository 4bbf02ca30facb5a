#include "app/devtools/release_states.h"

#include "app/devtools/demo_library.h"
#include "app/devtools/state_harness.h"
#include "app/platform/settings_store.h"
#include "app/state/app_state.h"
#include "app/state/bundle_config.h"
#include "app/state/crash_reports.h"
#include "app/state/updater.h"
#include "app/window/shell_nav.h"
#include "core/model/errors.h"
#include "core/storage/atomic_file.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>

namespace corvelle::StateHarness {

namespace {

const QString updatesSection = QStringLiteral("Updates");

// The crash reports this group made last, so a later run can retire them before their settings go.
QPointer<CrashReports> &harnessReports()
{
    static QPointer<CrashReports> reports;
    return reports;
}

QString appVersion()
{
    return BundleConfig::shortVersion() + QStringLiteral(" (")
        + BundleConfig::value(BundleConfig::buildVersionKey).value_or(QStringLiteral("?"))
        + QStringLiteral(")");
}

// Replaces the crash-report settings with the emptied release file. Reports objects still pointing at
// the settings being replaced are let go first: their answers could no longer be stored.
void useEmptyReleaseDefaults(AppState &app)
{
    if (app.crashReports()) {
        app.setCrashCardOpen(false);
        app.setCrashReports(nullptr);
    }
    delete harnessReports().data();
    auto defaults = std::make_unique<QSettings>(releaseDefaultsPath(), SettingsStore::format());
    defaults->clear();
    defaults->sync();
    app.setReleaseDefaults(std::move(defaults));
}

void openSettingsWindow(AppState &app)
{
    ShellNav::openSettings(app);
}

void offerFakeReport(AppState &app)
{
    // Failures are not reported: the scan then finds nothing and no card opens.
    const QString folder = fakeReportFolder();
    QDir().mkpath(folder);
    try {
        AtomicFile::write(QDir(folder).filePath(fakeReportName), QByteArrayLiteral("{\"fake\":\"report\"}"));
    } catch (const Error &) {
    }
    const CrashReports::Configuration configuration { folder,
        BundleConfig::value(BundleConfig::crashReportURLKey).value_or(QString()), appVersion(),
        QDir::homePath() };
    auto *reports = new CrashReports(configuration, app.releaseDefaults(), &app);
    harnessReports() = reports;
    reports->scan();
    app.setCrashReports(reports);
    app.offerCrashReports();
    // A build without a crash report address offers no card; the state shows it all the same.
    if (!reports->pending().isEmpty())
        app.setCrashCardOpen(true);
}

} // namespace

const QSet<QString> &releaseStateNames()
{
    static const QSet<QString> names {
        QStringLiteral("rel-settings"),
        QStringLiteral("rel-crash"),
        QStringLiteral("rel-privacy"),
    };
    return names;
}

QString releaseDefaultsPath()
{
    return QFileInfo(QSettings().fileName()).absolutePath() + QStringLiteral("/Wendlow.release-dev.json");
}

QString fakeReportFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/Wendlow/rel-crash-dev");
}

bool applyReleaseState(const QString &name, AppState &app)
{
    if (!releaseStateNames().contains(name))
        return false;
    app.setShowPermissions(false);
    useEmptyReleaseDefaults(app);
    app.reloadCrashAutoSend();
    if (Updater *updater = app.updater())
        updater->setUpToDate(true);
    installDemoLibrary(false);
    app.reloadLibrary();
    app.closeDocument();
    app.setPane(MainPane::projects);

    if (name == QLatin1String("rel-crash")) {
        offerFakeReport(app);
    } else {
        app.libraryUI().setSettingsSection(updatesSection);
        if (name == QLatin1String("rel-privacy"))
            app.libraryUI().setShowPrivacy(true);
        openSettingsWindow(app);
    }
    return true;
}

void registerReleaseStates()
{
    registerGroup(Group::release, applyReleaseState);
}

} // namespace corvelle::StateHarness
