#include "app/state/app_state.h"


#include "app/document/player_controller.h"
#include "app/document/project_document.h"
#include "app/document/project_upkeep.h"
#include "app/platform/file_stamp.h"
#include "app/platform/settings_store.h"
#include "app/platform/system_log.h"
#include "app/recording/hotkeys.h"
#include "app/recording/recording_controller.h"
#include "app/state/app_settings.h"
#include "app/state/crash_reports.h"
#include "app/state/design_notes_store.h"
#include "app/state/export_naming.h"
#include "app/state/project_lock.h"
#include "app/state/published_field.h"
#include "app/state/updater.h"
#include "app/ui/floating_window_support.h"
#include "core/model/errors.h"
#include "core/model/json_coder.h"
#include "core/model/recording_timeline.h"
#include "core/render/exporter.h"
#include "core/storage/image_file.h"
#include "core/storage/project_library.h"
#include "core/storage/trash.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace corvelle {

namespace {

const QString crashAutoSendKey = QStringLiteral("crash.autoSend");

QString quoted(const QString &name)
{
    return QStringLiteral("“") + name + QStringLiteral("”");
}

QString plural(qsizetype count, const QString &word)
{
    return QString::number(count) + QLatin1Char(' ') + word + (count == 1 ? QString() : QStringLiteral("s"));
}

// "Couldn't open “NAME”: " and the reason.
QString openRefusal(const ProjectBundle &bundle, const QString &reason)
{
    QString name = QFileInfo(bundle.url).fileName();
    if (name.isEmpty())
        name = bundle.url;
    if (name.isEmpty())
        return QStringLiteral("Couldn't open the project: ") + reason;
    return QStringLiteral("Couldn't open ") + quoted(name) + QStringLiteral(": ") + reason;
}

// The toast of a project that cannot be opened: what a user can act on. The technical detail (a JSON
// offset, a coding path) goes to the log.
QString openFailure(const ProjectBundle &bundle, const std::exception &error)
{
    const auto *known = dynamic_cast<const Error *>(&error);
    const QString detail = known ? known->message() : QString::fromUtf8(error.what());
    systemLog(QStringLiteral("[open] %1: %2").arg(bundle.url, detail));
    QString reason = QStringLiteral("The project file can't be read.");
    if (dynamic_cast<const DecodeError *>(&error)) {
        reason = QStringLiteral("The project file is damaged.");
    } else if (const auto *bundleError = dynamic_cast<const ProjectBundleError *>(&error)) {
        if (bundleError->kind() == ProjectBundleError::Kind::projectFileTooLarge)
            reason = bundleError->message();
        else if (!QFileInfo(bundle.url).exists() && !QFileInfo(bundle.url).isSymLink())
            reason = QStringLiteral("It doesn't exist.");
        else
            reason = QStringLiteral("It isn't a Wendlow project.");
    }
    return openRefusal(bundle, reason);
}

} // namespace

QString rawValue(InspectorTab tab)
{
    switch (tab) {
    case InspectorTab::overlays: return QStringLiteral("Overlays");
    case InspectorTab::layout: return QStringLiteral("Layout");
    case InspectorTab::autoEdit: return QStringLiteral("Auto-Edit");
    case InspectorTab::exportTab: return QStringLiteral("Export");
    }
    return {};
}

std::optional<WorkflowStep> workflowStepFromRawValue(int value)
{
    if (value < 1 || value > 4)
        return std::nullopt;
    return WorkflowStep(value);
}

AppState::AppState(AppServices services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_releaseDefaults(std::make_unique<QSettings>())
    , m_presets(PresetStore::load())
    , m_player(std::make_unique<PlayerController>())
    , m_designNotes(std::make_unique<DesignNotesStore>())
    , m_permissions(std::make_unique<PermissionCenter>(m_services.permissions))
{
    if (!m_services.trash)
        m_services.trash = [](const QString &path) { Trash::moveToTrash(path); };
    m_crashAutoSend = SettingsStore::readBool(*m_releaseDefaults, crashAutoSendKey).value_or(false);
    m_recorder = m_services.makeRecorder ? m_services.makeRecorder() : std::make_unique<RecordingController>();

    // The services call back on the GUI thread; a callback after the state is gone does nothing.
    QPointer<AppState> self(this);
    m_recorder->onFinished = [self](const ProjectBundle &bundle) {
        if (self)
            self->recordingFinished(bundle);
    };
    m_recorder->hideMainWindow = [self] {
        if (self)
            self->hideMainWindow();
    };
    m_recorder->showMainWindow = [self] {
        if (self)
            self->showMainWindow();
    };
    // A failed start shows whether it came from the setup's button or a hot key with no window in view.
    connect(m_recorder.get(), &RecordingController::startFailed, this, [this](const QString &message) {
        systemLog(QStringLiteral("[recording] ") + message);
        toast(message);
    });
    m_exports.setOnFinished([self](ExportJob *job) {
        if (self && job)
            self->exportFinishedJob(job->id());
    });
    if (m_services.installHotkeys)
        m_services.installHotkeys();
    else
        Hotkeys::shared().install();
}

AppState::~AppState()
{
    if (m_document) {
        m_player->detach();
        m_document->saveNow();
    }
}

void AppState::start()
{
    reloadLibrary();
    if (m_services.startDeveloperTools)
        m_services.startDeveloperTools(*this);

    const qsizetype openAt = m_services.arguments.indexOf(QStringLiteral("-open"));
    if (openAt >= 0 && openAt + 1 < m_services.arguments.size()) {
        // An empty path stays empty rather than naming the working folder.
        const QString given = m_services.arguments[openAt + 1];
        const QString path = given.isEmpty() ? given : QFileInfo(given).absoluteFilePath();
        QPointer<AppState> self(this);
        QTimer::singleShot(0, this, [self, path] {
            if (self)
                self->open(ProjectBundle(path));
        });
    }

    setOnboardingStage(initialOnboardingStage(*m_permissions));
    const bool isDemo = m_services.arguments.contains(QStringLiteral("-demo"));
    const bool welcomeSeen = SettingsStore::readBool(QSettings(), welcomeSeenKey).value_or(false);
    if (!(welcomeSeen && m_permissions->screenGranted()) && !isDemo)
        setShowPermissions(true);

    QPointer<AppState> self(this);
    if (isDemo && m_services.makeDemo) {
        auto makeDemo = m_services.makeDemo;
        const QString folder = ProjectLibrary::defaultDirectory();
        QThreadPool::globalInstance()->start([self, makeDemo, folder] {
            std::optional<ProjectBundle> bundle;
            QString failure;
            // The earlier demo left the folder: the list must not offer it while the new one is made.
            const auto trashed = [self] {
                QMetaObject::invokeMethod(qApp, [self] {
                    if (self)
                        self->reloadLibrary();
                });
            };
            try {
                bundle = makeDemo(folder, trashed);
            } catch (const Error &error) {
                failure = error.message();
            } catch (const std::exception &error) {
                failure = QString::fromUtf8(error.what());
            }
            QMetaObject::invokeMethod(qApp, [self, bundle, failure] {
                if (!self)
                    return;
                if (bundle) {
                    self->reloadLibrary();
                    self->open(*bundle);
                } else {
                    self->toast(QStringLiteral("Demo failed: ") + failure);
                }
                Q_EMIT self->demoFinished();
            });
        });
    }

    recoverInterruptedRecordingsAsync(this, [self](QList<ProjectBundle> repaired) {
        if (!self)
            return;
        if (!repaired.isEmpty()) {
            self->reloadLibrary();
            self->toast(QStringLiteral("Recovered ") + plural(repaired.size(), QStringLiteral("interrupted recording")));
        }
        self->m_recorder->refreshSources();
    });
}

void AppState::setPane(MainPane pane)
{
    setPublished(this, m_pane, pane, &AppState::paneChanged);
}
void AppState::setStep(WorkflowStep step)
{
    setPublished(this, m_step, step, &AppState::stepChanged);
}
void AppState::setInspectorTab(InspectorTab tab)
{
    setPublished(this, m_inspectorTab, tab, &AppState::inspectorTabChanged);
}
void AppState::setTypingInField(bool typing)
{
    setPublished(this, m_typingInField, typing, &AppState::typingInFieldChanged);
}
void AppState::setShowShortcuts(bool show)
{
    setPublished(this, m_showShortcuts, show, &AppState::showShortcutsChanged);
}
void AppState::setCrashCardOpen(bool open)
{
    setPublished(this, m_crashCardOpen, open, &AppState::crashCardOpenChanged);
}
void AppState::setCrashAutoSend(bool autoSend)
{
    setPublished(this, m_crashAutoSend, autoSend, &AppState::crashAutoSendChanged);
    m_releaseDefaults->setValue(crashAutoSendKey, autoSend);
    m_releaseDefaults->sync();
}
void AppState::setOnboardingStage(OnboardingStage stage)
{
    setPublished(this, m_onboardingStage, stage, &AppState::onboardingStageChanged);
}

void AppState::setShowPermissions(bool show)
{
    setPublished(this, m_showPermissions, show, &AppState::showPermissionsChanged);
}
void AppState::setPresets(const QList<LookPreset> &presets)
{
    m_presets = presets;
    Q_EMIT presetsChanged();
}
void AppState::setPendingAppend(const std::optional<PendingAppend> &append)
{
    m_pendingAppend = append;
}
void AppState::setToastText(const std::optional<QString> &message)
{
    setPublished(this, m_toast, message, &AppState::toastChanged);
}

void AppState::setReleaseDefaults(std::unique_ptr<QSettings> defaults)
{
    if (!defaults)
        return;
    // A crash-report scanner made earlier may still hold the old store: it stays alive with the state.
    m_retiredDefaults.push_back(std::move(m_releaseDefaults));
    m_releaseDefaults = std::move(defaults);
}

void AppState::reloadCrashAutoSend()
{
    setCrashAutoSend(SettingsStore::readBool(*m_releaseDefaults, crashAutoSendKey).value_or(false));
}

void AppState::go(WorkflowStep step)
{
    if (step == WorkflowStep::record) {
        setStep(WorkflowStep::record);
        setPane(MainPane::record);
        return;
    }
    if (!m_document && !m_library.isEmpty()) {
        open(m_library.first().bundle);
        if (m_document && step != WorkflowStep::edit)
            go(step);
        return;
    }
    setStep(step);
    m_pendingAppend.reset();
    if (m_document) {
        setPane(MainPane::editor);
        setInspectorTab(step == WorkflowStep::edit ? InspectorTab::overlays
                        : step == WorkflowStep::style ? InspectorTab::layout
                                                      : InspectorTab::exportTab);
    } else {
        setPane(MainPane::projects);
    }
}

void AppState::toast(const QString &message)
{
    setToastText(message);
    systemLog(QStringLiteral("[toast] %1").arg(message));
    QPointer<AppState> self(this);
    QTimer::singleShot(toastMs, this, [self, message] {
        if (self && self->m_toast == message)
            self->setToastText(std::nullopt);
    });
}

void AppState::setTimelineTool(TimelineTool tool)
{
    setPublished(this, m_timelineTool, tool, &AppState::timelineToolChanged);
    m_ui.setPending(std::nullopt);
    m_ui.setStylePicker(tool == TimelineTool::text    ? std::optional(CalloutTool::text)
                        : tool == TimelineTool::shape ? std::optional(CalloutTool::shape)
                                                      : std::nullopt);
    if (isCalloutTool(tool) && m_document)
        m_document->setSelection(std::nullopt);
}

void AppState::assignTimelineTool(TimelineTool tool)
{
    setPublished(this, m_timelineTool, tool, &AppState::timelineToolChanged);
}

QList<LibraryItem> AppState::recentProjects() const
{
    return m_library.mid(0, 5);
}

void AppState::open(const ProjectBundle &bundle)
{
    if (m_document)
        m_document->saveNow();
    const ProjectLock::Outcome lock = ProjectLock::take(bundle.url);
    if (lock.refusal == ProjectLock::Refusal::held) {
        toast(quoted(QFileInfo(bundle.url).completeBaseName())
            + QStringLiteral(" is open in another Wendlow window."));
        return;
    }
    if (lock.refusal == ProjectLock::Refusal::notRegularFile) {
        toast(openRefusal(bundle, QStringLiteral("its window.lock isn't a regular file.")));
        return;
    }
    ProjectDocument *opened = nullptr;
    try {
        opened = new ProjectDocument(bundle, this);
    } catch (const std::exception &error) {
        toast(openFailure(bundle, error));
        return;
    }
    if (combinedDuration(opened->project()) <= 0.1) {
        delete opened;
        toast(QStringLiteral("That recording has no usable video."));
        return;
    }
    // A timeline no export could make (a hand-edited duration of 1e13 s) is refused as the export
    // refuses it; the file stays as it is.
    if (const std::optional<QString> why = ExportJobSpec::lengthRefusal(opened->scene()->timeline.outputDuration())) {
        delete opened;
        systemLog(QStringLiteral("[open] %1: %2").arg(bundle.url, *why));
        toast(openRefusal(bundle, *why + QLatin1Char('.')));
        return;
    }
    // A rename reaches project.json with the deferred save, after the reload that followed it: once
    // that write landed, the library rows (the sidebar's recent projects too) take the new name.
    connect(opened, &ProjectDocument::savingChanged, this, [this, opened](bool saving) {
        if (saving || !opened->saveError().isEmpty())
            return;
        const auto listed = std::find_if(m_library.cbegin(), m_library.cend(),
            [opened](const LibraryItem &item) { return item.bundle.url == opened->bundle().url; });
        if (listed != m_library.cend() && listed->name != opened->project().name)
            reloadLibrary();
    });
    m_player->detach();
    ProjectDocument *old = m_document;
    m_document = opened;
    m_documentLock = lock.lock;
    if (old)
        old->deleteLater();
    m_player->attach(opened);
    Q_EMIT documentChanged();
    setPane(MainPane::editor);
    go(WorkflowStep::edit);
}

void AppState::closeDocument()
{
    if (!m_document)
        return;
    m_document->saveNow();
    m_player->detach();
    ProjectDocument *old = m_document;
    m_document = nullptr;
    m_documentLock.reset();
    old->deleteLater();
    Q_EMIT documentChanged();
}

std::optional<ProjectBundle> AppState::closeDocument(const QList<ProjectBundle> &ifIn)
{
    if (!m_document)
        return std::nullopt;
    for (const ProjectBundle &bundle : ifIn) {
        if (bundle.url == m_document->bundle().url) {
            const ProjectBundle open = m_document->bundle();
            closeDocument();
            return open;
        }
    }
    return std::nullopt;
}

struct AppState::ReadCacheEntry {
    FileStamp stamp;
    Project project;
};

void AppState::reloadLibrary()
{
    const QString folder = ProjectLibrary::listingDirectory();
    const QList<ProjectBundle> bundles = ProjectLibrary::listBundles(folder);
    if (!m_readCache)
        m_readCache = std::make_shared<QHash<QString, ReadCacheEntry>>();
    const QHash<QString, ReadCacheEntry> &cache = *m_readCache;
    // Only projects whose project.json is new or changed (size, nanosecond mtime, inode) are decoded,
    // side by side; an unchanged library costs one stat per bundle.
    std::vector<std::optional<Project>> projects(size_t(bundles.size()));
    std::vector<FileStamp> stamps(size_t(bundles.size()));
    std::vector<QString> thumbnails(size_t(bundles.size()));
    const int workers = int(std::clamp<qsizetype>(QThread::idealThreadCount(), 1, 8));
    std::vector<std::thread> threads;
    std::atomic<qsizetype> next = 0;
    std::atomic<bool> reread = false;
    auto work = [&] {
        for (qsizetype i = next++; i < bundles.size(); i = next++) {
            const ProjectBundle &bundle = bundles[i];
            const FileStamp stamp = FileStamp::of(QDir(bundle.url).filePath(BundleFile::project));
            stamps[size_t(i)] = stamp;
            if (!stamp.exists)
                continue;
            // A regular file only: a FIFO or device named thumbnail.jpg would stall its reader.
            if (const std::optional<QString> thumbnail = bundle.file(BundleFile::thumbnail); thumbnail && FileStamp::of(*thumbnail).exists)
                thumbnails[size_t(i)] = *thumbnail;
            const auto cached = cache.constFind(bundle.url);
            if (cached != cache.cend() && cached->stamp == stamp) {
                projects[size_t(i)] = cached->project;
            } else {
                projects[size_t(i)] = ProjectLibrary::tryReadProject(bundle);
                reread = true;
            }
        }
    };
    // Each bundle costs a few stats even when unchanged: spread them out for any sizeable library.
    if (bundles.size() > 16) {
        for (int t = 1; t < workers && t < bundles.size(); ++t)
            threads.emplace_back(work);
    }
    work();
    for (std::thread &thread : threads)
        thread.join();

    QHash<QString, ReadCacheEntry> nextCache;
    QStringList listed;
    QList<LibraryItem> items;
    QList<ClipLibrary::ReadProject> readProjects;
    items.reserve(bundles.size());
    for (qsizetype i = 0; i < bundles.size(); ++i) {
        std::optional<Project> &project = projects[size_t(i)];
        if (!project)
            continue;
        const ProjectBundle &bundle = bundles[i];
        LibraryItem item;
        item.bundle = bundle;
        item.name = project->name;
        item.duration = project->clips.isEmpty() ? 0 : project->clips.first().duration;
        item.date = project->createdAt;
        item.status = project->status;
        item.thumbnail = thumbnails[size_t(i)];
        items.append(std::move(item));
        nextCache.insert(bundle.url, { stamps[size_t(i)], *project });
        listed.append(bundle.url);
        readProjects.append({ bundle, std::move(*project) });
    }
    *m_readCache = std::move(nextCache);
    m_library = items;
    // A pending Trash confirmation whose project has left the library must not carry over to another
    // project that later takes the same path.
    if (const std::optional<QString> pending = m_libraryUI.confirmTrash()) {
        const bool listed = std::any_of(m_library.cbegin(), m_library.cend(),
            [&](const LibraryItem &item) { return item.bundle.url == *pending; });
        if (!listed)
            m_libraryUI.setConfirmTrash(std::nullopt);
    }
    Q_EMIT libraryChanged();
    // The clip list comes from the same reading of the folder; the same projects in the same order give
    // the same list.
    if (reread || listed != m_listedBundles || !m_clipEntriesBuilt) {
        m_clipEntries = ClipLibrary::entries(readProjects);
        m_listedBundles = listed;
        m_clipEntriesBuilt = true;
    }
    Q_EMIT clipEntriesChanged();
}

void AppState::addClip(const ClipEntry &entry, const LibraryItem &to)
{
    const std::optional<ProjectBundle> reopen = closeDocument(QList<ProjectBundle>{to.bundle});
    try {
        ClipLibrary::add(entry.source, to.bundle);
        toast(QStringLiteral("Added ") + quoted(entry.name) + QStringLiteral(" to ") + to.name);
    } catch (const Error &error) {
        m_libraryUI.setError(error.message());
    }
    reloadLibrary();
    if (reopen) {
        open(*reopen);
        setPane(MainPane::clips);
    }
}

void AppState::newProject(const ClipEntry &from)
{
    ProjectBundle bundle;
    try {
        bundle = ClipLibrary::newProject(from.source, ProjectLibrary::defaultDirectory());
    } catch (const Error &error) {
        m_libraryUI.setError(QStringLiteral("Couldn't make a project from ") + quoted(from.name) + QStringLiteral(". ")
                             + error.message());
        return;
    }
    try {
        Project project = bundle.readProject();
        AppSettings::shared().applyDefaults(project, m_presets);
        bundle.writeProject(project);
    } catch (const std::exception &) {
        // The project keeps the core's defaults.
    }
    reloadLibrary();
    toast(QStringLiteral("Created ") + quoted(from.name));
}

void AppState::replaceClip(const ClipEntry &old, const ClipEntry &replacement, const QStringList &inProjects)
{
    QList<ProjectBundle> bundles;
    for (const QString &path : inProjects)
        bundles.append(ProjectBundle(path));
    replaceClip(old.clip.id, replacement.source, bundles);
}

int AppState::replaceClip(const QUuid &clipID, const ClipSource &with, const QList<ProjectBundle> &in)
{
    const MainPane paneBefore = m_pane;
    const std::optional<ProjectBundle> reopen = closeDocument(in);
    const QList<ClipLibrary::ReplaceResult> results = ClipLibrary::replace(clipID, with, in);
    QStringList failedNames;
    std::optional<QString> firstError;
    int succeeded = 0;
    for (const ClipLibrary::ReplaceResult &result : results) {
        if (result.error) {
            failedNames << quoted(result.project.name);
            if (!firstError)
                firstError = *result.error;
        } else {
            ++succeeded;
        }
    }
    if (!failedNames.isEmpty()) {
        m_libraryUI.setError(QStringLiteral("Couldn't replace the clip in ") + failedNames.join(QStringLiteral(", "))
                             + QStringLiteral(". ") + firstError.value_or(QString()));
    }
    if (succeeded > 0)
        toast(QStringLiteral("Replaced in ") + plural(succeeded, QStringLiteral("project")));
    reloadLibrary();
    if (reopen && succeeded > 0) {
        open(*reopen);
        setPane(paneBefore == MainPane::editor ? MainPane::editor : MainPane::clips);
    }
    return succeeded;
}

void AppState::rename(const LibraryItem &item, const QString &name)
{
    QString stored;
    try {
        stored = ProjectLibrary::rename(item.bundle, name);
    } catch (const Error &error) {
        m_libraryUI.setError(QStringLiteral("Couldn't rename ") + quoted(item.name) + QStringLiteral(". ") + error.message());
        return;
    }
    if (m_document && m_document->bundle().url == item.bundle.url)
        m_document->renameProject(stored);
    reloadLibrary();
}

void AppState::duplicate(const LibraryItem &item)
{
    if (m_document)
        m_document->saveNow();
    ProjectBundle copy;
    try {
        copy = ProjectLibrary::duplicate(item.bundle);
    } catch (const Error &error) {
        m_libraryUI.setError(QStringLiteral("Couldn't duplicate ") + quoted(item.name) + QStringLiteral(". ") + error.message());
        return;
    }
    reloadLibrary();
    const std::optional<Project> project = ProjectLibrary::tryReadProject(copy);
    toast(QStringLiteral("Duplicated as ") + quoted(project ? project->name : QStringLiteral("copy")));
}

void AppState::moveToTrash(const LibraryItem &item)
{
    if (m_document && m_document->bundle().url == item.bundle.url) {
        closeDocument();
        setPane(MainPane::projects);
    }
    try {
        trash(item.bundle.url);
    } catch (const Error &error) {
        m_libraryUI.setError(QStringLiteral("Couldn't move ") + quoted(item.name) + QStringLiteral(" to the Trash. ")
                             + error.message());
        return;
    }
    reloadLibrary();
    toast(QStringLiteral("Moved ") + quoted(item.name) + QStringLiteral(" to the Trash"));
}

void AppState::trash(const QString &path)
{
    m_services.trash(path);
}

void AppState::recordNewTake(const ClipEntry &entry, const QStringList &projects)
{
    m_pendingReplace = PendingReplace{entry.clip.id, entry.name, projects};
    m_libraryUI.closePopups();
    go(WorkflowStep::record);
    toast(QStringLiteral("Record the new take. It replaces ") + quoted(entry.name) + QStringLiteral(" in ")
          + plural(projects.size(), QStringLiteral("project")) + QStringLiteral("."));
}

namespace {

bool sameFolder(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca == cb;
    return QDir::cleanPath(a) == QDir::cleanPath(b);
}

} // namespace

bool AppState::appendPendingRecording(const PendingAppend &append, const ProjectBundle &bundle)
{
    Project take;
    try {
        take = bundle.readProject();
    } catch (const std::exception &) {
        return false;
    }
    const std::optional<Clip> clip = take.mainClip();
    if (!clip || !QFileInfo::exists(append.project))
        return false;
    const ProjectBundle target(append.project);
    // Compared as canonical paths: the same folder spelt otherwise (a trailing "/", a symlink) is the
    // open document too, which would otherwise save over the appended recording later.
    if (m_document && sameFolder(m_document->bundle().url, append.project))
        closeDocument();
    try {
        Project project = target.readProject();
        Clip staged = ClipLibrary::stage(ClipSource{bundle, *clip, QString()}, target);
        staged.name.reset();
        appendRecording(project, staged);
        target.writeProject(project);
    } catch (const Error &error) {
        toast(QStringLiteral("Couldn't add the recording to ") + quoted(append.projectName) + QStringLiteral(". ")
              + error.message());
        return false;
    } catch (const std::exception &error) {
        toast(QStringLiteral("Couldn't add the recording to ") + quoted(append.projectName) + QStringLiteral(". ")
              + QString::fromUtf8(error.what()));
        return false;
    }
    try {
        trash(bundle.url);
    } catch (const std::exception &) {
    }
    reloadLibrary();
    open(target);
    toast(QStringLiteral("Added the new recording to ") + quoted(append.projectName));
    return true;
}

void AppState::recordingFinished(const ProjectBundle &bundle)
{
    if (m_pendingAppend) {
        const PendingAppend append = *m_pendingAppend;
        m_pendingAppend.reset();
        if (appendPendingRecording(append, bundle))
            return;
    }
    if (!m_pendingReplace) {
        try {
            Project project = bundle.readProject();
            AppSettings::shared().applyDefaults(project, m_presets);
            bundle.writeProject(project);
        } catch (const std::exception &) {
        }
        reloadLibrary();
        if (AppSettings::shared().afterRecording() == AppSettings::AfterRecording::library) {
            setPane(MainPane::projects);
            toast(QStringLiteral("Saved to the library"));
        } else {
            open(bundle);
        }
        return;
    }
    const PendingReplace request = *m_pendingReplace;
    m_pendingReplace.reset();
    std::optional<Clip> clip;
    try {
        clip = bundle.readProject().mainClip();
    } catch (const std::exception &) {
    }
    if (!clip) {
        reloadLibrary();
        open(bundle);
        return;
    }
    // replaceClip reloads the library itself.
    QList<ProjectBundle> projects;
    for (const QString &path : request.projects)
        projects.append(ProjectBundle(path));
    if (replaceClip(request.clipID, ClipSource{bundle, *clip, request.clipName}, projects) > 0) {
        try {
            trash(bundle.url);
        } catch (const std::exception &) {
        }
        reloadLibrary();
        if (!request.projects.isEmpty()) {
            for (const LibraryItem &item : std::as_const(m_library)) {
                if (item.bundle.url == request.projects.first()) {
                    open(item.bundle);
                    break;
                }
            }
        }
        return;
    }
    open(bundle);
}

namespace {

// Where the main window was when a take hid it. Shown again, a window whose place the window manager chose
// (or the user dragged it to) is placed anew; one whose place was set asks for it at the map (USPosition).
// The place is the client area's: a frame position is resolved through frame margins Qt may not know yet
// at the map, which misplaces it by the title bar. A maximized window keeps its normal place and comes back
// maximized over it.
const char keptPlaceProperty[] = "corvelle.keptPlace";
const char keptMaximizedProperty[] = "corvelle.keptMaximized";
// The place the last show asked for, while the window may not be on screen yet: a restart shows the window
// as the old take ends and hides it again as the new one begins, before the window manager has placed it.
const char shownPlaceProperty[] = "corvelle.shownPlace";
const char shownMaximizedProperty[] = "corvelle.shownMaximized";

// Hides the window, keeping where it was for the next show.
void hideNow(QWidget *window)
{
    if (window->isVisible()) {
        const QVariant shown = window->property(shownPlaceProperty);
        const bool onScreen = window->windowHandle() && window->windowHandle()->isExposed();
        if (!onScreen && shown.isValid()) {
            window->setProperty(keptPlaceProperty, shown);
            window->setProperty(keptMaximizedProperty, window->property(shownMaximizedProperty));
        } else {
            const bool maximized = window->isMaximized();
            window->setProperty(keptPlaceProperty, maximized ? window->normalGeometry() : window->geometry());
            window->setProperty(keptMaximizedProperty, maximized);
        }
    }
    window->setProperty(shownPlaceProperty, QVariant());
    window->hide();
}

// Shows the window where a take's hide kept it.
void showNow(QWidget *window)
{
    const QVariant kept = window->property(keptPlaceProperty);
    if (!window->isVisible() && kept.isValid()) {
        const bool maximized = window->property(keptMaximizedProperty).toBool();
        // A window Qt still holds maximized keeps its normal place underneath and is shown as it is: the
        // normal place asked for as well crosses the manager's maximizing map, and Qt can then keep the
        // widget at the normal size inside the maximized window. Otherwise the widget takes the normal
        // place at once, so maximizing it keeps that place as the one to restore; and the QWindow too:
        // QWidget::setGeometry ignores an unchanged rectangle, so the place would stay one the window
        // manager may choose.
        if (!(maximized && window->isMaximized())) {
            window->setGeometry(kept.toRect());
            if (QWindow *handle = window->windowHandle())
                handle->setGeometry(kept.toRect());
            if (maximized)
                window->setWindowState(window->windowState() | Qt::WindowMaximized);
        }
        window->setProperty(shownPlaceProperty, kept);
        window->setProperty(shownMaximizedProperty, maximized);
        window->setProperty(keptPlaceProperty, QVariant());
        window->setProperty(keptMaximizedProperty, QVariant());
    }
    window->show();
    window->raise();
    window->activateWindow();
}

// A show or hide the X11 window manager has not answered yet. Mapping the window again before the manager
// has let go of it, or unmapping it before the manager has mapped it, races the manager: openbox can leave
// the window unmapped while Qt holds it shown, or drop its maximized state. So while one is under way the
// next request waits for the answer (within a bound, for a manager that never answers), and only the last
// one asked is carried out: a restart's show and hide as one take ends and the next begins leave the window
// as the last of them said.
class WindowTransit : public QObject {
public:
    // Starts the show or hide, followed by a transit while the manager has not answered it.
    static void begin(QWidget *window, bool show)
    {
        if (show)
            showNow(window);
        else
            hideNow(window);
        if (QGuiApplication::platformName() == QLatin1String("xcb") && !answered(window, show))
            new WindowTransit(window, show);
    }

    // The transit under way, if any.
    static WindowTransit *of(QWidget *window)
    {
        return window->findChild<WindowTransit *>(QLatin1String(name), Qt::FindDirectChildrenOnly);
    }

    // What the last request asked, carried out once this one is answered.
    bool wanted;

private:
    static constexpr char name[] = "corvelle.windowTransit";

    WindowTransit(QWidget *window, bool show)
        : QObject(window)
        , wanted(show)
        , m_window(window)
        , m_showing(show)
    {
        setObjectName(QLatin1String(name));
        m_since.start();
        connect(&m_poll, &QTimer::timeout, this, &WindowTransit::poll);
        m_poll.start(10);
    }

    static bool answered(QWidget *window, bool show)
    {
        if (shownByWindowManager(window) != show)
            return false;
        // Shown: once Qt has taken the map in too, so the window's size below is the one the manager gave.
        return !show || (window->windowHandle() && window->windowHandle()->isExposed());
    }

    void poll()
    {
        if (!answered(m_window, m_showing) && m_since.elapsed() < 5000)
            return;
        setObjectName(QString()); // out of of()'s sight, though deleted only later
        m_poll.stop();
        deleteLater();
        if (wanted != m_showing)
            begin(m_window, wanted);
    }

    QWidget *m_window;
    bool m_showing;
    QTimer m_poll;
    QElapsedTimer m_since;
};

} // namespace

void AppState::hideMainWindow()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("main")) {
            if (WindowTransit *transit = WindowTransit::of(window))
                transit->wanted = false;
            else if (window->isVisible())
                WindowTransit::begin(window, false);
        }
    }
    Q_EMIT auxiliaryWindowsCloseRequested();
}

void AppState::showMainWindow()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("main")) {
            WindowTransit *transit = WindowTransit::of(window);
            if (transit)
                transit->wanted = true;
            if (!window->isVisible()) {
                if (!transit) // else shown once the manager has let go of it
                    WindowTransit::begin(window, true);
            } else {
                window->raise();
                window->activateWindow();
            }
        }
    }
}

void AppState::exportFinishedJob(const QUuid &jobID)
{
    if (m_ui.exportCardOpen() && m_ui.exportCardJob() == jobID)
        return;
    m_ui.setFinishedToast(jobID);
    QPointer<AppState> self(this);
    QTimer::singleShot(finishedToastMs, this, [self, jobID] {
        if (self && self->m_ui.finishedToast() == jobID)
            self->m_ui.setFinishedToast(std::nullopt);
    });
}

ExportJob *AppState::exportCurrentProject()
{
    if (!m_document)
        return nullptr;
    const Project &project = m_document->project();
    const QString folder = ExportNaming::folder();
    QDir().mkpath(folder);
    QSet<QString> running;
    for (ExportJob *job : m_exports.jobs()) {
        if (job->state() == ExportJob::State::running)
            running.insert(job->output());
    }
    const QString output = ExportNaming::outputPath(project.name, project.exportSettings.format, folder,
                                                    [&](const QString &path) {
                                                        return running.contains(path) || QFileInfo::exists(path);
                                                    });
    m_document->saveNow();
    ExportJob *job = m_exports.startExport(m_document.data(), output);
    if (job) {
        m_ui.setExportCardJob(job->id());
        m_ui.setExportCardOpen(true);
    }
    return job;
}

void AppState::setCrashReports(CrashReports *reports)
{
    if (m_crashReports == reports)
        return;
    m_crashReports = reports;
    Q_EMIT crashReportsChanged();
}

void AppState::offerCrashReports()
{
    if (!m_crashReports || m_crashReports->pending().isEmpty())
        return;
    // Without an address no send can succeed and the card would come back on every launch; the reports
    // stay in their folder, as the updater without a feed says so and checks nothing.
    if (!m_crashReports->canSend()) {
        systemLog(QStringLiteral("[crash] This copy of Wendlow has no crash report address; %1 kept in %2")
                      .arg(plural(m_crashReports->pending().size(), QStringLiteral("report")),
                           m_crashReports->reportsDir()));
        return;
    }
    if (m_crashAutoSend)
        sendCrashReports();
    else
        setCrashCardOpen(true);
}

void AppState::answerCrashReport(bool always)
{
    if (always)
        setCrashAutoSend(true);
    setCrashCardOpen(false);
    if (m_crashReports)
        sendCrashReports();
}

void AppState::declineCrashReport()
{
    setCrashCardOpen(false);
    if (m_crashReports)
        m_crashReports->dismissAll();
}

void AppState::sendCrashReports()
{
    if (!m_crashReports)
        return;
    const QStringList reports = m_crashReports->pending();
    if (reports.isEmpty())
        return;
    QPointer<AppState> self(this);
    m_crashReports->sendAll(reports, [self](bool anyFailed) {
        if (self && anyFailed)
            self->setToastText(QStringLiteral("Couldn’t send the crash report. It will be offered again next launch."));
    });
}

} // namespace corvelle
