/*
 * Keeps the recording choices and the state of a take, and turns button and hot-key requests into
 * state changes. Setters compare, store and signal; some also write the settings. Device lists
 * arrive through the camera service and display and window lists through refreshSources(), and
 * both replace a choice that is gone. start() checks permission and target, then queues
 * beginSession() under a new generation number. Callbacks that can outlive the controller hold a
 * QPointer and do nothing once it is null.
 */
#include "app/recording/recording_controller.h"
#include "app/recording/floating_windows.h"

#include "app/platform/pulse_audio_capture.h"
#include "app/platform/settings_store.h"
#include "app/recording/hotkeys.h"
#include "app/recording/screen_recorder.h"
#include "app/recording/source_thumbnails.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSettings>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace corvelle {

namespace {

const QString sourceModeKey = QStringLiteral("rec.sourceMode");
const QString cameraKey = QStringLiteral("rec.camera");
const QString micKey = QStringLiteral("rec.mic");
const QString systemKey = QStringLiteral("rec.system");
const QString countdownKey = QStringLiteral("rec.countdown");
const QString notesKey = QStringLiteral("rec.notes");
// Written where an id would stand, so that "no device" differs from a key that was never set. The
// repair functions leave the choice alone on the first and pick a device on the second.
const QString none = QStringLiteral("none");

// These strings are stored in the settings and compared again in the constructor. Changing one
// makes a mode stored earlier match nothing, and the source mode then stays at its default.
QString rawValue(SourceMode mode)
{
    switch (mode) {
    case SourceMode::display: return QStringLiteral("Display");
    case SourceMode::window: return QStringLiteral("Window");
    case SourceMode::region: return QStringLiteral("Region");
    }
    return {};
}

} // namespace

RecordingController::Services RecordingController::defaultServices()
{
    Services services;
    services.sources = makeX11RecordingSources();
    services.camera = makeCameraManagerCamera();
    services.eventRecorders = inputEventRecorders();
    services.hotkeys = makeProcessHotkeys();
    services.floating = makeFloatingWindows();
    // Handed over as a function, not a value: the constructor runs it on a pool thread, so the
    // query does not hold up the GUI thread.
    services.defaultMicrophone = [] { return PulseAudioCapture::defaultInput(); };
    return services;
}

RecordingController::RecordingController(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    // Only what is missing is built: each default opens devices or connections of its own.
    if (!m_services.sources)
        m_services.sources = makeX11RecordingSources();
    if (!m_services.camera)
        m_services.camera = makeCameraManagerCamera();
    if (!m_services.eventRecorders)
        m_services.eventRecorders = inputEventRecorders();
    if (!m_services.hotkeys)
        m_services.hotkeys = makeProcessHotkeys();
    // The fallback here is makeNoFloatingWindows(), not the makeFloatingWindows() of
    // defaultServices(). A missing defaultMicrophone is left empty, and the microphone repair then
    // does not wait for an answer.
    if (!m_services.floating)
        m_services.floating = makeNoFloatingWindows();
    m_thumbs = std::make_unique<SourceThumbnails>();
    connect(this, &RecordingController::sourcesRefreshed, m_thumbs.get(), &SourceThumbnails::refresh);
    m_displayID = m_services.sources->mainDisplayID();

    // A stored value of the wrong type reads as absent.
    const QSettings settings;
    const std::optional<QString> mode = SettingsStore::readString(settings, sourceModeKey);
    // An absent or unknown stored mode equals none of the three names and leaves the mode at
    // display. The camera and microphone keys are not read here: their repair functions read them
    // when a device list arrives.
    for (SourceMode candidate : {SourceMode::display, SourceMode::window, SourceMode::region})
        if (mode == rawValue(candidate))
            setSourceMode(candidate);
    if (const auto on = SettingsStore::readBool(settings, systemKey))
        setSystemAudio(*on);
    if (const auto on = SettingsStore::readBool(settings, countdownKey))
        setCountdownOn(*on);
    if (const auto on = SettingsStore::readBool(settings, notesKey))
        setShowNotes(*on);

    if (m_services.defaultMicrophone) {
        QPointer<RecordingController> self(this);
        // The pool thread runs only the query. The answer is posted to qApp, so `self` is tested
        // and used on the GUI thread, where the controller lives. The known flag is set even when
        // the answer is empty, since an empty answer also ends the wait in
        // repairMicrophoneSelection().
        QThreadPool::globalInstance()->start([self, query = m_services.defaultMicrophone] {
            const std::optional<QString> input = query();
            QMetaObject::invokeMethod(
                qApp,
                [self, input] {
                    if (!self)
                        return;
                    self->m_defaultMicrophone = input;
                    self->m_defaultMicrophoneKnown = true;
                    self->repairMicrophoneSelection(self->m_microphones);
                },
                Qt::QueuedConnection);
        });
    }

    // The device lists: each new list repairs the choice; a camera lost mid-take ends the take.
    QPointer<RecordingController> weak(this);
    // The first two callbacks ignore what triggered them and read the current list from the
    // service. The third passes an error on only while a take is recording or paused, so a camera
    // fault in the setup panel does not reach handleStreamError().
    m_services.camera->watch(
        [weak] {
            if (weak)
                weak->repairCameraSelection(weak->m_services.camera->cameras());
        },
        [weak] {
            if (weak)
                weak->repairMicrophoneSelection(weak->m_services.camera->microphones());
        },
        [weak](const QString &message) {
            if (weak && (weak->m_state == State::recording || weak->m_state == State::paused))
                weak->handleStreamError(message);
        });
    // The shared object has one handler, so a controller built later takes the hot keys over from
    // an earlier one. The handler can outlive this controller, hence the weak pointer.
    Hotkeys::shared().handler = [weak](Hotkeys::Action action) {
        if (!weak)
            return;
        switch (action) {
        case Hotkeys::Action::recordStop: weak->handleHotkey(HotkeyAction::recordStop); break;
        case Hotkeys::Action::pauseResume: weak->handleHotkey(HotkeyAction::pauseResume); break;
        case Hotkeys::Action::toggleNotes: weak->handleHotkey(HotkeyAction::toggleNotes); break;
        case Hotkeys::Action::restart: weak->handleHotkey(HotkeyAction::restart); break;
        }
    };

    m_timer.setInterval(250);
    connect(&m_timer, &QTimer::timeout, this, &RecordingController::tickElapsed);
    // Comes last because the floating windows receive the controller itself: by now the services
    // are in place and the stored modes and switches are loaded.
    m_services.floating->attach(*this);
}

RecordingController::~RecordingController()
{
    if (m_screen)
        m_screen->stop();
}

// The countdown is compared along with the state because both properties share stateChanged: a
// step from 3 to 2 keeps the state at countdown and must still signal.
void RecordingController::setState(State state, int countdown)
{
    if (m_state == state && m_countdown == countdown)
        return;
    m_state = state;
    m_countdown = countdown;
    if (state != State::idle)
        m_startAttempted = false; // the take began: later errors are the take's
    Q_EMIT stateChanged();
}

void RecordingController::setLastError(std::optional<QString> error)
{
    // Whatever path a start fails on reports through here while the take has not begun.
    if (error && m_startAttempted) {
        m_startAttempted = false;
        const QString prefix = QStringLiteral("Couldn't start recording: ");
        Q_EMIT startFailed(error->startsWith(prefix) ? *error : prefix + *error);
    }
    if (m_lastError == error)
        return;
    m_lastError = std::move(error);
    Q_EMIT lastErrorChanged();
}

void RecordingController::setSourceMode(SourceMode mode)
{
    // Saved before the comparison, so choosing the mode that is already the default still leaves a
    // stored value.
    QSettings().setValue(sourceModeKey, rawValue(mode));
    if (m_sourceMode == mode)
        return;
    m_sourceMode = mode;
    Q_EMIT sourceModeChanged();
}

void RecordingController::setDisplayID(std::uint32_t id)
{
    if (m_displayID == id)
        return;
    m_displayID = id;
    Q_EMIT displayIDChanged();
}

void RecordingController::setWindowID(std::optional<std::uint32_t> id)
{
    if (m_windowID == id)
        return;
    m_windowID = id;
    Q_EMIT windowIDChanged();
}

void RecordingController::setAspect(CaptureAspect aspect)
{
    if (m_aspect == aspect)
        return;
    m_aspect = aspect;
    // A box drawn for the old shape would not fit the new one. With the region unset, regionRect()
    // falls back to defaultRegion() for the aspect just stored, so m_aspect has to be assigned
    // before this call signals.
    setRegion(std::nullopt);
    Q_EMIT aspectChanged();
}

void RecordingController::setRegion(std::optional<Rect> region)
{
    if (m_region == region)
        return;
    m_region = region;
    Q_EMIT regionChanged();
}

void RecordingController::setCameraID(std::optional<QString> id)
{
    QSettings().setValue(cameraKey, id.value_or(none));
    const bool changed = m_cameraID != id;
    m_cameraID = std::move(id);
    // The preview is started even when the id is the same as before. With the setup panel hidden
    // the choice is just stored, and start() opens the camera later.
    if (m_setupVisible)
        m_services.camera->start(m_cameraID);
    if (changed)
        Q_EMIT cameraIDChanged();
}

void RecordingController::setMicID(std::optional<QString> id)
{
    QSettings().setValue(micKey, id.value_or(none));
    if (m_micID == id)
        return;
    m_micID = std::move(id);
    Q_EMIT micIDChanged();
}

void RecordingController::setSystemAudio(bool on)
{
    const bool changed = m_systemAudio != on;
    m_systemAudio = on;
    QSettings().setValue(systemKey, on);
    if (changed)
        Q_EMIT systemAudioChanged();
}

void RecordingController::setCountdownOn(bool on)
{
    const bool changed = m_countdownOn != on;
    m_countdownOn = on;
    QSettings().setValue(countdownKey, on);
    if (changed)
        Q_EMIT countdownOnChanged();
}

void RecordingController::setShowNotes(bool on)
{
    const bool changed = m_showNotes != on;
    m_showNotes = on;
    QSettings().setValue(notesKey, on);
    if (changed)
        Q_EMIT showNotesChanged();
}

void RecordingController::setFraming(const CameraFraming &framing)
{
    const bool changed = !(m_framing == framing);
    m_framing = framing;
    m_framing.save();
    if (changed)
        Q_EMIT framingChanged();
}

void RecordingController::setDisplays(QList<DisplayOption> displays)
{
    if (m_displays == displays)
        return;
    m_displays = std::move(displays);
    Q_EMIT displaysChanged();
}

void RecordingController::setWindows(QList<WindowOption> windows)
{
    if (m_windows == windows)
        return;
    m_windows = std::move(windows);
    Q_EMIT windowsChanged();
}

// `done` runs at once when there is nothing to read, and after the read on success and on error
// alike. It is not called if the controller is destroyed while the read is under way.
void RecordingController::refreshSources(std::function<void()> done)
{
    if (m_demoSources || !m_services.sources->screenGranted()) {
        if (done)
            done();
        return;
    }
    QPointer<RecordingController> self(this);
    m_services.sources->read([self, done](QList<DisplayOption> displays, QList<WindowOption> windows,
                                          std::optional<QString> error) {
        if (!self)
            return;
        // On an error the old lists and choices stay as they were. Demo sources are tested a
        // second time because they can be switched on while the read runs, and its result must not
        // overwrite them.
        if (error) {
            self->setLastError(error);
        } else if (!self->m_demoSources) {
            self->setDisplays(displays);
            const bool listed = std::any_of(displays.begin(), displays.end(),
                                            [&](const DisplayOption &d) { return d.id == self->m_displayID; });
            // A display that has gone is replaced by the first one listed, or by the main display
            // when the list is empty.
            if (!listed)
                self->setDisplayID(displays.isEmpty() ? self->m_services.sources->mainDisplayID() : displays.first().id);
            self->setWindows(sortedWindows(windows));
            const auto &list = self->m_windows;
            // A vanished window is cleared first and then replaced by the first of the sorted
            // list, so windowIDChanged can fire twice. With no windows listed the choice stays
            // empty, and resolveTarget() returns nothing in window mode.
            if (self->m_windowID
                && std::none_of(list.begin(), list.end(), [&](const WindowOption &w) { return w.id == *self->m_windowID; }))
                self->setWindowID(std::nullopt);
            if (!self->m_windowID && !list.isEmpty())
                self->setWindowID(list.first().id);
            QList<std::uint32_t> ids;
            for (const auto &w : list)
                ids.append(w.id);
            Q_EMIT self->sourcesRefreshed(ids);
        }
        if (done)
            done();
    });
}

void RecordingController::showRegionPicker()
{
    QPointer<RecordingController> self(this);
    m_services.floating->showRegionPicker(m_displayID, m_aspect, m_region, std::nullopt, std::nullopt,
                                          [self](std::optional<Rect> rect, std::optional<CaptureAspect> aspect) {
                                              if (self)
                                                  self->applyRegionPick(rect, aspect);
                                          });
}

// Either part may be missing. A new aspect without a box leaves the region unset, so the default
// box for that aspect applies; with neither, nothing changes.
void RecordingController::applyRegionPick(std::optional<Rect> rect, std::optional<CaptureAspect> aspect)
{
    if (aspect)
        setAspect(*aspect);
    if (rect)
        setRegion(rect);
}

bool RecordingController::isRecordableWindow(const WindowFacts &window, qint32 ownPid)
{
    // The limits are strict: 200 by 150 is refused, 201 by 151 passes. A pid of 0 counts as not
    // ours, whatever ownPid is.
    return window.onScreen && window.normalOrDialog && window.size.width > 200 && window.size.height > 150
           && (window.pid == 0 || window.pid != ownPid);
}

QList<WindowOption> RecordingController::sortedWindows(QList<WindowOption> windows)
{
    // Plain code-point order of the composed text, not the locale's: "Zed" sorts before "app".
    auto key = [](const QString &s) { return s.normalized(QString::NormalizationForm_C).toUcs4(); };
    // Stable, so windows with the same application and title keep the order in which they were
    // read.
    std::stable_sort(windows.begin(), windows.end(), [&](const WindowOption &a, const WindowOption &b) {
        const auto appA = key(a.app), appB = key(b.app);
        if (appA != appB)
            return appA < appB;
        return key(a.title) < key(b.title);
    });
    return windows;
}

// Returns nothing while the chosen display is not in the list, for instance before the first
// refresh.
std::optional<DisplayOption> RecordingController::currentDisplay() const
{
    for (const auto &d : m_displays)
        if (d.id == m_displayID)
            return d;
    return std::nullopt;
}

Rect RecordingController::defaultRegion(CaptureAspect aspect, Size display)
{
    double w = 1920, h = 1080;
    switch (aspect) {
    case CaptureAspect::wide: w = 1920; h = 1080; break;
    case CaptureAspect::standard: w = 1440; h = 1080; break;
    case CaptureAspect::square: w = 1080; h = 1080; break;
    case CaptureAspect::vertical: w = 720; h = 1280; break;
    }
    const double W = display.width, H = display.height;
    // The box keeps its full size when it fits; otherwise it shrinks, in proportion, to 90% of the
    // largest size that fits. Wide on 1440 by 900: s = 0.9 * min(0.75, 0.833) = 0.675, giving 1296
    // by 729. Centred, that starts at 72, 85.5, and rounding outwards gives x 72, y 85, width
    // 1296, height 730.
    if (W < w || H < h) {
        const double s = 0.9 * std::min(W / w, H / h);
        w *= s;
        h *= s;
    }
    // The integral rectangle: the smallest whole-point rectangle holding the centred one.
    const double x0 = std::floor((W - w) * 0.5), y0 = std::floor((H - h) * 0.5);
    const double x1 = std::ceil((W - w) * 0.5 + w), y1 = std::ceil((H - h) * 0.5 + h);
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

Rect RecordingController::regionRect() const
{
    // A picked box wins. Without one the display's size comes from the list, or straight from the
    // sources when the display is not listed, so a region take can be set up before the lists are
    // read.
    if (m_region)
        return *m_region;
    Size size;
    if (const auto display = currentDisplay()) {
        size = display->size;
    } else if (const auto bounds = m_services.sources->displayBounds(m_displayID)) {
        size = Size{bounds->width, bounds->height};
    }
    return defaultRegion(m_aspect, size);
}

// Of the three modes only window can lack a target, because a display id is always held and
// regionRect() supplies a box.
std::optional<CaptureTarget> RecordingController::resolveTarget() const
{
    switch (m_sourceMode) {
    case SourceMode::display: return CaptureTarget{CaptureTarget::Display{m_displayID}};
    case SourceMode::window:
        if (!m_windowID)
            return std::nullopt;
        return CaptureTarget{CaptureTarget::Window{*m_windowID}};
    case SourceMode::region: return CaptureTarget{CaptureTarget::Region{m_displayID, regionRect()}};
    }
    return std::nullopt;
}

void RecordingController::start()
{
    if (m_state != State::idle || m_starting || m_ending)
        return;
    // Set before the checks below, so that setLastError() reports their failure through
    // startFailed.
    m_startAttempted = true;
    m_services.camera->start(m_cameraID);
    // A start that fails here must not leave the camera running with no panel to show it.
    auto fail = [this](const QString &message) {
        setLastError(message);
        if (!m_setupVisible)
            m_services.camera->stop();
    };
    if (!m_services.sources->screenGranted()) {
        fail(permissionText());
        return;
    }
    const auto target = resolveTarget();
    if (!target) {
        fail(pickWindowText());
        return;
    }
    // Clears the last take's error. An empty error does not use up m_startAttempted, so a failure
    // later in the start is still reported as one.
    setLastError(std::nullopt);
    m_starting = true;
    // The control bar shows the new take's time from its countdown on, not the last take's.
    m_elapsed = 0;
    Q_EMIT elapsedChanged();
    const int generation = ++m_generation;
    // Runs on the next pass of the event loop, after start() has returned. A stop() in between or
    // a newer take makes the test fail, and the queued call then does nothing.
    QTimer::singleShot(0, this, [this, generation, target = *target] {
        if (generation == m_generation && m_starting)
            beginSession(generation, target);
    });
}

void RecordingController::stop()
{
    if (m_ending)
        return;
    if (m_state == State::recording || m_state == State::paused)
        finishRecording();
    else if (m_state == State::countdown || m_starting) {
        m_startAttempted = false; // cancelled, not failed
        teardown(true);
    }
}

void RecordingController::togglePause()
{
    if (m_state == State::recording) {
        // The pause marks are taken while the clock still runs, because once pause() is called the
        // present moment maps to no recording time. Resuming goes the other way round: the clock
        // is reopened first and the mark follows. In states other than these two the call does
        // nothing.
        m_pauseMarks.append(m_clock->now());
        if (m_events)
            m_events->mark(InputEventType::pause);
        m_clock->pause(RecordingClock::hostNow());
        setState(State::paused);
    } else if (m_state == State::paused) {
        m_clock->endPause(RecordingClock::hostNow());
        if (m_events)
            m_events->mark(InputEventType::resume);
        setState(State::recording);
    }
}

void RecordingController::restart()
{
    if (m_ending || (m_state != State::recording && m_state != State::paused))
        return;
    QPointer<RecordingController> self(this);
    // start() is handed over as the continuation because it returns at once unless the state is
    // idle and neither m_starting nor m_ending is set.
    teardown(true, [self] {
        if (self)
            self->start();
    });
}

void RecordingController::handleHotkey(HotkeyAction action)
{
    switch (action) {
    case HotkeyAction::recordStop:
        if (m_state == State::idle) {
            // The timer is invalid until it is first started, so the quiet time does not apply
            // before then. A press 1500 ms after a take ended on an error is ignored; one at 2000
            // ms starts a take. During a countdown or while finishing, this key does nothing.
            if (m_sinceErrorEnd.isValid() && m_sinceErrorEnd.elapsed() < hotkeyQuietAfterError)
                return;
            start();
        }
        else if (m_state == State::recording || m_state == State::paused)
            stop();
        break;
    case HotkeyAction::pauseResume: togglePause(); break;
    case HotkeyAction::toggleNotes:
        // Goes by whether the notes are on screen now, not by the stored m_showNotes.
        if (m_services.floating->notesVisible()) {
            m_services.floating->hideNotes();
        } else {
            m_services.floating->showNotes(m_displayID);
            // Notes first shown now are a new window: left out at once, not at the next tick.
            handOwnWindows();
        }
        break;
    case HotkeyAction::restart:
        if (m_state == State::recording || m_state == State::paused)
            restart();
        break;
    }
}

void RecordingController::repairCameraSelection(const QList<DeviceOption> &cameras)
{
    const QSettings settings;
    const std::optional<QString> saved = SettingsStore::readString(settings, cameraKey);
    if (saved == none)
        return;
    auto listed = [&](const QString &id) {
        return std::any_of(cameras.begin(), cameras.end(), [&](const DeviceOption &d) { return d.id == id; });
    };
    // A choice that is still listed is kept, so plugging in another camera does not switch a
    // working one. Otherwise the saved id is tried, then the first camera: with A and B listed, a
    // saved B gives B, and no saved id gives A.
    if (m_cameraID && listed(*m_cameraID))
        return;
    std::optional<QString> choice;
    if (saved && listed(*saved))
        choice = saved;
    else if (!cameras.isEmpty())
        choice = cameras.first().id;
    if (choice != m_cameraID)
        setCameraID(choice);
}

void RecordingController::repairMicrophoneSelection(const QList<DeviceOption> &microphones)
{
    // Stored ahead of the early returns, because the late answer about the default input repairs
    // with this list.
    m_microphones = microphones;
    // Until the system's default input is known the first listed microphone would win over it; the
    // answer repairs with the latest list.
    if (m_services.defaultMicrophone && !m_defaultMicrophoneKnown && !m_services.camera->defaultMicrophone())
        return;
    const QSettings settings;
    const std::optional<QString> saved = SettingsStore::readString(settings, micKey);
    if (saved == none)
        return;
    auto listed = [&](const QString &id) {
        return std::any_of(microphones.begin(), microphones.end(), [&](const DeviceOption &d) { return d.id == id; });
    };
    if (m_micID && listed(*m_micID))
        return;
    std::optional<QString> choice;
    // The order is the saved id if listed, the camera service's default, the default read at
    // start-up, then the first in the list. In the second branch `listed` names that default id
    // and hides the lambda. The two defaults are taken without being looked up in the list.
    if (saved && listed(*saved))
        choice = saved;
    else if (const auto listed = m_services.camera->defaultMicrophone())
        choice = listed;
    else if (m_defaultMicrophone)
        choice = m_defaultMicrophone;
    else if (!microphones.isEmpty())
        choice = microphones.first().id;
    // "none" is stored only as the user's own choice: with no microphone present the choice stays
    // unset, so one plugged in later is used.
    if (!choice) {
        if (m_micID) {
            m_micID.reset();
            Q_EMIT micIDChanged();
        }
        return;
    }
    // Goes through the setter, so the microphone picked here is also saved and becomes the stored
    // id that the next repair reads.
    setMicID(choice);
}

} // namespace corvelle
