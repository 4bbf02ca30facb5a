#pragma once

#include "app/document/speech_state.h"
#include "app/document/timeline_selection.h"
#include "core/automation/voice_activity.h"
#include "core/model/input_event.h"
#include "core/model/project.h"
#include "core/model/transcript.h"
#include "core/render/render_scene.h"
#include "core/storage/project_bundle.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace corvelle {

class ProjectWriter;

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

// Seams of a document: the clock that times coalescing, the save delay, and the blocking work its
// writer and jobs run off the GUI thread. Every empty member takes the real one.
struct DocumentOptions {
    SteadyClock clock;
    std::chrono::milliseconds saveDelay { 600 };
    // Writes project.json; throws an Error whose message becomes saveError.
    std::function<void(const ProjectBundle &, const Project &)> writeProject;
    std::function<VoiceDetection(const QString &path, const CancelToken &)> detectVoice;
    // Renders the cleaned microphone track; throws on failure.
    std::function<void(const QString &input, const QString &output)> isolateVoice;
};

// Changes one callout of the project in place; false, and nothing changes, when no callout has the id.
bool updateCallout(Project &project, const QUuid &id, const std::function<void(Callout &)> &change);
// Change the first text (shape) style with the id in place; false, and nothing changes, when no style
// has it.
bool updateTextStyle(Project &project, const QUuid &id, const std::function<void(TextStyleDef &)> &change);
bool updateShapeStyle(Project &project, const QUuid &id, const std::function<void(ShapeStyleDef &)> &change);

// The timeline key of a scene: every value that shapes the preview's composition (trims, cuts, speed
// changes, typing speed-ups, noise reduction, canvas aspect, the recordings and overlay clips with their
// files). Equal scenes give equal keys; the player rebuilds only when the key changes.
QString timelineKey(const RenderScene &scene);
// Whether two scenes have equal timeline keys, told from the values the key reads: far cheaper than
// building the key on a project of many cuts, as successive scenes share those lists. False may still
// mean equal keys.
bool sameTimelineKey(const RenderScene &a, const RenderScene &b);

// The open project of the editor, one per opened bundle. Every change of the project passes through it:
// `mutate` is the one undoable edit (coalesced by key on a steady clock), `setProject` the replacement that
// bypasses undo. After each change the render scene is rebuilt, the selection re-validated and a save
// scheduled 0.6 s later, written by one serial writer thread that skips snapshots a newer one replaced.
//
// Invariants: `scene` is always built from the current project, events, camera flag and transcript;
// canUndo/canRedo mirror the stacks; the two stacks together hold at most 200 snapshots, which are never
// edited except that detected voice ranges are written into all of them. GUI thread only.
class ProjectDocument : public QObject {
    Q_OBJECT
    Q_PROPERTY(corvelle::Project project READ project NOTIFY projectChanged)
    Q_PROPERTY(std::shared_ptr<const corvelle::RenderScene> scene READ scene NOTIFY sceneChanged)
    Q_PROPERTY(std::optional<corvelle::TimelineSelection> selection READ selection WRITE setSelection NOTIFY
            selectionChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY canUndoChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY canRedoChanged)
    Q_PROPERTY(bool noiseReductionBusy READ noiseReductionBusy NOTIFY noiseReductionBusyChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    Q_PROPERTY(QString saveError READ saveError NOTIFY saveErrorChanged)
    Q_PROPERTY(std::optional<corvelle::Transcript> transcript READ transcript NOTIFY transcriptChanged)
    Q_PROPERTY(corvelle::SpeechState speechState READ speechState NOTIFY speechStateChanged)

public:
    static constexpr qsizetype undoLimit = 200;
    static constexpr double coalesceWindowSeconds = 1.2;

    // Opens the bundle. Throws what ProjectBundle::readProject throws (missing or undecodable
    // project.json); nothing is written then.
    explicit ProjectDocument(const ProjectBundle &bundle, QObject *parent = nullptr);
    ProjectDocument(const ProjectBundle &bundle, DocumentOptions options, QObject *parent = nullptr);
    // Cancels transcription and voice detection; a scheduled save is still written.
    ~ProjectDocument() override;

    const ProjectBundle &bundle() const { return m_bundle; }
    QString id() const { return m_bundle.url; }
    const EventLog &events() const { return m_events; }
    bool hasCamera() const { return m_hasCamera; }

    const Project &project() const { return m_project; }
    std::shared_ptr<const RenderScene> scene() const { return m_scene; }
    // timelineKey() of the current scene.
    const QString &timelineKey() const { return m_timelineKey; }
    const std::optional<TimelineSelection> &selection() const { return m_selection; }
    void setSelection(const std::optional<TimelineSelection> &selection);
    bool canUndo() const { return !m_undoStack.isEmpty(); }
    bool canRedo() const { return !m_redoStack.isEmpty(); }
    qsizetype undoCount() const { return m_undoStack.size(); }
    qsizetype redoCount() const { return m_redoStack.size(); }
    bool noiseReductionBusy() const { return m_noiseReductionBusy; }
    bool saving() const { return m_saving; }
    // The last failed write's message; empty once a write succeeds.
    const QString &saveError() const { return m_saveError; }
    const std::optional<Transcript> &transcript() const { return m_transcript; }
    const SpeechState &speechState() const { return m_speechState; }

    // The one undoable edit: applies `change` to a copy of the project. An edit that leaves the project
    // equal records nothing. Same non-empty key within 1.2 s of the last recorded edit: one undo step.
    void mutate(const std::optional<QString> &coalesceKey, const std::function<void(Project &)> &change);
    // Replaces the project without an undo step, then refreshes everything derived from it.
    void setProject(const Project &project);
    void undo();
    void redo();
    // Writes the current project now, after the write in flight, so the newest project is on disk.
    void saveNow();

    // Replaces the transcript (the transcript editor after it rewrote transcript.json); rebuilds the scene.
    void setTranscript(const std::optional<Transcript> &transcript);

    // Plain setters.
    void setMicVolume(double percent);
    void setSystemVolume(double percent);
    void setMicMuted(bool muted);
    void setSystemMuted(bool muted);
    void applyNoiseReduction(bool on);
    void enableNoiseReduction();
    void setDefaultLayout(LayoutKind layout);
    void resetCameraCrop();
    void setCanvasAspect(CanvasAspect aspect);
    void setFillFrame(bool fill);
    void setAutoZoomEnabled(bool enabled);
    void setAutoZoomScale(double scale);
    void regenerateAutoZoomsEdit();
    void setTypingSpeedUpEnabled(bool enabled);
    void turnOffTypingSpeedUp();
    void setTypingSpeed(double speed);
    void setTypingKeepSpeech(bool keep);
    void setDeadAirPadding(double seconds);
    void restoreAllCuts();
    void resetTrim();
    void renameProject(const QString &name);
    void moveRecording(qsizetype from, qsizetype to);
    void setCursorKind(CursorKind kind);

    // Area edits.
    void editLook(const std::optional<QString> &coalesceKey, const std::function<void(Look &)> &change);
    void editCamera(const std::optional<QString> &coalesceKey, const std::function<void(CameraStyle &)> &change);
    void editCursor(const std::optional<QString> &coalesceKey, const std::function<void(CursorStyle &)> &change);
    void editEdits(const std::optional<QString> &coalesceKey, const std::function<void(Edits &)> &change);
    void editExport(const std::function<void(ExportSettings &)> &change);

    // Segments, cuts, splits and trims.
    void addZoom(double at);
    void insertZoomSegment(double at, std::optional<double> end = std::nullopt);
    void addLayoutChange(double at);
    void insertLayoutSegment(LayoutKind layout, double at);
    void addSpeedChange(double at, double rate, double length);
    void addSpeedSegment(double start, double end, double rate);
    void deleteSelection();
    void addCut(double start, double end);
    void cutRanges(const QList<TimeRange> &ranges);
    void addSplit(double at);
    void removeSplit(double at);
    void dragTrim(bool startHandle, double start, double end, double delta, double duration);
    bool setDeadAirTrim(bool on);

    // Recordings, overlays and callouts.
    void addRecording(const Clip &clip);
    bool removeRecording(const QUuid &id);
    void renameRecording(const QUuid &id, const QString &name);
    bool moveRecordingToOverlay(const QUuid &id, const std::optional<QUuid> &lane, double at);
    QUuid addOverlay(const Clip &clip, const std::optional<QUuid> &lane, double at);
    void moveOverlay(const QUuid &item, const std::optional<QUuid> &lane, double at);
    void moveOverlayToNewLane(const QUuid &item, double at);
    bool removeOverlay(const QUuid &item);
    void renameOverlayLane(const QUuid &lane, const QString &name);
    void addCallout(const Callout &callout);
    // One edit keyed by the caller ("callout." + UUID and the like) running updateCallout().
    void updateCallout(const std::optional<QString> &coalesceKey, const QUuid &id,
        const std::function<void(Callout &)> &change);
    // One edit of a style, keyed "tstyle." / "sstyle." + the style's UUID in upper case; a style that is
    // gone changes nothing and records nothing.
    void updateTextStyle(const QUuid &id, const std::function<void(TextStyleDef &)> &change);
    void updateShapeStyle(const QUuid &id, const std::function<void(ShapeStyleDef &)> &change);
    static QString textStyleKey(const QUuid &id);
    static QString shapeStyleKey(const QUuid &id);

    // Speech and audio jobs.
    void ensureTranscript();
    void setFillerWordRemoval(bool on);
    void toggleFillerAlsoCut(const QString &word);
    std::optional<int> fillerWordCount() const;
    void reapplyFillerCuts();
    void setNoiseReduction(bool on);
    void detectVoiceRanges();

    // Demonstration edits of the developer harness.
    void renameForDemo();
    void demoSetMicFile();
    // The harness's speech situations, without running recognition.
    void demoSetSpeechState(const SpeechState &state) { setSpeechState(state); }
    void demoEnableKeystrokes();
    void demoEnableCaptions();
    void demoEnableCaptionsAndFillers();
    void demoSolidBackground();
    void demoSetExportMov();
    void demoMoveRecording();
    void demoEnableFillerRemoval();
    void demoSetFillerAlsoCut();

Q_SIGNALS:
    void projectChanged(const corvelle::Project &project);
    void sceneChanged(std::shared_ptr<const corvelle::RenderScene> scene);
    void selectionChanged(const std::optional<corvelle::TimelineSelection> &selection);
    void canUndoChanged(bool canUndo);
    void canRedoChanged(bool canRedo);
    void noiseReductionBusyChanged(bool busy);
    void savingChanged(bool saving);
    void saveErrorChanged(const QString &saveError);
    void transcriptChanged(const std::optional<corvelle::Transcript> &transcript);
    void speechStateChanged(const corvelle::SpeechState &speechState);

private:
    struct Jobs;

    std::optional<QUuid> insertZoom(double at, std::optional<double> end);
    // setProject with the undo and redo states from before the stacks changed, so their signals fire.
    void applyProject(const Project &project, bool couldUndo, bool couldRedo);
    void stepHistory(bool back);
    void rebuildScene();
    void validateSelection();
    void scheduleSave();
    void startSave();
    void writeFinished(quint64 generation, const QString &error);
    void setSaving(bool saving);
    void setSaveError(const QString &error);
    void setSpeechState(const SpeechState &state);
    void setNoiseReductionBusy(bool busy);
    // The filler-word reconciling shared by the filler edits, after `settings` changed the setting.
    void fillerEdit(const std::function<void(FillerWordSettings &)> &settings);
    void startTranscription(const QString &micFile);
    void transcriptionFinished(quint64 job, const QString &micFile, const Transcript &transcript);
    void transcriptionFailed(quint64 job, const SpeechState &state);
    void storeVoiceRanges(const QUuid &clip, const QList<TimeRange> &ranges);
    void isolationFinished(bool succeeded);

    ProjectBundle m_bundle;
    DocumentOptions m_options;
    EventLog m_events;
    Project m_project;
    std::shared_ptr<const RenderScene> m_scene;
    QString m_timelineKey;
    std::optional<TimelineSelection> m_selection;
    bool m_noiseReductionBusy = false;
    bool m_saving = false;
    QString m_saveError;
    std::optional<Transcript> m_transcript;
    SpeechState m_speechState;
    bool m_hasCamera = false;
    QList<QUuid> m_recordingIDs;
    QList<Project> m_undoStack;
    QList<Project> m_redoStack;
    std::optional<QString> m_lastCoalesceKey;
    std::optional<std::chrono::steady_clock::time_point> m_lastCoalesceTime;
    QTimer m_saveTimer;
    std::shared_ptr<ProjectWriter> m_writer;
    quint64 m_saveGeneration = 0;
    quint64 m_reportedGeneration = 0;
    std::unique_ptr<Jobs> m_jobs;
};

} // namespace corvelle

Q_DECLARE_METATYPE(std::shared_ptr<const corvelle::RenderScene>)
