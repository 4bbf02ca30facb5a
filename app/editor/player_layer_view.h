#pragma once

#include <QPointer>
#include <QWidget>

namespace corvelle {

class MediaPlayer;

// The preview player's picture: the newest frame of the player's sink, aspect-fit and letterboxed on
// black, repainted when the sink has a new frame. The sink is asked for frames of the view's size in
// device pixels, so playing frames arrive scaled. Giving it the same player again changes nothing.
class PlayerLayerView : public QWidget {
    Q_OBJECT

public:
    explicit PlayerLayerView(QWidget *parent = nullptr);

    void setPlayer(MediaPlayer *player);
    MediaPlayer *player() const { return m_player; }
    // How many times the player was taken in (tests: the same player again is not).
    int playerChanges() const { return m_playerChanges; }

    // The rect a frame of `frame` takes in `bounds`: the largest of its aspect, centred.
    static QRectF fittedRect(QSizeF frame, QRectF bounds);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void requestSize();

    QPointer<MediaPlayer> m_player;
    QMetaObject::Connection m_frames;
    int m_playerChanges = 0;
};

} // namespace corvelle
