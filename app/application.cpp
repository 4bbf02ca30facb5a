#include "app/application.h"

#include "app/devtools/demo_generator.h"
#include "app/devtools/autoedit_states.h"
#include "app/devtools/design_notes_overlay.h"
#include "app/devtools/dev_commands.h"
#include "app/devtools/editor_states.h"
#include "app/devtools/editor_layout_states.h"
#include "app/devtools/extra_editor_states.h"
#include "app/devtools/library_states.h"
#include "app/devtools/panel_states.h"
#include "app/devtools/rec_test.h"
#include "app/devtools/release_states.h"
#include "app/devtools/recording_states.h"
#include "app/window/region_picker_host.h"
#include "app/devtools/shell_states.h"
#include "app/devtools/state_harness.h"
#include "app/devtools/timeline_states.h"
#include "app/document/export_center.h"
#include "app/document/export_job.h"
#include "app/document/project_upkeep.h"
#include "app/editor/editor_view.h"
#include "app/editor/preview_area.h"
#include "app/inspector/auto_edit_tab.h"
#include "app/inspector/inspector_view.h"
#include "app/inspector/layout_tab.h"
#include "app/platform/settings_store.h"
#include "app/platform/system_log.h"
#include "app/recording/recording_controller.h"
#include "app/settings/presets_view.h"
#include "app/settings/settings_view.h"
#include "app/state/app_settings.h"
#include "app/state/app_state.h"
#include "app/state/bundle_config.h"
#include "app/state/crash_reports.h"
#include "app/state/crash_writer.h"
#include "app/state/permission_settings_opener.h"
#include "app/state/single_instance.h"
#include "app/state/update_controller.h"
#include "app/state/updater.h"
#include "app/timeline/timeline_panel.h"
#include "app/ui/app_mark.h"
#include "app/ui/theme.h"
#include "app/window/about_window.h"
#include "app/window/app_lifecycle.h"
#include "app/window/auxiliary_windows.h"
#include "app/window/dark_look.h"
#include "app/window/editor_pane.h"
#include "app/window/library_panes.h"
#include "app/window/main_view.h"
#include "app/window/main_window.h"
#include "app/window/menu_commands.h"
#include "app/window/record_pane.h"
#include "app/window/shell_nav.h"
#include "app/window/top_bar.h"
#include "app/window/update_result_window.h"
#include "core/storage/project_library.h"
#include "core/storage/rename_migration.h"
#include "core/storage/trash.h"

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

// The preview fills the editor's preview slot.
void registerPreviewViews()
{
    EditorView::registerSlot(EditorSlot::preview,
        [](EditorView &editor, QWidget *parent) -> QWidget * { return new PreviewArea(editor.app(), parent); });
}

// The timeline panel fills the editor's timeline slot, on the editor's assets.
void registerTimelineViews()
{
    EditorView::registerSlot(EditorSlot::timeline, [](EditorView &editor, QWidget *parent) -> QWidget * {
        return new TimelinePanel(editor.app(), editor.timelineAssets(), parent);
    });
}

// The inspector fills the editor's inspector slot; its "Manage presets…" opens the window the shell
// owns.
void registerInspectorViews()
{
    EditorView::registerSlot(EditorSlot::inspector,
        [](EditorView &editor, QWidget *parent) -> QWidget * { return new InspectorView(editor.app(), parent); });
    LayoutTab::setPresetsOpener([](AppState &app) { ShellNav::openPresets(app); });
    // The transcript sheet covers the main view the tab sits in.
    AutoEditTab::setSheetHost([](QWidget *from) -> QWidget * {
        for (QWidget *widget = from; widget; widget = widget->parentWidget())
            if (auto *main = qobject_cast<MainView *>(widget))
                return main;
        return nullptr;
    });
    AutoEditTab::setSpeechHelp([] { PermissionSettingsOpener().openSpeechHelp(); });
}

// The settings page and the preset manager, each shown as the main window's pane and in its own window.
void registerSettingsViews()
{
    MainView::registerPane(MainPane::settings, [](AppState &app, QWidget *parent) -> QWidget * {
        return new SettingsView(app, AppSettings::shared(), parent);
    });
    MainView::registerPane(MainPane::presets, [](AppState &app, QWidget *parent) -> QWidget * {
        return new PresetsView(app, AppSettings::shared(), parent);
    });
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
            Trash::moveToTrash(path);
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

    registerRegionPickerHost();
    StateHarness::registerRecordingStates();
    StateHarness::registerShellStates();
    StateHarness::registerExtraEditorStates();
    StateHarness::registerLibraryStates();
    StateHarness::registerPanelStates();
    StateHarness::registerReleaseStates();
    StateHarness::registerEditorLayoutStates();
    StateHarness::registerTimelineStates();
    StateHarness::registerAutoEditStates();
    StateHarness::registerEditorStates();
    registerBrandMark();
    registerDesignNotesOverlay();
    registerSettingsViews();
    registerEditorViews();
    registerInspectorViews();
    registerTimelineViews();
    registerPreviewViews();
    registerRecordSetup();
    registerLibraryViews();
    // The end of a take: its thumbnail, the playable length of a screen movie a full disk cut short,
    // and a toast when the take ended on an error.
    installTakeUpkeep({writeThumbnail, playableScreenMovieDuration});
    QObject::connect(&state.recorder(), &RecordingController::takeEndedOnError, &state,
                     [&state](const QString &message) { state.toast(message); });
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
                              [&state] { ShellNav::openSettings(state); },
                              [&about, &window] {
                                  if (!about)
                                      about = makeAboutWindow(versionText());
                                  showAboutWindow(*about, window);
                              },
                              [&updater] { updater.controller().checkForUpdates(); },
                          });
    if (windowshot)
        window.setAttribute(Qt::WA_ShowWithoutActivating, true);
    else
        window.keepFrame();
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
