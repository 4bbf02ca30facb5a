// The session of one take: from the resolved target to the finished bundle handed to the application.

#include "app/recording/recording_controller.h"

#include "app/platform/settings_store.h"
#include "app/platform/system_log.h"
#include "app/recording/screen_recorder.h"
#include "app/recording/track_writer.h"
#include "core/automation/zoom_generator.h"
#include "core/storage/project_library.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QThreadPool>

#include <fcntl.h>

#include <memory>

namespace corvelle {

namespace {

const QString lockName = QStringLiteral("recording.lock");
// Space held beside the take's bundle, so that on a disk the tracks filled the final project.json,
// events.json and thumbnail.jpg still find room: released first thing at the end. One hidden file of
// the library folder, so a killed take leaves no more than that behind and the next take reuses it.
QString reservePath(const ProjectBundle &bundle)
{
    return QFileInfo(bundle.url).dir().filePath(QStringLiteral(".recording-reserve"));
}

void reserveSpace(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    for (qint64 size : {4LL << 20, 1LL << 20, 256LL << 10}) {
        if (posix_fallocate(file.handle(), 0, size) == 0)
            return;
    }
    file.close();
    QFile::remove(path);
}

// Runs `function` on the object's thread, unless the object is gone by then.
template <typename F> void post(QObject *object, F function)
{
    QPointer<QObject> guard(object);
    QMetaObject::invokeMethod(
        object, [guard, function = std::move(function)]() mutable {
            if (guard)
                function();
        },
        Qt::QueuedConnection);
}

// Counts down the asynchronous finishes of one step and calls `then` once with their answers.
struct FinishCount {
    int pending = 0;
    bool mic = false, system = false, camera = false;
    std::function<void(FinishCount &)> then;
};

} // namespace

void RecordingController::beginSession(int generation, CaptureTarget target)
{
    const QString name = QStringLiteral("Recording ")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss"));
    ProjectBundle bundle;
    try {
        bundle = ProjectBundle::create(ProjectLibrary::defaultDirectory(), name);
    } catch (const Error &error) {
        m_starting = false;
        setLastError(error.message());
        return;
    }
    m_bundle = bundle;
    // Recovery leaves a take alone while its process holds this lock; a killed take's lock is stale.
    m_lock = std::make_unique<QLockFile>(QDir(bundle.url).filePath(lockName));
    m_lock->setStaleLockTime(0);
    m_lock->tryLock(0);
    m_clock = std::make_shared<RecordingClock>();
    m_pauseMarks.clear();
    m_project.reset();

    m_screen = new ScreenRecorder(m_clock, this);
    QPointer<RecordingController> self(this);
    m_screen->onError = [self](const QString &message) {
        if (self)
            self->handleStreamError(message);
    };
    if (hideMainWindow)
        hideMainWindow();
    m_cameraInUse = m_cameraID && m_services.camera->isUsable(*m_cameraID);

    TakeFloatingWindows &floating = *m_services.floating;
    floating.showControlBar(m_displayID);
    if (const auto *window = std::get_if<CaptureTarget::Window>(&target.value)) {
        const std::uint32_t id = window->windowID;
        RecordingSources *sources = m_services.sources.get();
        floating.showOutline(QStringLiteral("Recording this window"), [sources, id] { return sources->windowBounds(id); });
    } else if (const auto *region = std::get_if<CaptureTarget::Region>(&target.value)) {
        const Rect bounds = m_services.sources->displayBounds(region->displayID).value_or(Rect{});
        const Rect rect{region->rect.x + bounds.x, region->rect.y + bounds.y, region->rect.width, region->rect.height};
        floating.showOutline(QStringLiteral("Recording this region"), [rect] { return std::optional(rect); });
    }
    const QRectF cropF = CameraFraming::cropRect(m_services.camera->aspectRatio(), m_framing.zoom, m_framing.center);
    const Rect crop{cropF.x(), cropF.y(), cropF.width(), cropF.height()};
    if (m_cameraInUse)
        floating.showBubble(m_displayID, crop);
    if (m_showNotes) {
        QSettings().setValue(QStringLiteral("speakerNotesLine"), 0);
        floating.showNotes(m_displayID);
    }
    // The capture composes from its first grab on, during the countdown, and the first grab after the
    // clock starts is the take's first frame, whatever came before it: it knows what to leave out
    // before it starts, or our panels (the notes' private text) would be that frame.
    m_hideDesktopIcons = SettingsStore::readBool(QSettings(), QStringLiteral("hideDesktopIcons")).value_or(true);
    handOwnWindows();

    m_screen->start(target, m_systemAudio, m_micID, bundle.url, [self, generation, name, crop](std::optional<QString> error) {
        if (!self || generation != self->m_generation)
            return;
        RecordingController &c = *self;
        if (error) {
            c.setLastError(QStringLiteral("Couldn't start recording: ") + *error);
            c.teardown(true);
            return;
        }
        // A writer failing mid-take (a full disk) ends the take as a stop does; what was written stays.
        for (const auto &writer : {c.m_screen->screenWriter(), c.m_screen->micWriter(), c.m_screen->systemWriter()}) {
            if (writer)
                writer->setErrorHandler([self](const QString &message) {
                    if (self)
                        post(self, [self, message] { self->handleWriterError(message); });
                });
        }
        Clip clip(0, c.m_screen->pixelSize(), c.m_screen->captureFrame(), c.m_screen->sourceKind(), c.m_screen->sourceName());
        if (c.m_cameraInUse)
            clip.cameraFile = BundleFile::camera;
        if (c.m_micID)
            clip.micFile = BundleFile::mic;
        if (c.m_systemAudio)
            clip.systemAudioFile = BundleFile::system;
        Project project(name, clip);
        if (c.m_cameraInUse)
            project.camera.crop = crop;
        project.speakerNotes = SettingsStore::readString(QSettings(), QStringLiteral("speakerNotes")).value_or(QString());
        project.status = ProjectStatus::recording;
        c.m_project = project;
        // A take whose project cannot be written (a full or read-only disk) would record into a bundle
        // nothing can open or recover: it does not start.
        try {
            c.m_bundle->writeProject(project);
        } catch (const Error &error) {
            c.setLastError(QStringLiteral("Couldn't start recording: ") + error.message());
            c.teardown(true);
            return;
        }
        reserveSpace(reservePath(*c.m_bundle));
        c.m_starting = false;
        if (c.m_countdownOn) {
            QPointer<RecordingController> weak(self);
            c.m_services.hotkeys->armEscape([weak] {
                if (weak)
                    weak->stopFromShortcut();
            });
            c.runCountdown(generation, 3);
        } else {
            c.beginCapture(generation);
        }
    });
}

void RecordingController::runCountdown(int generation, int seconds)
{
    setState(State::countdown, seconds);
    m_services.floating->showCountdown(seconds, m_displayID);
    QTimer::singleShot(900, Qt::PreciseTimer, this, [this, generation, seconds] {
        if (generation != m_generation || m_ending)
            return; // torn down meanwhile: the teardown disarmed Escape
        if (seconds > 1) {
            runCountdown(generation, seconds - 1);
            return;
        }
        m_services.floating->hideCountdown();
        QTimer::singleShot(120, Qt::PreciseTimer, this, [this, generation] {
            if (generation != m_generation || m_ending)
                return;
            m_services.hotkeys->disarmEscape();
            beginCapture(generation);
        });
    });
}

void RecordingController::beginCapture(int generation)
{
    if (generation != m_generation || !m_screen || !m_bundle)
        return;
    // Before the clock: the panels may have moved or refit since the start.
    handOwnWindows();
    m_clock->start(RecordingClock::hostNow());
    if (m_cameraInUse) {
        auto writer = std::make_shared<TrackWriter>(QDir(m_bundle->url).filePath(BundleFile::camera),
                                                    TrackWriter::Kind::camera, m_clock);
        QPointer<RecordingController> self(this);
        writer->setErrorHandler([self](const QString &message) {
            if (self)
                post(self, [self, message] { self->handleWriterError(message); });
        });
        m_services.camera->installWriter(writer);
    }
    ScreenRecorder *screen = m_screen;
    QPointer<ScreenRecorder> guard(screen);
    const Rect startFrame = screen->captureFrame();
    // A window take follows the window, so its events are normalised to where the window is now.
    auto frame = [guard, startFrame] { return guard ? guard->currentCaptureFrame() : startFrame; };
    if (m_services.eventRecorders) {
        m_events = m_services.eventRecorders(m_clock, QDir(m_bundle->url).filePath(BundleFile::eventsJournal), frame);
        if (m_events)
            m_events->start();
    }
    setState(State::recording);
    m_elapsed = 0;
    Q_EMIT elapsedChanged();
    QPointer<RecordingController> self(this);
    m_services.floating->showMenuBarTimer([self] {
        if (self)
            self->stopFromShortcut();
    });
    m_timer.start();
}

void RecordingController::tickElapsed()
{
    m_elapsed = m_clock->now();
    Q_EMIT elapsedChanged();
    m_services.floating->setElapsed(m_elapsed);
    // The control bar's pulsing dot (and the bubble's camera) would otherwise make a still screen a
    // changed one at 60 grabs a second; the panels move and refit, so their places follow.
    handOwnWindows();
}

void RecordingController::handOwnWindows()
{
    if (!m_screen)
        return;
    m_screen->setOwnWindowAreas(m_services.floating->panelFrames());
    m_screen->setOwnWindows(m_services.floating->panelWindows(), m_hideDesktopIcons);
}

void RecordingController::stopFromShortcut()
{
    stop();
}

void RecordingController::handleStreamError(const QString &message)
{
    QPointer<RecordingController> self(this);
    QTimer::singleShot(0, this, [self, message] {
        if (!self)
            return;
        self->setLastError(message);
        if (self->m_state == State::recording || self->m_state == State::paused)
            self->m_endingOnError = true;
        self->m_sinceErrorEnd.start();
        self->stop();
    });
}

void RecordingController::handleWriterError(const QString &message)
{
    // The first failure names the take's end; later ones of other tracks (the same full disk) add nothing.
    if (m_endingOnError || m_ending)
        return;
    QString text = QStringLiteral("Recording stopped: ") + message;
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    handleStreamError(text);
}

void RecordingController::finishRecording()
{
    if (!m_bundle || !m_screen || m_ending)
        return;
    m_ending = true;
    const int generation = m_generation;
    setState(State::finishing);
    if (m_clock->isPaused())
        m_clock->endPause(RecordingClock::hostNow());
    const double endTime = m_clock->now();
    // Capture stops after this: what it delivers meanwhile is stamped later and dropped by the writers.
    m_clock->finishAt(endTime);
    m_timer.stop();
    if (m_events) {
        m_events->stop();
        m_events.reset();
    }
    m_screen->stop();
    systemLog(QStringLiteral("[recording] screen frames: %1 grabbed, %2 written, %3 dropped")
                  .arg(m_screen->grabsInTake())
                  .arg(m_screen->framesWritten())
                  .arg(m_screen->droppedFrames()));

    auto count = std::make_shared<FinishCount>();
    count->pending = 4;
    QPointer<RecordingController> self(this);
    count->then = [self, generation, endTime](FinishCount &c) {
        if (self)
            self->completeFinish(generation, endTime, c.mic, c.system, c.camera);
    };
    auto arrive = [self, count](bool *field) {
        return [self, count, field](bool hasSamples) {
            if (!self)
                return;
            post(self, [count, field, hasSamples] {
                if (field)
                    *field = hasSamples;
                if (--count->pending == 0)
                    count->then(*count);
            });
        };
    };
    auto finishWriter = [&](const std::shared_ptr<TrackWriter> &writer, bool *field) {
        if (writer)
            writer->finish(endTime, arrive(field));
        else
            arrive(field)(false);
    };
    finishWriter(m_screen->screenWriter(), nullptr);
    finishWriter(m_screen->micWriter(), &count->mic);
    finishWriter(m_screen->systemWriter(), &count->system);
    m_services.camera->finish(endTime, arrive(&count->camera));
}

void RecordingController::completeFinish(int generation, double endTime, bool micSamples, bool systemSamples,
                                         bool cameraSamples)
{
    if (generation != m_generation || !m_bundle)
        return;
    if (!m_setupVisible)
        m_services.camera->stop();
    const bool screenFailed = m_screen && m_screen->screenWriter() && m_screen->screenWriter()->failure();
    if (m_screen) {
        m_screen->deleteLater();
        m_screen = nullptr;
    }
    m_services.floating->hideRecordingWindows();

    const ProjectBundle bundle = *m_bundle;
    std::optional<Project> project = m_project;
    // A screen writer that failed (a full disk) left its file unfinished: the take lasts as far as it plays.
    const bool endedOnError = m_endingOnError;
    const QList<double> pauseMarks = m_pauseMarks;
    const QString notes = SettingsStore::readString(QSettings(), QStringLiteral("speakerNotes")).value_or(QString());
    QPointer<RecordingController> self(this);
    QThreadPool::globalInstance()->start([self, bundle, project, pauseMarks, notes, endTime, micSamples, systemSamples,
                                          cameraSamples, generation, screenFailed, endedOnError]() mutable {
        QFile::remove(reservePath(bundle));
        const TakeUpkeep upkeep = takeUpkeep();
        double duration = endTime;
        if (screenFailed && upkeep.readableDuration)
            duration = std::min(endTime, upkeep.readableDuration(QDir(bundle.url).filePath(BundleFile::screen)));
        try {
            bundle.finalizeEventJournal();
        } catch (...) {
            // The journal stays; readEvents() falls back to it.
        }
        if (!project) {
            try {
                project = bundle.readProject();
            } catch (...) {
            }
        }
        if (project && project->mainClip()) {
            Clip clip = *project->mainClip();
            clip.duration = duration;
            clip.pauseMarks = pauseMarks;
            clip.cameraFile = cameraSamples ? std::optional(BundleFile::camera) : std::nullopt;
            clip.micFile = micSamples ? std::optional(BundleFile::mic) : std::nullopt;
            clip.systemAudioFile = systemSamples ? std::optional(BundleFile::system) : std::nullopt;
            project->clips = {clip};
            project->speakerNotes = notes;
            project->status = ProjectStatus::complete;
            // The automatic zooms are made afresh from the take's input; zooms set by hand stay.
            QList<ZoomSegment> zooms;
            for (const ZoomSegment &zoom : project->edits.zooms)
                if (!zoom.isAuto)
                    zooms.append(zoom);
            const double aspect = clip.pixelSize.height > 0 ? clip.pixelSize.width / clip.pixelSize.height : 16.0 / 9.0;
            zooms.append(ZoomGenerator(ZoomGenerator{}.defaultScale, aspect).generate(bundle.readEvents().events, duration));
            std::stable_sort(zooms.begin(), zooms.end(), [](const ZoomSegment &a, const ZoomSegment &b) { return a.start < b.start; });
            project->edits.zooms = zooms;
            try {
                bundle.writeProject(*project);
            } catch (...) {
                systemLog(QStringLiteral("[recording] project.json could not be written"));
            }
        }
        if (upkeep.writeThumbnail)
            upkeep.writeThumbnail(bundle);
        if (!self)
            return;
        post(self, [self, bundle, generation, endedOnError] {
            if (generation != self->m_generation)
                return;
            self->endTake();
            self->setState(State::idle);
            if (endedOnError)
                self->m_sinceErrorEnd.start();
            if (self->showMainWindow)
                self->showMainWindow();
            if (self->onFinished)
                self->onFinished(bundle);
            if (endedOnError && self->m_lastError)
                Q_EMIT self->takeEndedOnError(*self->m_lastError);
        });
    });
}

void RecordingController::endTake()
{
    if (m_lock)
        m_lock->unlock();
    m_lock.reset();
    m_bundle.reset();
    m_project.reset();
    m_services.floating->hideControlBar();
    m_ending = false;
    m_endingOnError = false;
}

void RecordingController::teardown(bool discard, std::function<void()> then)
{
    if (m_ending)
        return;
    m_ending = true;
    m_starting = false;
    const int generation = ++m_generation; // every timer and callback of the old take now drops
    m_services.hotkeys->disarmEscape();
    m_timer.stop();
    if (m_events) {
        m_events->stop();
        m_events.reset();
    }
    auto count = std::make_shared<FinishCount>();
    count->pending = 1;
    QPointer<RecordingController> self(this);
    count->then = [self, generation, discard, then](FinishCount &) {
        if (!self || generation != self->m_generation)
            return;
        RecordingController &c = *self;
        if (c.m_screen) {
            c.m_screen->deleteLater();
            c.m_screen = nullptr;
        }
        const std::optional<ProjectBundle> bundle = c.m_bundle;
        if (c.m_lock)
            c.m_lock->unlock();
        if (bundle)
            QFile::remove(reservePath(*bundle));
        if (discard && bundle)
            QDir(bundle->url).removeRecursively();
        c.m_services.floating->hideRecordingWindows();
        c.endTake();
        c.setState(State::idle);
        if (c.showMainWindow)
            c.showMainWindow();
        if (then)
            then();
    };
    auto arrive = [self, count](bool) {
        if (self)
            post(self, [count] {
                if (--count->pending == 0)
                    count->then(*count);
            });
    };
    QList<std::shared_ptr<TrackWriter>> writers;
    if (m_screen) {
        m_screen->stop();
        writers = {m_screen->screenWriter(), m_screen->micWriter(), m_screen->systemWriter()};
    }
    for (const auto &writer : writers) {
        if (writer) {
            ++count->pending;
            writer->finish(m_clock->now(), arrive);
        }
    }
    m_services.camera->finish(m_clock->now(), arrive);
    if (!m_setupVisible)
        m_services.camera->stop();
}

} // namespace corvelle
