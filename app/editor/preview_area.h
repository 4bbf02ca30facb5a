#pragma once

#include "app/state/produce_ui.h"
#include "core/model/callout.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>
#include <utility>

class QTimer;

namespace corvelle {

class AppState;
class FileMissingCard;
class PlayerLayerView;
class PreviewArea;
class PreviewReplaceButton;

// Sizes of text callout boxes as the renderer draws them, remembered per text, look and unit, so that a
// hit test over many callouts measures each text once. The look's colours play no part in the size.
class CalloutTextSizes {
public:
    QSizeF size(const QString &text, const ResolvedText &style, double unit);
    qsizetype count() const { return m_sizes.size(); }

private:
    QHash<QString, QSizeF> m_sizes;
};

// What the preview paints over the picture, in the geometry region's coordinates: the selection
// outline, the rectangle being drawn, the player's error or the spinner, and the placement hint. Takes
// no mouse events.
class PreviewOverlay : public QWidget {
    Q_OBJECT

public:
    explicit PreviewOverlay(PreviewArea &area);

    // Repaints what changed since the last paint: the outline alone where it was and is, anything else
    // all of it. The overlay lies over the whole picture, so each repaint of it redraws the frame below.
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Picture {
        std::optional<QRectF> outline;
        std::optional<QRectF> drawing;
        QRectF canvas;
        bool missing = false;
        QString error;
        bool spinning = false;
        int spin = 0;
        QString hint;
        bool operator==(const Picture &) const = default;
    };
    Picture picture() const;

    PreviewArea &m_area;
    Picture m_shown;
};

// The invisible surface over the canvas that takes the preview's gestures: every press is a drag of
// minimum distance 0 (a click is one that moved at most 3 pt, horizontally plus vertically), and the
// pointer's movement over it sets the crosshair while a callout is armed.
class PreviewGestureSurface : public QWidget {
    Q_OBJECT

public:
    explicit PreviewGestureSurface(PreviewArea &area);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QPointF areaPoint(const QPointF &local) const;

    PreviewArea &m_area;
    std::optional<QPointF> m_start;
};

// The editor's video panel: the player's picture in a canvas of the project's aspect, with its shadow,
// clipped to radius 6, inside the panel (radius 16, #121216, hairline) and its darker geometry region;
// under it the status line with the export size and the Replace button. Over the picture: the
// missing-recording card, else the player's error, else a spinner while the player is not ready. On the
// picture a click selects the visible callout under it or plays and pauses, a drag moves a callout,
// and an armed callout is placed by a click (text) or drawn by a drag (shape).
//
// "Area points" are the geometry region's coordinates; callout rects are normalised to the canvas.
class PreviewArea : public QWidget {
    Q_OBJECT

public:
    static constexpr double padding = 12;
    static constexpr double clickDistance = 3;

    PreviewArea(AppState &app, QWidget *parent = nullptr);

    // The canvas in the geometry region of size `region`: the largest rect of `aspect` centred in the
    // region inset by 20 (at least 10 × 10).
    static QRectF canvasRect(QSizeF region, double aspect);
    // "1920 × 1080 · 16:9": the export's render size and the canvas aspect.
    QString sizeLabel() const;
    // The geometry region in this widget's coordinates.
    QRectF regionRect() const;
    // The canvas in area points.
    QRectF canvas() const;

    std::optional<PendingCallout> effectivePending() const;
    // The project's callouts visible at the playhead, in list order.
    QList<Callout> activeCallouts() const;
    // A callout's box, normalised: a shape's rect; a text's origin with the size its text is drawn at
    // on this canvas (the unit is the canvas's short side / 1080, as the renderer's).
    QRectF hitRect(const Callout &callout, const QRectF &canvas) const;
    // The visible callout under `point` (area points), the latest in the list first, each box grown by
    // 0.01 of the canvas.
    std::optional<QUuid> hitTest(const QPointF &point) const;
    bool recordingMissing() const;

    // The gesture, in area points.
    void dragChanged(const QPointF &start, const QPointF &current);
    void dragEnded(const QPointF &start, const QPointF &end);
    void hoverChanged(const std::optional<QPointF> &point);

    // What the overlay shows, in area points (tests read them too).
    std::optional<QRectF> selectionOutline() const;
    std::optional<QRectF> drawingRect() const;
    // "Click the preview where the words go", "Drag on the preview to draw" or nothing.
    QString hintText() const;

    PlayerLayerView *playerView() const { return m_player; }
    PreviewGestureSurface *gestureSurface() const { return m_surface; }
    FileMissingCard *missingCard() const { return m_missing; }
    PreviewReplaceButton *replaceButton() const { return m_replace; }
    PreviewOverlay *overlay() const { return m_overlay; }
    AppState &app() const { return m_app; }
    bool spinning() const;
    int spinPhase() const { return m_spin; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void follow();
    void place();
    void followDocument();
    double aspect() const;
    // A point in area points, normalised to the canvas and clamped to 0…1.
    QPointF normalised(const QPointF &point) const;
    double statusHeight() const;

    AppState &m_app;
    PlayerLayerView *m_player;
    PreviewOverlay *m_overlay;
    PreviewGestureSurface *m_surface;
    FileMissingCard *m_missing;
    PreviewReplaceButton *m_replace;
    int m_spin = 0;
    QTimer *m_spinner;
    QMetaObject::Connection m_projectConnection;
    QMetaObject::Connection m_selectionConnection;
    mutable CalloutTextSizes m_textSizes;
    // What place() last laid out.
    struct Placed {
        QRect canvas;
        bool missing = false;
        QString label;
        QSize size;
        QSize button;
    } m_placed;

    std::optional<QPointF> m_drawStart;
    std::optional<QPointF> m_drawNow;
    std::optional<std::pair<QUuid, Rect>> m_moveOrig;
};

} // namespace corvelle
