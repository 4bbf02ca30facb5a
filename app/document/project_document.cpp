/*
 * Holds the project being edited and keeps everything derived from it in step. An edit records the
 * old project for undo and then goes through applyProject(), where undo, redo and plain
 * replacement also meet; that stores the project, refreshes events and scene, emits the signals,
 * checks the selection and restarts the save timer. Saves are numbered snapshots handed to a
 * writer, whose replies are queued back to the application's thread, where the numbers sort out
 * late ones. The free functions turn a scene into a text key, or compare two scenes without
 * building it.
 */
#include "app/document/project_document.h"

#include "app/document/document_jobs.h"
#include "app/document/project_writer.h"
#include "core/model/enum_strings.h"
#include "core/model/recording_timeline.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <QStringList>

#include <algorithm>

namespace corvelle {

namespace {

QString number(double value)
{
    // The shortest text that reads back as the same double: 0.1 stays "0.1", and two values that
    // differ even slightly still get different keys.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// The bracketed, quoted, comma-separated form of a list of strings: ["a", "b"].
QString listText(const QStringList &items)
{
    QStringList quoted;
    quoted.reserve(items.size());
    for (const QString &item : items)
        quoted.append(QLatin1Char('"') + item + QLatin1Char('"'));
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// The files of a clip, so a changed file (a relinked screen, a microphone set later) changes the key.
QString filesText(const Clip &clip)
{
    // A file that is not set leaves an empty place, so the positions stay fixed: a clip with only
    // the screen file a.mp4 gives "a.mp4;;;".
    return clip.screenFile + QLatin1Char(';') + clip.cameraFile.value_or(QString()) + QLatin1Char(';')
        + clip.micFile.value_or(QString()) + QLatin1Char(';') + clip.systemAudioFile.value_or(QString());
}

QString idText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Whether any recording's camera file is in the bundle.
bool hasCameraFile(const ProjectBundle &bundle, const QList<Clip> &clips)
{
    // A clip that names a camera file missing from the bundle does not count.
    return std::any_of(clips.begin(), clips.end(),
        [&bundle](const Clip &clip) { return clip.cameraFile && bundle.exists(*clip.cameraFile); });
}

QList<QUuid> clipIDs(const Project &project)
{
    QList<QUuid> ids;
    ids.reserve(project.clips.size());
    for (const Clip &clip : project.clips)
        ids.append(clip.id);
    return ids;
}

} // namespace

QString timelineKey(const RenderScene &scene)
{
    const Project &project = scene.project;
    const Edits &edits = project.edits;
    QStringList cuts;
    // A cut from 1.5 to 3 becomes "1.5-3".
    for (const TimeRange &cut : edits.cuts)
        cuts.append(number(cut.start) + QLatin1Char('-') + number(cut.end));
    const auto speedList = [](const QList<SpeedSegment> &segments) {
        QStringList items;
        for (const SpeedSegment &segment : segments)
            items.append(number(segment.start) + QLatin1Char('-') + number(segment.end) + QLatin1Char('-')
                + number(segment.speed));
        return listText(items);
    };
    QStringList recordings;
    // Recordings are listed in project order, so moving one changes the key. Of each clip only the
    // id, duration and files go in; a change to anything else in it leaves the key alone.
    for (const Clip &clip : project.clips)
        recordings.append(idText(clip.id) + QLatin1Char('-') + number(clip.duration) + QLatin1Char('-')
            + filesText(clip));
    QStringList lanes;
    for (const OverlayLane &lane : project.overlayLanes) {
        QStringList items;
        for (const OverlayItem &item : lane.items)
            items.append(idText(item.id) + QLatin1Char('-') + number(item.start) + QLatin1Char('-')
                + number(item.clip.duration) + QLatin1Char('-') + filesText(item.clip));
        lanes.append(idText(lane.id) + QLatin1Char(':') + items.join(QLatin1Char(',')));
    }
    const QString separator = QStringLiteral("|");
    // An unset trim end is written as -1. A project with trim start 0, no trim end and no cuts
    // starts with "0|-1|[]|".
    return number(edits.trimStart) + separator + number(edits.trimEnd.value_or(-1)) + separator
        + listText(cuts) + separator + speedList(edits.speeds) + separator + speedList(scene.autoSpeeds)
        + separator + (project.audio.noiseReduction ? QStringLiteral("true") : QStringLiteral("false"))
        + separator + rawValue(project.look.canvasAspect) + separator + listText(recordings) + separator
        + listText(lanes);
}

bool sameTimelineKey(const RenderScene &a, const RenderScene &b)
{
    const Project &x = a.project, &y = b.project;
    // Clips and lanes are compared whole with their own operators, while the key reads only some
    // of their fields. That is why false can come with equal keys; the cost is then just a key
    // built again. A value added to the key must be added here too, or a stale key would be kept.
    return x.edits.trimStart == y.edits.trimStart && x.edits.trimEnd == y.edits.trimEnd
        && x.edits.cuts == y.edits.cuts && x.edits.speeds == y.edits.speeds && a.autoSpeeds == b.autoSpeeds
        && x.audio.noiseReduction == y.audio.noiseReduction && x.look.canvasAspect == y.look.canvasAspect
        && x.clips == y.clips && x.overlayLanes == y.overlayLanes;
}

namespace {

// Changes the first item with the id in place; false when none has it.
template <typename List, typename Change>
bool updateFirst(List &list, const QUuid &id, const Change &change)
{
    for (auto &item : list) {
        if (item.id == id) {
            change(item);
            return true;
        }
    }
    return false;
}

} // namespace

bool updateCallout(Project &project, const QUuid &id, const std::function<void(Callout &)> &change)
{
    return updateFirst(project.edits.callouts, id, change);
}

bool updateTextStyle(Project &project, const QUuid &id, const std::function<void(TextStyleDef &)> &change)
{
    return updateFirst(project.edits.textStyles, id, change);
}

bool updateShapeStyle(Project &project, const QUuid &id, const std::function<void(ShapeStyleDef &)> &change)
{
    return updateFirst(project.edits.shapeStyles, id, change);
}

ProjectDocument::ProjectDocument(const ProjectBundle &bundle, QObject *parent)
    : ProjectDocument(bundle, DocumentOptions {}, parent)
{
}

ProjectDocument::ProjectDocument(const ProjectBundle &bundle, DocumentOptions options, QObject *parent)
    : QObject(parent)
    , m_bundle(bundle)
    , m_options(std::move(options))
{
    qRegisterMetaType<std::shared_ptr<const RenderScene>>();
    qRegisterMetaType<std::optional<TimelineSelection>>();
    qRegisterMetaType<SpeechState>();
    if (!m_options.clock)
        m_options.clock = [] { return std::chrono::steady_clock::now(); };
    if (!m_options.writeProject)
        m_options.writeProject = [](const ProjectBundle &target, const Project &project) {
            target.writeProject(project);
        };
    if (!m_options.detectVoice)
        m_options.detectVoice = [](const QString &path, const CancelToken &cancel) {
            return VoiceActivity::detect(path, cancel);
        };

    // Throws before anything else exists: a document that cannot open leaves no trace.
    Project project = m_bundle.readProject();
    // Copied before the status changes below, so the writer starts from what the file really
    // holds. The step from recording to recovered happens in memory and does not itself schedule a
    // save.
    std::optional<Project> onDisk = project;
    if (project.status == ProjectStatus::recording)
        project.status = ProjectStatus::recovered;
    m_events = m_bundle.readCombinedEvents(project.clips);
    m_hasCamera = hasCameraFile(m_bundle, project.clips);
    m_recordingIDs = clipIDs(project);
    m_project = std::move(project);
    m_transcript = m_bundle.readTranscript();
    rebuildScene();

    m_saveTimer.setSingleShot(true);
    m_saveTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_saveTimer, &QTimer::timeout, this, &ProjectDocument::startSave);
    // The writer's callback can come after the document is gone. It therefore posts to the
    // application object and checks the pointer there, on the GUI thread, where the document is
    // also destroyed, so destruction cannot slip in between the check and the call.
    QPointer<ProjectDocument> self(this);
    m_writer = std::make_shared<ProjectWriter>(m_bundle, m_options.writeProject,
        [self](quint64 generation, const QString &error) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, generation, error] {
                    if (self)
                        self->writeFinished(generation, error);
                },
                Qt::QueuedConnection);
        },
        std::move(onDisk));

    m_jobs = std::make_unique<Jobs>();
    DocumentRegistry::add(this);
    detectVoiceRanges();
    ensureTranscript();
}

ProjectDocument::~ProjectDocument()
{
    DocumentRegistry::remove(this);
    m_jobs->cancelAll();
    // A save that was only scheduled is still written; the writer drains it before its thread ends.
    if (m_saveTimer.isActive()) {
        // An active timer means the newest project has not been handed over yet; without this
        // submit the last edits would be lost.
        m_saveTimer.stop();
        m_writer->submit(++m_saveGeneration, m_project);
    }
    m_writer.reset();
}

void ProjectDocument::setSelection(const std::optional<TimelineSelection> &selection)
{
    if (m_selection == selection)
        return;
    m_selection = selection;
    Q_EMIT selectionChanged(m_selection);
}

void ProjectDocument::mutate(
    const std::optional<QString> &coalesceKey, const std::function<void(Project &)> &change)
{
    // The change runs on a copy, so one that throws leaves the document as it was. An edit without
    // effect ends before the stacks or the coalescing state are touched.
    Project edited = m_project;
    change(edited);
    if (edited == m_project)
        return;
    const auto now = m_options.clock();
    // The window runs from the latest edit, not from the start of the step. Edits with one key at
    // 0, 1 and 2 seconds form a single step; the next at 3.5 starts another, since 1.5 is not
    // below 1.2. An edit without a key never joins, and ends the run before it.
    const bool continues = coalesceKey && m_lastCoalesceKey && *coalesceKey == *m_lastCoalesceKey
        && m_lastCoalesceTime
        && std::chrono::duration<double>(now - *m_lastCoalesceTime).count() < coalesceWindowSeconds;
    // Read before the stacks change, because applyProject() compares these with the new states to
    // decide which signals to emit.
    const bool couldUndo = canUndo();
    const bool couldRedo = canRedo();
    // A continuing edit pushes nothing, so the snapshot from the start of the run stays on top and
    // one undo goes back there. A new step drops the oldest snapshot at the limit and makes redo
    // impossible.
    if (!continues) {
        if (m_undoStack.size() >= undoLimit)
            m_undoStack.removeFirst();
        m_undoStack.append(m_project);
        m_redoStack.clear();
    }
    m_lastCoalesceKey = coalesceKey;
    m_lastCoalesceTime = now;
    applyProject(edited, couldUndo, couldRedo);
}

void ProjectDocument::setProject(const Project &project)
{
    applyProject(project, canUndo(), canRedo());
}

void ProjectDocument::applyProject(const Project &project, bool couldUndo, bool couldRedo)
{
    m_project = project;
    // The scene is still the former one here; a slot that needs project and scene to match should
    // wait for sceneChanged.
    Q_EMIT projectChanged(m_project);
    const QList<QUuid> ids = clipIDs(m_project);
    // The ids are compared in order, so adding, removing or moving a recording reads the events
    // again, while an edit that keeps the list, such as a volume change, skips that disk work.
    if (ids != m_recordingIDs) {
        m_recordingIDs = ids;
        m_events = m_bundle.readCombinedEvents(m_project.clips);
        m_hasCamera = hasCameraFile(m_bundle, m_project.clips);
    }
    rebuildScene();
    Q_EMIT sceneChanged(m_scene);
    if (couldUndo != canUndo())
        Q_EMIT canUndoChanged(canUndo());
    if (couldRedo != canRedo())
        Q_EMIT canRedoChanged(canRedo());
    validateSelection();
    scheduleSave();
}

void ProjectDocument::undo()
{
    stepHistory(true);
}

void ProjectDocument::redo()
{
    stepHistory(false);
}

void ProjectDocument::stepHistory(bool back)
{
    // Undo and redo are one move with the stacks swapped. With undo holding A, B and C current,
    // undo makes B current and leaves A on undo and C on redo. The total number of snapshots stays
    // the same, so no limit check is needed.
    QList<Project> &from = back ? m_undoStack : m_redoStack;
    QList<Project> &to = back ? m_redoStack : m_undoStack;
    if (from.isEmpty())
        return;
    const bool couldUndo = canUndo();
    const bool couldRedo = canRedo();
    Project target = from.takeLast();
    to.append(m_project);
    // Otherwise an edit with the same key right after an undo would join the old step, taking no
    // snapshot and leaving redo entries that no longer follow from the project.
    m_lastCoalesceKey.reset();
    applyProject(target, couldUndo, couldRedo);
}

void ProjectDocument::rebuildScene()
{
    // The previous scene lends what its unchanged inputs gave: cursor paths, typing speed-ups, chips.
    const std::shared_ptr<const RenderScene> previous = std::move(m_scene);
    // The local pointer owns the old scene until this function returns, so the raw pointer stays
    // valid during make() and the old scene can still be compared below.
    m_scene = RenderScene::make(m_project, m_events.events, m_hasCamera, m_bundle.url, m_transcript, previous.get());
    // When no compared input differs, the stored key still holds and the long text is not built
    // again. The qualified name is needed because the member timelineKey() hides the free
    // function.
    if (!previous || !sameTimelineKey(*previous, *m_scene))
        m_timelineKey = corvelle::timelineKey(*m_scene);
}

void ProjectDocument::setTranscript(const std::optional<Transcript> &transcript)
{
    m_transcript = transcript;
    Q_EMIT transcriptChanged(m_transcript);
    // Passing the same project through rebuilds the scene with the new transcript and announces
    // it. It also schedules a save, but records no undo step.
    setProject(m_project);
}

void ProjectDocument::validateSelection()
{
    if (!m_selection)
        return;
    const Edits &edits = m_project.edits;
    const QUuid &id = m_selection->id;
    const auto holds = [&id](const auto &list) {
        return std::any_of(list.begin(), list.end(), [&id](const auto &item) { return item.id == id; });
    };
    bool keep = true;
    switch (m_selection->kind) {
    case TimelineSelection::Kind::zoom:
        keep = holds(edits.zooms);
        break;
    case TimelineSelection::Kind::layout:
        keep = holds(edits.layouts);
        break;
    case TimelineSelection::Kind::speed:
        keep = holds(edits.speeds);
        break;
    case TimelineSelection::Kind::callout:
        keep = holds(edits.callouts);
        break;
    case TimelineSelection::Kind::cut:
        // A cut is matched by its exact range instead of an id, so changing either end of a
        // selected cut clears the selection unless it is updated as well.
        keep = edits.cuts.contains(m_selection->timeRange);
        break;
    // These kinds stay selected without a lookup in the project.
    case TimelineSelection::Kind::range:
    case TimelineSelection::Kind::autoSpeed:
    case TimelineSelection::Kind::screen:
    case TimelineSelection::Kind::defaultLayout:
    case TimelineSelection::Kind::audio:
        break;
    }
    if (!keep)
        setSelection(std::nullopt);
}

void ProjectDocument::scheduleSave()
{
    // Starting a running timer restarts it, so a stream of edits is saved once, after the delay
    // has passed without another. The saving flag goes up at once and covers the wait too.
    m_saveTimer.start(m_options.saveDelay);
    setSaving(true);
}

void ProjectDocument::startSave()
{
    // Only the hand-over happens here; encoding and writing run on the writer thread.
    m_writer->submit(++m_saveGeneration, m_project);
}

void ProjectDocument::saveNow()
{
    // Stopped first so the same project is not written a second time, and so writeFinished() finds
    // no active timer and can clear the saving flag.
    m_saveTimer.stop();
    const quint64 generation = ++m_saveGeneration;
    writeFinished(generation, m_writer->writeNow(m_project));
}

void ProjectDocument::writeFinished(quint64 generation, const QString &error)
{
    // A write that finished after a newer one reported says nothing about the file any more.
    if (generation <= m_reportedGeneration)
        return;
    // If generation 4 is in flight when saveNow() takes and reports 5, the queued reply for 4 is
    // dropped, and its error cannot replace the newer result.
    m_reportedGeneration = generation;
    setSaveError(error);
    // Saving ends, even after a failure, only when the newest snapshot has reported and no further
    // save is waiting. A report that arrives while the timer runs for a later edit leaves the flag
    // up.
    if (generation == m_saveGeneration && !m_saveTimer.isActive())
        setSaving(false);
}

void ProjectDocument::setSaving(bool saving)
{
    if (m_saving == saving)
        return;
    m_saving = saving;
    Q_EMIT savingChanged(m_saving);
}

void ProjectDocument::setSaveError(const QString &error)
{
    // Repeated failures with the same message are announced once; the empty text of a successful
    // write clears the error.
    if (m_saveError == error)
        return;
    m_saveError = error;
    Q_EMIT saveErrorChanged(m_saveError);
}

void ProjectDocument::setSpeechState(const SpeechState &state)
{
    if (m_speechState == state)
        return;
    m_speechState = state;
    Q_EMIT speechStateChanged(m_speechState);
}

void ProjectDocument::setNoiseReductionBusy(bool busy)
{
    if (m_noiseReductionBusy == busy)
        return;
    m_noiseReductionBusy = busy;
    Q_EMIT noiseReductionBusyChanged(m_noiseReductionBusy);
}

} // namespace corvelle
