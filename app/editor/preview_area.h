#pragma once

#include <QPointer>
#include <QWidget>

class QTimer;

namespace corvelle {

class AppState;
class PlayerLayerView;


// The editor's video panel: the player's picture in a canvas of the project's aspect, with its shadow,
// clipped to radius 6, inside the panel (radius 16, #121216, hairline) and its darker geometry region;
// under it the status line with the export size. Over the picture: the player's error, or a spinner
// while the player is not ready. A click on the picture plays or pauses.
class PreviewArea : public QWidget {
    Q_OBJECT

public:
    static constexpr double padding = 12;
    static constexpr double statusHeight = 18;

    PreviewArea(AppState &app, QWidget *parent = nullptr);

    // The canvas in the geometry region of size `region`: the largest rect of `aspect` centred in the
    // region inset by 20 (at least 10 × 10).
    static QRectF canvasRect(QSizeF region, double aspect);
    // "1920 × 1080 · 16:9": the export's render size and the canvas aspect.
    QString sizeLabel() const;
    // The geometry region in this widget's coordinates.
    QRectF regionRect() const;
    PlayerLayerView *playerView() const { return m_player; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void follow();
    void place();
    double aspect() const;

    AppState &m_app;
    PlayerLayerView *m_player;
    QRectF m_canvas;
    int m_spin = 0;
    QTimer *m_spinner;
};

} // namespace corvelle
