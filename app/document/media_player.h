#pragma once

#include "app/document/player_frame_sink.h"
#include "core/media/audio_mix.h"
#include "core/media/composition.h"
#include "core/media/media_time.h"
#include "core/media/video_composition.h"

#include <QAudioDevice>
#include <QSize>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace corvelle {

// What the player plays: a composition with the video composition that draws its frames and the
// audio mix of its sound.
struct PlayerItem {
    std::shared_ptr<const Composition> composition;
    VideoComposition videoComposition;
    std::optional<AudioMix> audioMix;
    MediaTime duration;
    // The same video composition at another render size; paused frames are composed at the sink's size
    // with it (fewer pixels to draw, no second resampling). Without it they are scaled.
    std::function<VideoComposition(QSize)> videoCompositionAt;
};

class PlaybackSession;
class StillRenderer;

// Plays a composition into a frame sink, on the core's media layer.
//
// Playing: one composition reader composes the frames from the play position on (its own threads), a
// second one mixes the sound into a ring that an audio sink pulls from on the GUI thread. The samples
// the sink has played are the clock (a steady clock when there is no output device, the composition
// has no sound or the sink fails); a frame is handed to the sink when the clock reaches it, and a
// frame that is already a frame late is dropped and counted.
// Paused: every seek or redraw composes the exact frame at the position with an image generator on
// a worker; a newer request makes an older result drop, so only the newest position is drawn.
// Frames are scaled to the sink's size on the worker that made them.
//
// GUI thread only; the worker threads touch only the sink and their own readers.
class MediaPlayer : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool playing READ isPlaying NOTIFY playingChanged)
public:
    explicit MediaPlayer(QObject *parent = nullptr);
    ~MediaPlayer() override;

    PlayerFrameSink *frameSink() const { return m_sink; }

    // The output device; the system's default unless set. A null device plays on the steady clock.
    void setAudioDevice(const QAudioDevice &device);

    // Installs an item (paused at 0, its first frame drawn) or removes it (nothing to play).
    void replaceCurrentItem(std::optional<PlayerItem> item);
    bool hasCurrentItem() const { return m_item != nullptr; }
    // Changes each time an item is installed or removed.
    quint64 itemSerial() const { return m_itemSerial; }
    MediaTime duration() const;

    // A new mix for the current item: while playing, the sound goes on from where the sink has got to
    // with the new volumes; the frames are not touched.
    void setAudioMix(const AudioMix &mix);
    // Draws the frame at the position again (paused only), for a scene that changed in place.
    void redraw();

    void play();
    void pause();
    bool isPlaying() const { return m_session != nullptr; }
    // Frame-exact; clamped into [0, duration].
    void seek(const MediaTime &time);
    MediaTime currentTime() const;

    // Frames dropped for lateness since the item was installed.
    int droppedFrames() const;
    // Whether the running playback follows the audio output's played samples.
    bool followsAudioClock() const;
    // The playing clock and the composition time of the last frame handed to the sink (both in seconds;
    // for checking how closely the picture follows the sound).
    double clockSeconds() const;

Q_SIGNALS:
    void playingChanged();
    // Playback ran to the end of the item and stopped there.
    void reachedEnd();

private:
    void stopSession();
    void sessionEnded(PlaybackSession *session);
    void requestStill();
    std::optional<QAudioDevice> outputDevice() const;

    PlayerFrameSink *m_sink;
    std::shared_ptr<const PlayerItem> m_item;
    quint64 m_itemSerial = 0;
    MediaTime m_position;
    std::unique_ptr<PlaybackSession> m_session;
    std::unique_ptr<StillRenderer> m_still;
    std::optional<QAudioDevice> m_device;
    int m_droppedBefore = 0;
};

} // namespace corvelle
