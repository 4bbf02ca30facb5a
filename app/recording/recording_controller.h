#pragma once

#include "app/recording/camera_framing.h"
#include "app/recording/capture_target.h"
#include "app/recording/recording_clock.h"
#include "app/recording/recording_services.h"
#include "core/model/project.h"
#include "core/storage/project_bundle.h"

#include <QElapsedTimer>
#include <QList>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace corvelle {

class ScreenRecorder;
class SourceThumbnails;

enum class SourceMode { display, window, region };

// The one object through which the application records: the state of a take, the user's recording
// choices (remembered under "rec." keys), the display and window lists with the repair of the chosen
// ones, and the session of a take from start to the hand-over of the finished bundle. GUI thread only.
//
// Takes never overlap: start() marks a take as starting at once (a second start is ignored, stop()
// cancels it), the end of a take is one step that ignores stop and restart, and every timer and
// callback of a take carries its generation, so a late one of an older take does nothing.
class RecordingController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(int countdownValue READ countdownValue NOTIFY stateChanged)
    Q_PROPERTY(double elapsed READ elapsed NOTIFY elapsedChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
    Q_PROPERTY(SourceMode sourceMode READ sourceMode WRITE setSourceMode NOTIFY sourceModeChanged)
    Q_PROPERTY(bool systemAudio READ systemAudio WRITE setSystemAudio NOTIFY systemAudioChanged)
    Q_PROPERTY(bool countdownOn READ countdownOn WRITE setCountdownOn NOTIFY countdownOnChanged)
    Q_PROPERTY(bool showNotes READ showNotes WRITE setShowNotes NOTIFY showNotesChanged)

public:
    enum class State { countdown, idle, recording, paused, finishing };
    Q_ENUM(State)
    Q_ENUM(SourceMode)

    struct Services {
        std::unique_ptr<RecordingSources> sources;
        std::unique_ptr<TakeCamera> camera;
        EventRecorderFactory eventRecorders;
        std::unique_ptr<TakeHotkeys> hotkeys;
        std::unique_ptr<TakeFloatingWindows> floating;
        // The system's default input: the default PulseAudio source unless it is a monitor.
        std::function<std::optional<QString>()> defaultMicrophone;
    };
    // The defaults of recording_services.h for whatever is missing.
    static Services defaultServices();

    // Services left empty get the defaults; only those are built (each default opens devices or
    // connections of its own).
    explicit RecordingController(Services services = defaultServices(), QObject *parent = nullptr);
    ~RecordingController() override;

    State state() const { return m_state; }
    int countdownValue() const { return m_countdown; }
    double elapsed() const { return m_elapsed; }
    std::optional<QString> lastError() const { return m_lastError; }
    QString lastErrorText() const { return m_lastError.value_or(QString()); }

    SourceMode sourceMode() const { return m_sourceMode; }
    void setSourceMode(SourceMode mode);
    std::uint32_t displayID() const { return m_displayID; }
    void setDisplayID(std::uint32_t id);
    std::optional<std::uint32_t> windowID() const { return m_windowID; }
    void setWindowID(std::optional<std::uint32_t> id);
    CaptureAspect aspect() const { return m_aspect; }
    void setAspect(CaptureAspect aspect);
    std::optional<Rect> region() const { return m_region; }
    void setRegion(std::optional<Rect> region);
    std::optional<QString> cameraID() const { return m_cameraID; }
    void setCameraID(std::optional<QString> id);
    std::optional<QString> micID() const { return m_micID; }
    void setMicID(std::optional<QString> id);
    bool systemAudio() const { return m_systemAudio; }
    void setSystemAudio(bool on);
    bool countdownOn() const { return m_countdownOn; }
    void setCountdownOn(bool on);
    bool showNotes() const { return m_showNotes; }
    void setShowNotes(bool on);
    const CameraFraming &framing() const { return m_framing; }
    void setFraming(const CameraFraming &framing);
    bool setupVisible() const { return m_setupVisible; }
    void setSetupVisible(bool visible) { m_setupVisible = visible; }
    const QList<DisplayOption> &displays() const { return m_displays; }
    void setDisplays(QList<DisplayOption> displays);
    const QList<WindowOption> &windows() const { return m_windows; }
    void setWindows(QList<WindowOption> windows);
    bool demoSources() const { return m_demoSources; }
    void setDemoSources(bool on) { m_demoSources = on; }
    // The state harness's fixed take state and time, published as a take would.
    void setHarnessState(State state)
    {
        m_state = state;
        Q_EMIT stateChanged();
    }
    void setHarnessElapsed(double seconds)
    {
        m_elapsed = seconds;
        Q_EMIT elapsedChanged();
    }

    TakeCamera &camera() { return *m_services.camera; }
    RecordingSources &sources() { return *m_services.sources; }
    TakeFloatingWindows &floating() { return *m_services.floating; }
    // The pictures of the listed displays and windows, refreshed with the lists.
    SourceThumbnails &thumbs() { return *m_thumbs; }
    // The application icon of a listed window; null when there is none.
    QImage appIcon(qint32 pid, const QString &bundleID) const { return m_services.sources->appIcon(pid, bundleID); }

    std::function<void(const ProjectBundle &)> onFinished;
    std::function<void()> hideMainWindow;
    std::function<void()> showMainWindow;

    // The current or last take.
    const std::shared_ptr<RecordingClock> &clock() const { return m_clock; }
    std::optional<ProjectBundle> bundle() const { return m_bundle; }
    const QList<double> &pauseMarks() const { return m_pauseMarks; }
    ScreenRecorder *screen() const { return m_screen; }

    void refreshSources(std::function<void()> done = {});
    // Opens the region picker over the chosen display with the current aspect and region.
    void showRegionPicker();
    // The picker's answer: the aspect first (which clears the region when it changes), then the box.
    void applyRegionPick(std::optional<Rect> rect, std::optional<CaptureAspect> aspect);
    void start();
    void stop();
    void togglePause();
    void restart();
    Rect regionRect() const;
    std::optional<CaptureTarget> resolveTarget() const;
    std::optional<DisplayOption> currentDisplay() const;

    enum class HotkeyAction { recordStop, pauseResume, toggleNotes, restart };
    void handleHotkey(HotkeyAction action);

    // Each new device list is handled here (the device lists call these on the GUI thread).
    void repairCameraSelection(const QList<DeviceOption> &cameras);
    void repairMicrophoneSelection(const QList<DeviceOption> &microphones);

    // The default region for an aspect on a display of W by H points, centred.
    static Rect defaultRegion(CaptureAspect aspect, Size display);
    // Whether a window may be offered: on screen, a normal window or dialog, larger than 200 by 150,
    // not one of ours.
    struct WindowFacts {
        bool onScreen = true;
        bool normalOrDialog = true; // a window without _NET_WM_WINDOW_TYPE counts as normal
        Size size;
        qint32 pid = 0;
    };
    static bool isRecordableWindow(const WindowFacts &window, qint32 ownPid);
    // Stable sort by application, then title, in plain code-point order.
    static QList<WindowOption> sortedWindows(QList<WindowOption> windows);

    static QString permissionText() { return QStringLiteral("Wendlow needs Screen Recording permission. Open Settings → Permissions."); }
    static QString pickWindowText() { return QStringLiteral("Pick a window to record."); }

Q_SIGNALS:
    void stateChanged();
    void elapsedChanged();
    void lastErrorChanged();
    // A start (by button or hot key) failed before the take began: the message starts with "Couldn't
    // start recording: ". Emitted also when the message equals the last error, so every failure shows.
    void startFailed(const QString &message);
    void sourceModeChanged();
    void displayIDChanged();
    void windowIDChanged();
    void aspectChanged();
    void regionChanged();
    void cameraIDChanged();
    void micIDChanged();
    void systemAudioChanged();
    void countdownOnChanged();
    void showNotesChanged();
    void framingChanged();
    void displaysChanged();
    void windowsChanged();
    // The ids of the listed windows after each refresh, for the thumbnails.
    void sourcesRefreshed(const QList<std::uint32_t> &windowIDs);
    // A take ended on an error (a full disk, a lost stream) once it is saved: `message` is lastError,
    // for a toast.
    void takeEndedOnError(const QString &message);

private:
    // The session of a take (recording_session.cpp).
    void beginSession(int generation, CaptureTarget target);
    void runCountdown(int generation, int seconds);
    void beginCapture(int generation);
    void finishRecording();
    void completeFinish(int generation, double endTime, bool micSamples, bool systemSamples, bool cameraSamples);
    void teardown(bool discard, std::function<void()> then = {});
    void tickElapsed();
    // Hands the screen recorder our panels' windows and places as they are now.
    void handOwnWindows();
    void handleStreamError(const QString &message);
    void handleWriterError(const QString &message);
    void stopFromShortcut();
    void endTake();

    void setState(State state, int countdown = 0);
    void setLastError(std::optional<QString> error);
    QSettings &defaults() const;

    Services m_services;
    std::unique_ptr<SourceThumbnails> m_thumbs;
    State m_state = State::idle;
    int m_countdown = 0;
    double m_elapsed = 0;
    std::optional<QString> m_lastError;
    bool m_startAttempted = false; // from start() until the take leaves idle or the start fails
    SourceMode m_sourceMode = SourceMode::display;
    std::uint32_t m_displayID = 0;
    std::optional<std::uint32_t> m_windowID;
    CaptureAspect m_aspect = CaptureAspect::wide;
    std::optional<Rect> m_region;
    std::optional<QString> m_cameraID;
    bool m_setupVisible = false;
    std::optional<QString> m_micID;
    bool m_systemAudio = true;
    bool m_countdownOn = true;
    bool m_showNotes = true;
    CameraFraming m_framing = CameraFraming::load();
    QList<DisplayOption> m_displays;
    QList<WindowOption> m_windows;
    bool m_demoSources = false;
    bool m_hideDesktopIcons = true; // the setting, read as the take starts
    QList<DeviceOption> m_microphones;         // the last microphone list delivered
    std::optional<QString> m_defaultMicrophone; // read off the GUI thread at start-up
    bool m_defaultMicrophoneKnown = false;

    // The take.
    std::shared_ptr<RecordingClock> m_clock = std::make_shared<RecordingClock>();
    ScreenRecorder *m_screen = nullptr;
    std::unique_ptr<TakeEventRecorder> m_events;
    std::optional<ProjectBundle> m_bundle;
    std::optional<Project> m_project; // the first project.json, kept to write it updated at finish
    std::unique_ptr<QLockFile> m_lock;
    QTimer m_timer;
    QList<double> m_pauseMarks;
    bool m_cameraInUse = false;
    int m_generation = 0;
    bool m_starting = false;
    bool m_ending = false;
    // A take that ends on an error: the recording hot key pressed again just after it would start a
    // new take on the same fault (the stop press the user meant lands after the take ended).
    bool m_endingOnError = false;
    QElapsedTimer m_sinceErrorEnd;
    static constexpr int hotkeyQuietAfterError = 2000; // ms
};

} // namespace corvelle
