#pragma once

#include "app/document/export_center.h"
#include "app/document/project_document.h"
#include "app/state/crash_reports.h"
#include "app/state/library_ui_state.h"
#include "app/state/onboarding_stage.h"
#include "app/state/permission_center.h"
#include "app/state/produce_ui.h"
#include "app/state/timeline_tool.h"
#include "app/state/updater.h"
#include "core/model/project.h"
#include "core/storage/clip_library.h"
#include "core/storage/look_preset.h"
#include "core/storage/project_bundle.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvelle {

class AppState;
class DesignNotesStore;
class RecordingController;
class PlayerController;
class ProjectLock;

enum class MainPane { record, editor, projects, clips, presets, settings };
// `export` is a keyword: the last step and tab carry a suffix.
enum class WorkflowStep { record = 1, edit = 2, style = 3, exportStep = 4 };
enum class InspectorTab { overlays, layout, autoEdit, exportTab };

QString rawValue(InspectorTab tab); // "Overlays", "Layout", "Auto-Edit", "Export"
std::optional<WorkflowStep> workflowStepFromRawValue(int value);

// One project of the library.
struct LibraryItem {
    ProjectBundle bundle;
    QString name;
    double duration = 0; // the main clip's, 0 without one
    QDateTime date;
    ProjectStatus status = ProjectStatus::complete;
    QString thumbnail; // path of the bundle's thumbnail.jpg, empty without one; views decode it off the GUI thread

    // Date and thumbnail take no part.
    bool operator==(const LibraryItem &other) const
    {
        return bundle.url == other.bundle.url && name == other.name && duration == other.duration
            && status == other.status;
    }
};

struct PendingReplace {
    QUuid clipID;
    QString clipName;
    QStringList projects; // bundle paths
};

struct PendingAppend {
    QString project; // bundle path
    QString projectName;
};

// What the central state is given rather than making it itself, so tests can pass fakes.
struct AppServices {
    QStringList arguments; // the launch arguments, program path first
    // Moves a file or folder to the trash; throws an Error on failure.
    std::function<void(const QString &path)> trash;
    // The permission centre's probes and openers (the real ones when empty).
    PermissionCenter::Services permissions;
    // The recording controller (the real one on this display when empty).
    std::function<std::unique_ptr<RecordingController>()> makeRecorder;
    // Grabs the global hot keys (the X11 grabs when empty); tests pass a no-op.
    std::function<void()> installHotkeys;
    // Builds the demonstration project in the library folder for "-demo" (the entry passes the demo
    // generator; "-demo" does nothing when empty); runs on a worker thread, throws an Error.
    // Builds the demo in the folder; calls `trashed` (on its own thread) after moving an earlier demo to
    // the Trash, so the library stops listing it while the new one is made.
    std::function<ProjectBundle(const QString &libraryFolder, const std::function<void()> &trashed)> makeDemo;
    // Runs the developer tools the launch arguments ask for (the recording self-test, the state
    // harness) at their point of start(), after the first library load; set by the entry.
    std::function<void(AppState &)> startDeveloperTools;
};

// The application's central state: what the main window shows (pane, step, tab, tool), the open
// document, the library lists, the toast and the crash-report flags; it owns the other subsystems'
// services and receives finished recordings and exports. One per process, on the GUI thread; every
// published field has its own change signal. Services call back through weak (QPointer) captures.
class AppState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool typingInField READ typingInField WRITE setTypingInField NOTIFY typingInFieldChanged)
    Q_PROPERTY(bool showShortcuts READ showShortcuts WRITE setShowShortcuts NOTIFY showShortcutsChanged)
    Q_PROPERTY(bool crashCardOpen READ crashCardOpen WRITE setCrashCardOpen NOTIFY crashCardOpenChanged)
    Q_PROPERTY(bool crashAutoSend READ crashAutoSend WRITE setCrashAutoSend NOTIFY crashAutoSendChanged)
    Q_PROPERTY(bool showPermissions READ showPermissions WRITE setShowPermissions NOTIFY showPermissionsChanged)
    Q_PROPERTY(OnboardingStage onboardingStage READ onboardingStage WRITE setOnboardingStage NOTIFY onboardingStageChanged)

public:
    static constexpr int toastMs = 3000;
    static constexpr int finishedToastMs = 6000;

    explicit AppState(AppServices services, QObject *parent = nullptr);
    ~AppState() override;

    // Runs the start-up steps that need the finished object: the first library load, "-open",
    // the harness and the onboarding decision. Called once by the application entry.
    void start();

    MainPane pane() const { return m_pane; }
    WorkflowStep step() const { return m_step; }
    InspectorTab inspectorTab() const { return m_inspectorTab; }
    bool typingInField() const { return m_typingInField; }
    TimelineTool timelineTool() const { return m_timelineTool; }
    ProjectDocument *document() const { return m_document; }
    const QList<LibraryItem> &library() const { return m_library; }
    const QList<ClipEntry> &clipEntries() const { return m_clipEntries; }
    bool showShortcuts() const { return m_showShortcuts; }
    CrashReports *crashReports() const { return m_crashReports; }
    bool crashCardOpen() const { return m_crashCardOpen; }
    QSettings &releaseDefaults() const { return *m_releaseDefaults; }
    bool crashAutoSend() const { return m_crashAutoSend; }
    const std::optional<PendingReplace> &pendingReplace() const { return m_pendingReplace; }
    const std::optional<PendingAppend> &pendingAppend() const { return m_pendingAppend; }
    bool showPermissions() const { return m_showPermissions; }
    OnboardingStage onboardingStage() const { return m_onboardingStage; }
    const QList<LookPreset> &presets() const { return m_presets; }
    const std::optional<QString> &toast() const { return m_toast; }
    const QStringList &arguments() const { return m_services.arguments; }

    LibraryUIState &libraryUI() { return m_libraryUI; }
    ProduceUI &ui() { return m_ui; }
    PlayerController &player() { return *m_player; }
    DesignNotesStore &designNotes() { return *m_designNotes; }
    PermissionCenter &permissions() { return *m_permissions; }
    RecordingController &recorder() { return *m_recorder; }
    ExportCenter &exports() { return m_exports; }
    // Handed over by the application entry once launching has finished; not published.
    Updater *updater() const { return m_updater; }
    void setUpdater(Updater *updater) { m_updater = updater; }

    void setPane(MainPane pane);
    void setStep(WorkflowStep step);
    void setInspectorTab(InspectorTab tab);
    void setTypingInField(bool typing);
    void setShowShortcuts(bool show);
    void setCrashCardOpen(bool open);
    void setCrashAutoSend(bool autoSend);
    void setShowPermissions(bool show);
    void setOnboardingStage(OnboardingStage stage);
    void setPresets(const QList<LookPreset> &presets);
    void setPendingAppend(const std::optional<PendingAppend> &append);
    // Shows the message without a timer (the crash-report failure stays until the next toast).
    void setToastText(const std::optional<QString> &message);
    // Points the crash-report settings at another store (the harness's release domain).
    void setReleaseDefaults(std::unique_ptr<QSettings> defaults);
    void reloadCrashAutoSend();

    // Navigation and messages.
    void go(WorkflowStep step);
    void toast(const QString &message);
    void setTimelineTool(TimelineTool tool);
    // Sets only the tool, leaving the armed callout, the style picker and the selection alone (Escape
    // and the developer harness).
    void assignTimelineTool(TimelineTool tool);
    // The five most recently modified projects.
    QList<LibraryItem> recentProjects() const;

    // Opening and closing the project.
    void open(const ProjectBundle &bundle);
    void closeDocument();
    std::optional<ProjectBundle> closeDocument(const QList<ProjectBundle> &ifIn);

    // Library and clip actions.
    void reloadLibrary();
    void addClip(const ClipEntry &entry, const LibraryItem &to);
    void newProject(const ClipEntry &from);
    void replaceClip(const ClipEntry &old, const ClipEntry &replacement, const QStringList &inProjects);
    int replaceClip(const QUuid &clipID, const ClipSource &with, const QList<ProjectBundle> &in);
    void rename(const LibraryItem &item, const QString &name);
    void duplicate(const LibraryItem &item);
    void moveToTrash(const LibraryItem &item);
    void trash(const QString &path);
    void recordNewTake(const ClipEntry &entry, const QStringList &projects);

    // Recording hand-off.
    void recordingFinished(const ProjectBundle &bundle);
    bool appendPendingRecording(const PendingAppend &append, const ProjectBundle &bundle);
    void hideMainWindow();
    void showMainWindow();
    void exportFinishedJob(const QUuid &jobID);
    // Chooses the output file (the export folder, the project's name, " 2", " 3"... while taken by a file
    // or a running job), saves the document and starts the job; the export card opens on it.
    ExportJob *exportCurrentProject();

    // Crash reports.
    void setCrashReports(CrashReports *reports);
    void offerCrashReports();
    void answerCrashReport(bool always);
    void declineCrashReport();
    void sendCrashReports();

Q_SIGNALS:
    // The main window was hidden for a recording: the entry closes the settings and other auxiliary
    // windows with it.
    void auxiliaryWindowsCloseRequested();
    void paneChanged();
    void stepChanged();
    void inspectorTabChanged();
    void typingInFieldChanged();
    void timelineToolChanged();
    void documentChanged();
    void libraryChanged();
    void clipEntriesChanged();
    void showShortcutsChanged();
    void crashReportsChanged();
    void crashCardOpenChanged();
    void crashAutoSendChanged();
    void showPermissionsChanged();
    void onboardingStageChanged();
    void presetsChanged();
    void toastChanged();
    // The demonstration project failed or was opened ("-demo").
    void demoFinished();

private:
    AppServices m_services;
    MainPane m_pane = MainPane::record;
    WorkflowStep m_step = WorkflowStep::record;
    InspectorTab m_inspectorTab = InspectorTab::overlays;
    bool m_typingInField = false;
    TimelineTool m_timelineTool = TimelineTool::select;
    QPointer<ProjectDocument> m_document;
    // Held while m_document is open, so no other Wendlow opens the bundle meanwhile.
    std::shared_ptr<ProjectLock> m_documentLock;
    QList<LibraryItem> m_library;
    // Projects already decoded, by bundle path, with the stamp of the project.json they came from.
    struct ReadCacheEntry;
    std::shared_ptr<QHash<QString, ReadCacheEntry>> m_readCache;
    QStringList m_listedBundles; // the order the clip list was built from
    bool m_clipEntriesBuilt = false;
    QList<ClipEntry> m_clipEntries;
    bool m_showShortcuts = false;
    QPointer<CrashReports> m_crashReports;
    bool m_crashCardOpen = false;
    std::unique_ptr<QSettings> m_releaseDefaults;
    std::vector<std::unique_ptr<QSettings>> m_retiredDefaults;
    bool m_crashAutoSend = false;
    std::optional<PendingReplace> m_pendingReplace;
    std::optional<PendingAppend> m_pendingAppend;
    LibraryUIState m_libraryUI;
    bool m_showPermissions = false;
    OnboardingStage m_onboardingStage = OnboardingStage::welcome;
    QList<LookPreset> m_presets;
    std::optional<QString> m_toast;
    ProduceUI m_ui;
    std::unique_ptr<PlayerController> m_player;
    std::unique_ptr<DesignNotesStore> m_designNotes;
    std::unique_ptr<PermissionCenter> m_permissions;
    std::unique_ptr<RecordingController> m_recorder;
    ExportCenter m_exports;
    QPointer<Updater> m_updater;
};

} // namespace corvelle
