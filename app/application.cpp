#include "app/application.h"

#include "app/devtools/demo_generator.h"
#include "app/devtools/dev_commands.h"
#include "app/devtools/rec_test.h"
#include "app/devtools/release_states.h"
#include "app/devtools/shell_states.h"
#include "app/devtools/state_harness.h"
#include "app/document/export_center.h"
#include "app/document/export_job.h"
#include "app/platform/settings_store.h"
#include "app/platform/system_log.h"
#include "app/recording/recording_controller.h"
#include "app/state/app_state.h"
#include "app/state/bundle_config.h"
#include "app/state/crash_reports.h"
#include "app/state/crash_writer.h"
#include "app/state/single_instance.h"
#include "app/state/update_controller.h"
#include "app/state/updater.h"
#include "app/ui/app_mark.h"
#include "app/ui/theme.h"
#include "app/window/about_window.h"
#include "app/window/app_lifecycle.h"
#include "app/window/auxiliary_windows.h"
#include "app/window/dark_look.h"
#include "app/window/main_window.h"
#include "app/window/menu_commands.h"
#include "app/window/top_bar.h"
#include "app/window/update_result_window.h"
#include "core/storage/project_library.h"
#include "core/storage/rename_migration.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenuBar>
#include <QSessionManager>
#include <QSettings>
#include <QStringList>

#include <cstdio>
#include <memory>

namespace corvelle {

namespace {

QString versionText()
{
    const auto shortVersion = BundleConfig::value(BundleConfig::shortVersionKey);
    const auto build = BundleConfig::value(BundleConfig::buildVersionKey);
    return shortVersion.value_or(QStringLiteral("?")) + QStringLiteral(" (") + build.value_or(QStringLiteral("?"))
        + QStringLiteral(")");
}

int runApplicationWindow(const QStringList &arguments, char **argv)
{
    const bool windowshot = arguments.contains(QStringLiteral("-windowshot"));
    CrashWriter::install(CrashWriter::reportsFolder(), versionText());

    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Wendlow"));
    QApplication::setQuitOnLastWindowClosed(false);

    // One Wendlow per user and display: a later launch hands its "-open" to the running one. The harness
    // and the recording self-test run beside it.
    std::unique_ptr<SingleInstance> instance;
    if (!windowshot && !arguments.contains(QStringLiteral("-rectest"))) {
        instance = std::make_unique<SingleInstance>();
        const qsizetype openAt = arguments.indexOf(QStringLiteral("-open"));
        const QString openPath = openAt >= 0 && openAt + 1 < arguments.size()
            ? QFileInfo(arguments[openAt + 1]).absoluteFilePath()
            : QString();
        if (instance->claim(openPath) == SingleInstance::Outcome::handedOver)
            return 0;
    }
    applyDarkLook(application);

    if (!windowshot)
        RenameMigration::runForCurrentUser();

    AppServices services;
    services.arguments = arguments;
    services.makeDemo = [](const QString &folder, const std::function<void()> &trashed) {
        return DemoGenerator::generate(folder, {}, {}, [&trashed](const QString &path) {
            ProjectLibrary::systemTrash(path);
            trashed();
        });
    };
    services.startDeveloperTools = [arguments](AppState &app) {
        RecTest::runIfRequested(app);
        StateHarness::handleLaunchArguments(app, arguments);
    };
    AppState state(services);
    QObject::connect(&state, &AppState::auxiliaryWindowsCloseRequested, &state,
                     [] { AuxiliaryWindows::closeAuxiliaryWindows(); });
    AppLifecycle lifecycle(state);
    lifecycle.setExportRunning([&state] { return state.exports().runningJob() != nullptr; });
    lifecycle.setCancelExport([&state] {
        if (ExportJob *job = state.exports().runningJob())
            job->cancel();
    });
    lifecycle.installSignalHandlers();
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &lifecycle, [&lifecycle](QSessionManager &manager) {
        if (!lifecycle.requestQuit())
            manager.cancel();
    });

    StateHarness::registerShellStates();
    StateHarness::registerReleaseStates();
    registerBrandMark();
    StateHarness::setHost({
        [&lifecycle](AppState &app) -> QWidget * { return new MainWindow(app, &lifecycle); },
        [&lifecycle](AppState &) { lifecycle.shutdown(); },
    });

    MainWindow window(state, &lifecycle);
    UpdateController::Options updateOptions = UpdateController::Options::fromBundle();
    updateOptions.presentResult = UpdateResultWindow::present;
    Updater updater(!windowshot, updateOptions);
    state.setUpdater(&updater);
    QWidget *about = nullptr;
    MenuCommands::install(*window.menuBar(), state, lifecycle,
                          {
                              [windowshot] {
                                  AuxiliaryWindows::openWindow(QStringLiteral("settings"), QStringLiteral("Settings"),
                                                               QSize(780, 700), QSize(640, 480), nullptr, windowshot);
                              },
                              [&about, &window] {
                                  if (!about)
                                      about = makeAboutWindow(versionText());
                                  showAboutWindow(*about, window);
                              },
                              [&updater] { updater.controller().checkForUpdates(); },
                          });
    if (windowshot)
        window.setAttribute(Qt::WA_ShowWithoutActivating, true);
    window.show();
    if (instance) {
        QObject::connect(instance.get(), &SingleInstance::activationRequested, &state, [&state, &window](const QString &path) {
            systemLog(path.isEmpty() ? QStringLiteral("[instance] Another launch brings Wendlow forward.")
                                     : QStringLiteral("[instance] Another launch opens “%1”.").arg(path));
            if (!path.isEmpty())
                state.open(ProjectBundle(path));
            // During a take the window stays hidden; the take shows it when it ends.
            if (state.recorder().state() != RecordingController::State::idle)
                return;
            window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
            window.show();
            window.raise();
            window.activateWindow();
        });
    }

    state.start();

    // Reports of earlier crashes, offered once the window shows.
    std::unique_ptr<CrashReports> reports;
    if (!windowshot) {
        const CrashReports::Configuration configuration{
            CrashWriter::reportsFolder(), BundleConfig::value(BundleConfig::crashReportURLKey).value_or(QString()),
            versionText(), QDir::homePath()};
        reports = std::make_unique<CrashReports>(configuration, state.releaseDefaults());
        reports->scan();
        state.setCrashReports(reports.get());
        state.offerCrashReports();
    }

    const int status = QApplication::exec();
    delete about;
    state.setCrashReports(nullptr);
    return status;
}

} // namespace

int runApplication(int argc, char **argv)
{
    QStringList arguments;
    arguments.reserve(argc);
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    // The developer commands see the arguments before any application object exists, so a command
    // never depends on a display: it gets an offscreen application for fonts, images and event loops.
    const auto invocation = DevCommands::match(arguments);
    if (!invocation) {
        // Before any QSettings exists, so the core's readers of the user defaults see the same store.
        SettingsStore::install();
        return runApplicationWindow(arguments, argv);
    }

    // Qt sees the program path only: the arguments after a flag belong to the command, and Qt would
    // otherwise act on ones that look like its own options ("-platform", "-style").
    qputenv("QT_QPA_PLATFORM", "offscreen");
    DevCommands::silenceQt();
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    DevCommands::start(*invocation);
    return QApplication::exec();
}

} // namespace corvelle
