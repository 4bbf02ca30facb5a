#pragma once

#include "app/document/timeline_selection.h"
#include "app/state/timeline_tool.h"
#include "app/timeline/lane_metrics.h"
#include "core/model/callout.h"
#include "core/model/edits.h"
#include "core/model/recording_timeline.h"

#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace corvelle {

class AppState;
class PlayerController;
class ProjectDocument;
class TimelineAssets;
class RenderScene;
struct Project;
struct OverlayItem;

// The rules of the lanes that do not need a widget.
namespace LaneRules {

enum class Edge { left, right, body };

// The first of 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1200 s at least 50 pt apart; else 1800.
double rulerStep(double pps);
// "%02d:%02d" of whole seconds, minutes not wrapped, negatives as 0.
QString rulerLabel(double seconds);
// The stretches between splits (0, the sorted splits inside, the end), each longer than 0.01 s.
QList<TimeRange> splitPieces(const QList<double> &splits, double combinedDuration);
// Which part of a chip a drag starting at x grabs; the left zone wins on narrow chips.
Edge edgeAt(double x, double width);
ZoomSegment zoomDragged(const ZoomSegment &base, Edge edge, double delta, double total);
Callout calloutDragged(const Callout &base, Edge edge, double delta, double total);
double layoutDraggedStart(double baseStart, double delta, double total);
// A recording's duration as "%02d:%02d" of whole seconds, negatives as 0, huge values saturated.
QString durationText(double seconds);
// The zoom chip's label items for a span of w points: scale text, "auto", magnifier.
struct ZoomLabel {
    bool scale = false;
    bool autoText = false;
    bool magnifier = false;
};
ZoomLabel zoomLabel(double w, bool isAuto);

} // namespace LaneRules

// The lane stack of the timeline, painted as one widget over a virtual viewport: the label column at
// the left (scrolling vertically with the lanes), the lanes (scrolling both ways), the section captions,
// the ruler, the tool layer and the playhead. Only what is exposed is painted; clicks and drags are
// hit-tested against the painted items, topmost first. The panel hands it the time scale, the tool
// and the metrics on every layout pass and owns the scroll bars.
class TimelineLanes : public QWidget {
    Q_OBJECT

public:
    // What a point of the widget hits, topmost first.
    enum class HitKind {
        none, ruler, background, toolLayer, mainLane, recordingChip, addRecording, splitMarker, cutChip, trimStart,
        trimEnd, overlayChip, zoomChip, defaultLayout, layoutChip, autoSpeedChip, speedChip, calloutChip, audioLane, addZoom,
        addLayout, addSpeed
    };
    struct Hit {
        HitKind kind = HitKind::none;
        QRectF rect; // content coordinates (x from the lanes' leading edge, y from the content's top)
        int index = -1;
        QUuid id;
        double value = 0;
    };

    TimelineLanes(AppState &app, TimelineAssets *assets, QWidget *parent = nullptr);
    ~TimelineLanes() override;

    void setScale(const TimeScale &scale);
    void setTool(TimelineTool tool);
    const TimeScale &scale() const { return m_scale; }
    LaneMetrics metrics() const;

    double scrollX() const { return m_scrollX; }
    double scrollY() const { return m_scrollY; }
    // Clamped to the content; emits scrollChanged when either moves.
    void scrollTo(double x, double y);
    void scrollToX(double x) { scrollTo(x, m_scrollY); }
    void scrollToY(double y) { scrollTo(m_scrollX, y); }
    double maxScrollX() const;
    double maxScrollY() const;

    // The lanes' content width: the output duration × pps.
    double laneWidth() const;
    Hit hitAt(QPointF widgetPoint) const;
    // The selected block's rectangle in widget coordinates; none without a selection or when it is gone.
    std::optional<QRectF> cardAnchorRect() const;

    // Widget coordinates of content points, and back.
    QPointF toWidget(QPointF content) const;
    QPointF toContent(QPointF widget) const;

    // The parts of the audio lane's source times sampled at each bar (x = 0, 3, 6, ...), for tests.
    struct Span {
        RecordingSpan span;
        double x0 = 0;
        double x1 = 0;
    };
    QList<Span> recordingSpans() const;

    // The label of a recording chip: its capsule, the remove button inside it (empty without one) and
    // its title; no label on a chip of 60 pt or less.
    struct ChipLabel {
        QRectF capsule; // content coordinates
        QRectF remove;
        QString title;
        QString name;
    };
    std::optional<ChipLabel> chipLabel(const Span &span) const;
    // An overlay chip: its rectangle, its text (empty at 60 pt or less), its remove button (empty at
    // 130 pt or less, or when clipped away) and the name its toast uses.
    struct OverlayChipLook {
        QRectF chip; // content coordinates
        QRectF remove;
        QString text;
        QString name;
    };
    OverlayChipLook overlayChipLook(const OverlayItem &item, int laneIndex) const;
    // The overlay lane whose name in the label column is at a widget point, or -1.
    int overlayLaneLabelAt(QPointF widgetPoint) const;
    // Where a dragged recording chip or overlay chip lands.
    struct Drop {
        enum class Kind { none, reorder, lane, newLane } kind = Kind::none;
        int index = 0; // reorder: the new index
        QUuid lane;
    };
    Drop mainDropTarget(const QUuid &id, double dx, double dy) const;
    Drop laneDropTarget(double stackY) const;
    Drop overlayDropTarget(int laneIndex, double dy) const;
    void endMainChipDrag(const QUuid &id, double dx, double dy);
    void endOverlayChipDrag(const QUuid &item, int laneIndex, double dx, double dy);
    // The empty-lanes hint on the layout lane's row, after the default-layout chip and elided at the
    // lanes' end, in content coordinates; none while any lane of zooms, layouts or speeds has a chip,
    // or where its first words do not fit.
    std::optional<QRectF> emptyHintRect() const;
    // The "Add recording" button after the last chip, in content coordinates.
    QRectF addRecordingRect() const;

    // In-place renames of a recording chip or an overlay lane label: Return and focus loss commit,
    // Escape cancels. A field whose chip or lane goes away ends as a focus loss would.
    enum class RenameTarget { recording, lane };
    void beginRename(RenameTarget target, const QUuid &id);
    bool renaming() const { return m_rename.has_value(); }
    QLineEdit *renameField() const { return m_renameField; }

Q_SIGNALS:
    void scrollChanged();
    void cardAnchorChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Drag {
        Hit hit;
        QPointF pressWidget;
        QPointF pressContent;
        QPointF lastWidget;
        bool started = false;
        std::optional<ZoomSegment> zoomOrig;
        std::optional<LayoutSegment> layoutOrig;
        std::optional<Callout> calloutOrig;
        std::optional<std::pair<double, double>> trimOrig;
        LaneRules::Edge edge = LaneRules::Edge::body;
    };

    struct Shown;
    struct Waveform;

    // timeline_lanes.cpp: the document, the coordinates and the paint order.
    ProjectDocument *doc() const;
    std::shared_ptr<const RenderScene> scene() const;
    void attachDocument();
    void documentChanged();
    // A lane's row across the lanes' area, in widget coordinates.
    QRect laneRect(LaneMetrics::Lane lane) const;
    void updateLane(LaneMetrics::Lane lane);
    // x of an output time, 0 ... TimeScale::maxLaneWidth.
    double xOfOutput(double output) const;
    double xOfSource(double source) const;
    double sourceAtX(double x) const;
    double laneTop(LaneMetrics::Lane lane) const; // content y of the lane's track
    void pauseAndSeek(double outputSeconds);
    void seekToChip(double sourceStart);
    void paintLanes(QPainter &painter, const QRectF &exposed);
    void paintTrack(QPainter &painter, double top, double height);

    // timeline_lanes_ruler.cpp
    void paintLabels(QPainter &painter, const QRectF &exposed);
    void paintCaptions(QPainter &painter);
    void paintRuler(QPainter &painter, const QRectF &exposed);
    void paintPlayhead(QPainter &painter);

    // timeline_lanes_edit_lanes.cpp
    void paintZoomLane(QPainter &painter, const QRectF &exposed);
    void paintLayoutLane(QPainter &painter, const QRectF &exposed);
    void paintSpeedLane(QPainter &painter, const QRectF &exposed);
    void paintCalloutLane(QPainter &painter, const QRectF &exposed);

    // timeline_lanes_recording_lanes.cpp
    void paintMainLane(QPainter &painter, const QRectF &exposed);
    QImage thumbnailTile(const QImage &image, QSizeF size);
    void paintOverlayChip(QPainter &painter, const OverlayItem &item, int laneIndex, QPointF shift, bool dragged);
    void paintDropMarker(QPainter &painter);
    void paintAudioLane(QPainter &painter, const QRectF &exposed);

    // timeline_lanes_input.cpp
    void dragMoved(QPointF widget, QPointF content);
    void dragEnded(QPointF widget, QPointF content);
    void clicked(const Hit &hit, QPointF content);
    QString tooltipFor(const Hit &hit) const;

    // timeline_lanes_rename_drop.cpp
    void placeRenameField();
    void endRename(bool commit);
    void takePendingRenames();
    void removeRecordingFromTimeline(const QUuid &id);
    void takeOverlayOff(const QUuid &item);
    void removeLaneClips(const QUuid &lane);

    AppState &m_app;
    QPointer<TimelineAssets> m_assets;
    QPointer<ProjectDocument> m_doc;
    QList<QMetaObject::Connection> m_docConnections;
    TimeScale m_scale;
    TimelineTool m_tool = TimelineTool::select;
    double m_scrollX = 0;
    double m_scrollY = 0;
    std::optional<Drag> m_drag;
    // Start and current x of a split or cut drag, clamped to the lanes.
    std::optional<std::pair<double, double>> m_toolDrag;
    std::optional<double> m_audioAnchorX;
    double m_lastPlayheadX = -1;
    struct Rename {
        RenameTarget target = RenameTarget::recording;
        QUuid id;
    };
    std::optional<Rename> m_rename;
    // The main lane's thumbnails scaled to the tile size, by the picture's cache key.
    QHash<qint64, QImage> m_tiles;
    QSize m_tileSize;
    QLineEdit *m_renameField = nullptr;
    std::unique_ptr<Shown> m_shown;
    std::unique_ptr<Waveform> m_waveform;
};

} // namespace corvelle
