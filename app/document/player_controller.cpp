/*
 * Turns a document's scenes into a playable item and keeps the published time, duration, playing,
 * ready and error states in step with the media player. A scene change either swaps the scene into
 * the installed build or, when the timeline key differs, starts a new build on the global thread
 * pool. The build's result is queued back to the GUI thread, where installBuild or failBuild
 * accepts it only if its serial still equals m_buildSerial. Property changes go through setters
 * that signal only real changes.
 */
#include "app/document/player_controller.h"

#include "app/document/project_document.h"
#include "core/model/errors.h"
#include "core/render/render_scene.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <cmath>

namespace corvelle {

namespace {

bool hasMicTrack(const Project &project)
{
    for (const Clip &clip : project.clips) {
        if (clip.micFile)
            return true;
    }
    return false;
}

// Both seek paths, the user's and the one after a build, convert here, so the same seconds give
// the same media time.
MediaTime exactTime(double seconds)
{
    return MediaTime::fromSeconds(seconds, MediaTime::defaultTimeScale);
}

} // namespace

PlayerController::PlayerController(QObject *parent)
    : QObject(parent)
    , m_player(new MediaPlayer(this))
{
    // Integer division gives 33 ms. The timer runs all the time, and publishTime returns early
    // unless the player is playing.
    m_timeObserver.setInterval(1000 / 30);
    connect(&m_timeObserver, &QTimer::timeout, this, &PlayerController::publishTime);
    m_timeObserver.start();
    connect(m_player, &MediaPlayer::reachedEnd, this, [this] {
        setCurrentTime(m_player->currentTime().seconds());
        setPlaying(false);
    });
}

PlayerController::~PlayerController()
{
    ++m_buildSerial;
}

// Detaching must come before the new members are assigned, since detach clears m_scene and m_built
// and makes builds of the previous document stale.
void PlayerController::attachScenes(
    QObject *document, std::function<std::shared_ptr<const RenderScene>()> scene, QString bundleFolder)
{
    if (m_document)
        detach();
    m_document = document;
    m_scene = std::move(scene);
    m_bundleFolder = std::move(bundleFolder);
    rebuild(std::nullopt);
}

void PlayerController::detach()
{
    m_player->pause();
    m_player->replaceCurrentItem(std::nullopt);
    QObject::disconnect(m_documentConnection);
    m_document = nullptr;
    m_scene = nullptr;
    // Without a build, handleSceneChange touches neither scene box nor mix until installBuild
    // supplies the next one.
    m_built.reset();
    m_lastTimelineKey.clear();
    m_keyScene.reset();
    m_lastAudio.reset();
    m_lastMute.clear();
    // A build still under way must not install (and play) a project that is no longer open.
    ++m_buildSerial;
    setPlaying(false);
    setReady(false);
    setScreenProblem(std::nullopt);
}

std::shared_ptr<const RenderScene> PlayerController::documentScene() const
{
    if (!m_document || !m_scene)
        return nullptr;
    return m_scene();
}

void PlayerController::togglePlay()
{
    if (m_player->isPlaying()) {
        m_player->pause();
        setCurrentTime(m_player->currentTime().seconds());
        setPlaying(false);
        return;
    }
    if (!m_player->hasCurrentItem())
        return;
    // Within the last 0.05 s, play starts over: with a duration of 10, a position of 9.96 restarts
    // at 0 while 9.90 plays on.
    if (m_currentTime >= m_duration - 0.05)
        seek(0);
    m_player->play();
    setPlaying(true);
}

void PlayerController::pause()
{
    // Pausing the media player alone would leave isPlaying true and the time unpublished.
    m_player->pause();
    setCurrentTime(m_player->currentTime().seconds());
    setPlaying(false);
}

// Steps count in sixtieths of a second, so 3 frames from 1.0 lead to 1.05. seek clamps the result:
// one frame back from 0.01 lands on 0, not below it.
void PlayerController::step(int frames)
{
    m_player->pause();
    setPlaying(false);
    seek(m_currentTime + double(frames) / 60.0);
}

// NaN and infinity are ignored, leaving the position as it was. With a duration of 0 every finite
// request ends at 0.
void PlayerController::seek(double seconds)
{
    if (!std::isfinite(seconds))
        return;
    const double clamped = std::max(std::min(seconds, m_duration), 0.0);
    setCurrentTime(clamped);
    m_player->seek(exactTime(clamped));
}

double PlayerController::currentSourceTime() const
{
    const std::shared_ptr<const RenderScene> scene = documentScene();
    return scene ? scene->timeline.sourceTime(m_currentTime) : 0.0;
}

// Called for each new scene. Timeline changes need a new build; anything else is applied to the
// installed one in place.
void PlayerController::handleSceneChange()
{
    const std::shared_ptr<const RenderScene> scene = documentScene();
    if (!scene)
        return;
    // The key is built only when the values it reads changed since the last scene.
    if (!(m_keyScene && sameTimelineKey(*m_keyScene, *scene)) && timelineKey(*scene) != m_lastTimelineKey) {
        // With nothing installed yet there is no position to keep, so the build starts at 0.
        // Otherwise the source time is handed on, because an edit can move the same source moment
        // to another output time.
        if (!m_built)
            rebuild(std::nullopt);
        else
            rebuild(scene->timeline.sourceTime(m_currentTime));
        return;
    }
    m_keyScene = scene;
    if (!m_built)
        return;
    m_built->box->setScene(scene);
    const AudioSettings &audio = scene->project.audio;
    if (m_player->hasCurrentItem()
        && (!m_lastAudio || *m_lastAudio != audio || m_lastMute != scene->muteRanges)) {
        // The mix is replaced only when audio settings or mute ranges differ, so purely visual
        // edits leave running sound alone.
        m_player->setAudioMix(CompositionBuilder::audioMix(*m_built, audio, hasMicTrack(scene->project), scene->muteRanges));
        m_lastAudio = audio;
        m_lastMute = scene->muteRanges;
    }
    // A paused picture would keep showing the old scene, while redraw acts only when paused.
    if (m_player->hasCurrentItem() && !m_player->isPlaying())
        m_player->redraw();
}

void PlayerController::rebuild(std::optional<double> keepSourceTime)
{
    const std::shared_ptr<const RenderScene> scene = documentScene();
    if (!scene)
        return;
    // Each build takes a new serial, so when several overlap only the latest one started can be
    // installed or reported as failed.
    const quint64 serial = ++m_buildSerial;
    m_lastTimelineKey = timelineKey(*scene);
    m_keyScene = scene;
    m_renderSize = canvasSize(scene->project.look.canvasAspect, 1080).toQSizeF();
    const bool resume = m_player->isPlaying();
    const QString bundle = m_bundleFolder;
    const QSizeF renderSize = m_renderSize;
    QPointer<PlayerController> self(this);
    QThreadPool::globalInstance()->start([self, serial, scene, bundle, renderSize, keepSourceTime, resume] {
        // Results go back through the application object: `self` is only looked at on the GUI thread.
        QObject *home = QCoreApplication::instance();
        // Qt does not support exceptions escaping into its thread pool, so failures become queued
        // failBuild calls. Message text is copied into the lambda because the exception is gone by
        // the time it runs.
        try {
            BuiltComposition built = CompositionBuilder::build(bundle, scene, renderSize, 60);
            QMetaObject::invokeMethod(home, [self, serial, built = std::move(built), scene, keepSourceTime, resume] {
                if (self)
                    self->installBuild(serial, built, scene, keepSourceTime, resume);
            }, Qt::QueuedConnection);
        } catch (const CompositionError &e) {
            QMetaObject::invokeMethod(home, [self, serial, message = e.message(), problem = e.screenProblem()] {
                if (self)
                    self->failBuild(serial, message, problem);
            }, Qt::QueuedConnection);
        } catch (const Error &e) {
            QMetaObject::invokeMethod(home, [self, serial, message = e.message()] {
                if (self)
                    self->failBuild(serial, message, std::nullopt);
            }, Qt::QueuedConnection);
        } catch (const std::exception &e) {
            QMetaObject::invokeMethod(home, [self, serial, message = QString::fromLocal8Bit(e.what())] {
                if (self)
                    self->failBuild(serial, message, std::nullopt);
            }, Qt::QueuedConnection);
        }
    });
}

void PlayerController::installBuild(quint64 serial, BuiltComposition built,
    std::shared_ptr<const RenderScene> builtScene, std::optional<double> keepSourceTime, bool resume)
{
    if (serial != m_buildSerial)
        return;
    // The scene may have changed during the build without altering the timeline key. The newest
    // one goes in before replaceCurrentItem draws the first frame.
    if (const std::shared_ptr<const RenderScene> current = documentScene())
        built.box->setScene(current);
    PlayerItem item;
    item.composition = built.composition;
    item.videoComposition = built.videoComposition;
    item.audioMix = built.audioMix;
    item.duration = built.duration;
    // The lambda holds its own copy of the build, so it stays usable after m_built is replaced.
    item.videoCompositionAt = [built](QSize size) { return built.makeVideoComposition(QSizeF(size), 60, true); };
    m_built = built;
    // These come from the scene the mix was built with, not the current one, so the next
    // handleSceneChange notices audio edits made meanwhile.
    m_lastAudio = builtScene->project.audio;
    m_lastMute = builtScene->muteRanges;
    m_player->replaceCurrentItem(std::move(item));
    // Must precede the clamping of target below, which reads m_duration.
    setDuration(built.duration.seconds());
    setError(QString());
    setScreenProblem(built.mainScreenProblem);
    setReady(true);
    double target = 0;
    if (keepSourceTime) {
        const std::shared_ptr<const RenderScene> boxScene = built.box->scene();
        target = boxScene ? boxScene->timeline.outputTimeClamped(*keepSourceTime) : 0.0;
        target = std::max(std::min(target, m_duration), 0.0);
    }
    // A target of 0 needs no seek, as a newly installed item already stands paused at 0.
    if (target > 0)
        m_player->seek(exactTime(target));
    setCurrentTime(target);
    if (resume) {
        m_player->play();
        setPlaying(true);
    } else {
        setPlaying(false);
    }
    Q_EMIT itemInstalled();
}

void PlayerController::failBuild(
    quint64 serial, const QString &message, const std::optional<VideoProbe::MovieProblem> &screenProblem)
{
    if (serial != m_buildSerial)
        return;
    setScreenProblem(screenProblem);
    setError(message);
    // With the item gone, togglePlay does nothing. The timeline key is kept, so handleSceneChange
    // builds again only once the timeline differs.
    m_player->replaceCurrentItem(std::nullopt);
    setDuration(0);
    setPlaying(false);
}

void PlayerController::publishTime()
{
    if (!m_player->isPlaying())
        return;
    setCurrentTime(m_player->currentTime().seconds());
    setPlaying(m_player->isPlaying());
}

// Non-finite values become 0; a stored NaN would never compare equal and would signal on every
// call. The member is set before the signal, so slots read the new value.
void PlayerController::setCurrentTime(double seconds)
{
    if (!std::isfinite(seconds))
        seconds = 0;
    if (seconds == m_currentTime)
        return;
    m_currentTime = seconds;
    Q_EMIT currentTimeChanged();
}

void PlayerController::setDuration(double seconds)
{
    if (seconds == m_duration)
        return;
    m_duration = seconds;
    Q_EMIT durationChanged();
}

void PlayerController::setPlaying(bool playing)
{
    if (playing == m_isPlaying)
        return;
    m_isPlaying = playing;
    Q_EMIT isPlayingChanged();
}

void PlayerController::setScreenProblem(const std::optional<VideoProbe::MovieProblem> &problem)
{
    if (problem == m_screenProblem)
        return;
    m_screenProblem = problem;
    Q_EMIT screenProblemChanged();
}

void PlayerController::setError(const QString &error)
{
    if (error == m_error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

void PlayerController::setReady(bool ready)
{
    if (ready == m_ready)
        return;
    m_ready = ready;
    Q_EMIT readyChanged();
}

} // namespace corvelle
