#pragma once

#include "app/document/media_player.h"
#include "core/model/look.h"
#include "core/model/time_range.h"
#include "core/render/composition_builder.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace corvelle {

class RenderScene;

// Previews the open document. On every new scene it either rebuilds the composition (the timeline
// key changed) and returns to the same source second, or swaps the scene into the running
// composition's scene box, replaces the audio mix when volumes or mutes changed, and redraws the still
// frame while paused. Builds run on a worker; only the newest build's result, success or failure, is
// taken, and detaching drops the one under way.
//
// GUI thread only. Scenes arrive queued, after the document has finished its change.
class PlayerController : public QObject {
    Q_OBJECT
    Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
public:
    explicit PlayerController(QObject *parent = nullptr);
    ~PlayerController() override;

    MediaPlayer *player() const { return m_player; }

    double currentTime() const { return m_currentTime; }
    double duration() const { return m_duration; }
    bool isPlaying() const { return m_isPlaying; }
    // The last build failure's text; empty when none.
    QString error() const { return m_error; }
    // Why the main clip's screen file cannot be played, from the last build (failed or not); nothing
    // when it can, or while detached.
    const std::optional<VideoProbe::MovieProblem> &screenProblem() const { return m_screenProblem; }
    bool ready() const { return m_ready; }

    // Follows a document: anything with scene() (a shared const RenderScene), bundle() (with its
    // folder in `url`) and a sceneChanged() signal.
    template <class Document> void attach(Document *document)
    {
        attachScenes(
            document, [document] { return document->scene(); }, document->bundle().url);
        m_documentConnection = connect(document, &Document::sceneChanged, this,
            &PlayerController::handleSceneChange, Qt::QueuedConnection);
    }
    // The same without a signal: the caller delivers each new scene through handleSceneChange().
    void attachScenes(QObject *document, std::function<std::shared_ptr<const RenderScene>()> scene,
        QString bundleFolder);
    void detach();

    void togglePlay();
    // Stops playback where it is: pauses the media player, publishes the time, isPlaying false.
    void pause();
    void step(int frames);
    void seek(double seconds);
    // The source second under the playhead; 0 without a document.
    double currentSourceTime() const;

    // The scene-change handler: the attached document's current scene is new.
    void handleSceneChange();

Q_SIGNALS:
    void currentTimeChanged();
    void durationChanged();
    void isPlayingChanged();
    void errorChanged();
    void screenProblemChanged();
    void readyChanged();
    // A build finished and its item was installed (after the seek back to the kept time).
    void itemInstalled();

private:
    void rebuild(std::optional<double> keepSourceTime);
    void installBuild(quint64 serial, BuiltComposition built, std::shared_ptr<const RenderScene> builtScene,
        std::optional<double> keepSourceTime, bool resume);
    void failBuild(quint64 serial, const QString &message, const std::optional<VideoProbe::MovieProblem> &screenProblem);
    void publishTime();
    void setCurrentTime(double seconds);
    void setDuration(double seconds);
    void setPlaying(bool playing);
    void setError(const QString &error);
    void setScreenProblem(const std::optional<VideoProbe::MovieProblem> &problem);
    void setReady(bool ready);
    std::shared_ptr<const RenderScene> documentScene() const;

    MediaPlayer *m_player;
    QTimer m_timeObserver;
    double m_currentTime = 0;
    double m_duration = 0;
    bool m_isPlaying = false;
    QString m_error;
    std::optional<VideoProbe::MovieProblem> m_screenProblem;
    bool m_ready = false;

    QPointer<QObject> m_document;
    std::function<std::shared_ptr<const RenderScene>()> m_scene;
    QString m_bundleFolder;
    QMetaObject::Connection m_documentConnection;
    std::optional<BuiltComposition> m_built;
    QString m_lastTimelineKey;
    // The last scene with that key.
    std::shared_ptr<const RenderScene> m_keyScene;
    std::optional<AudioSettings> m_lastAudio;
    QList<TimeRange> m_lastMute;
    quint64 m_buildSerial = 0;
    QSizeF m_renderSize = QSizeF(1920, 1080);
};

} // namespace corvelle
