// The lanes' construction, state and refresh, their coordinates, the edit card's anchor and the paint
// order (paintLanes also lays the overlay-clip lanes' wells, the empty-lanes hint and the cut tool's
// preview between the lanes). The rest of TimelineLanes has files of its own: timeline_lanes_ruler.cpp
// (the ruler, the playhead, the label column, the captions), timeline_lanes_edit_lanes.cpp (the zoom,
// layout, speed and callout lanes), timeline_lanes_recording_lanes.cpp (the main lane, the overlay-clip
// chips, the drop marker, the audio lane), timeline_lanes_input.cpp (hit testing, drags, clicks,
// tooltips) and timeline_lanes_rename_drop.cpp (drops, renames, removals, context menus).

#include "app/timeline/timeline_lanes.h"

#include "app/document/player_controller.h"
#include "app/document/project_document.h"
#include "app/state/app_state.h"
#include "app/state/produce_ui.h"
#include "app/timeline/timeline_assets.h"
#include "app/timeline/timeline_lanes_paint.h"
#include "app/ui/theme.h"
#include "core/model/project.h"
#include "core/model/recording_timeline.h"
#include "core/render/render_scene.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvelle {

using Lane = LaneMetrics::Lane;

namespace LaneRules {

// Picks the smallest step whose ticks are at least 50 pt apart at pps points per second. At pps =
// 4 a step of 10 s gives 40 pt, which is too tight, so 15 s with 60 pt is chosen.
double rulerStep(double pps)
{
    static constexpr double steps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1200, 1800};
    for (double step : steps)
        if (step * pps >= 50)
            return step;
    // Past half an hour the ladder goes on, in hours and then in days times 1, 2 and 5, so that however
    // long the timeline is its ticks stay 50 pt apart and a ruler draws at most its width / 50 + 1.
    for (double hours : {1, 2, 3, 6, 12})
        if (hours * 3600 * pps >= 50)
            return hours * 3600;
    // At pps = 0.0005 one day is 43.2 pt and two days are 86.4 pt, so the step is 172800 s. The
    // finite checks end the loop when no step is ever wide enough, as with a pps of 0.
    for (double days = 1; std::isfinite(days * 86400); days *= 10)
        for (double m : {1, 2, 5})
            if (const double step = days * m * 86400; std::isfinite(step) && step * pps >= 50)
                return step;
    // Callers must be ready for an infinite step: a pps that is zero, negative or NaN ends here.
    return std::numeric_limits<double>::infinity();
}

namespace {

qint64 saturatedWholeSeconds(double seconds)
{
    // Written as a negated test so that NaN is caught along with zero and negative values.
    if (!(seconds > 0))
        return 0;
    // Past a century the text is meaningless anyway; the cast must not overflow.
    return qint64(std::min(seconds, 3.0e9));
}

} // namespace

// Fractions are cut off, not rounded, and minutes run on past 60 because there is no hour field:
// 3725.9 s reads "62:05".
QString rulerLabel(double seconds)
{
    const qint64 whole = saturatedWholeSeconds(seconds);
    return QString::asprintf("%02lld:%02lld", whole / 60, whole % 60);
}

QString durationText(double seconds)
{
    return rulerLabel(seconds);
}

// Turns split points into the ranges between them, with 0 and the total as outer bounds. Splits
// {4, 4, 12} over 10 s leave 0, 4, 4, 10 after filtering and give the pieces 0 to 4 and 4 to 10;
// the empty piece between the two equal splits is dropped.
QList<TimeRange> splitPieces(const QList<double> &splits, double combinedDuration)
{
    QList<double> sorted = splits;
    std::sort(sorted.begin(), sorted.end());
    QList<double> values {0};
    for (double s : sorted)
        values << s;
    values << combinedDuration;
    QList<double> kept;
    // Splits past the end must go before neighbours are paired, since the total is appended after
    // them and the list would otherwise run backwards at its end.
    for (double v : values)
        if (!(v < 0) && !(v > combinedDuration))
            kept << v;
    QList<TimeRange> pieces;
    for (qsizetype i = 0; i + 1 < kept.size(); ++i) {
        const double a = kept[i];
        const double b = kept[i + 1];
        // Pieces of a hundredth of a second or less are left out, so the number of pieces can be
        // smaller than the number of splits plus one.
        if (std::fabs(b - a) > 0.01)
            pieces << TimeRange(std::min(a, b), std::max(a, b));
    }
    return pieces;
}

// x counts from the block's own left side. The left grip is tested first, so on a block narrower
// than 16 pt it wins where the grips overlap: at width 10, x = 5 is left, x = 9 is right and no
// body remains.
Edge edgeAt(double x, double width)
{
    if (x < 8)
        return Edge::left;
    if (x > width - 8)
        return Edge::right;
    return Edge::body;
}

// Computes the dragged segment from its state at the press and the whole movement since, so
// clamping does not build up from one mouse move to the next. Trimming keeps at least 0.4 s:
// dragging the left edge of 2 to 5 by +4 stops at 4.6.
ZoomSegment zoomDragged(const ZoomSegment &base, Edge edge, double delta, double total)
{
    ZoomSegment z = base;
    switch (edge) {
    case Edge::left: z.start = std::min(std::max(base.start + delta, 0.0), base.end - 0.4); break;
    case Edge::right: z.end = std::max(std::min(base.end + delta, total), base.start + 0.4); break;
    case Edge::body: {
        const double length = base.end - base.start;
        // Moving keeps the length and clamps the start alone. With 2 to 5 in a total of 10, a
        // delta of 9 asks for 11 and gets 7, so the segment ends at 10.
        z.start = std::min(std::max(base.start + delta, 0.0), total - length);
        z.end = z.start + length;
        break;
    }
    }
    // Touching a zoom by hand makes it a manual one, even when the clamps leave its times
    // unchanged.
    z.isAuto = false;
    return z;
}

// Follows the same trimming and moving limits as zoomDragged, but has no automatic flag to clear.
Callout calloutDragged(const Callout &base, Edge edge, double delta, double total)
{
    Callout c = base;
    switch (edge) {
    case Edge::left: c.start = std::min(std::max(base.start + delta, 0.0), base.end - 0.4); break;
    case Edge::right: c.end = std::max(std::min(base.end + delta, total), base.start + 0.4); break;
    case Edge::body: {
        const double length = base.end - base.start;
        c.start = std::min(std::max(base.start + delta, 0.0), total - length);
        c.end = c.start + length;
        break;
    }
    }
    return c;
}

// A layout has just a start, since it lasts until the next one begins. The start stays 0.2 s short
// of the end: 9 moved by 3 in a total of 10 gives 9.8.
double layoutDraggedStart(double baseStart, double delta, double total)
{
    return std::min(std::max(baseStart + delta, 0.0), total - 0.2);
}

// Parts of the label appear as the block gets wider. At 60 pt the first and third flags are set;
// the second also needs an automatic zoom wider than 84 pt.
ZoomLabel zoomLabel(double w, bool isAuto)
{
    return ZoomLabel {w > 26, w > 84 && isAuto, w > 52};
}

} // namespace LaneRules

using LanePaint::emptyHintText;
using LanePaint::overlaps;

// What the lanes last showed of the document. After a change only the lanes whose inputs differ are
// repainted; the lists stay shared with the document's, so an unchanged one compares at once.
struct TimelineLanes::Shown {
    LaneMetrics metrics;
    TimelineMap timeline;
    QList<RecordingSpan> spans;
    QList<Clip> clips;
    QList<OverlayLane> overlayLanes;
    QList<double> splits;
    QList<TimeRange> cuts;
    QList<ZoomSegment> zooms;
    QList<LayoutSegment> layouts;
    LayoutKind defaultLayout = LayoutKind::bubble;
    // Derived from the four lists checked at the end of the constructor, and kept so that the
    // hint's appearing or vanishing can be compared like any other input.
    bool emptyHint = false;
    QList<SpeedSegment> speeds;
    QList<SpeedSegment> autoSpeeds;
    QList<Callout> callouts;
    QList<ShapeStyleDef> shapeStyles;
    bool micMuted = false;
    std::optional<TimelineSelection> selection;

    // Takes a snapshot of the document. Without a scene the time map, the recording spans and the
    // automatic speeds keep their defaults.
    Shown(const Project &project, const RenderScene *scene, const std::optional<TimelineSelection> &selection)
        : metrics(LaneMetrics::of(project))
        , clips(project.clips)
        , overlayLanes(project.overlayLanes)
        , splits(project.edits.splits)
        , cuts(project.edits.cuts)
        , zooms(project.edits.zooms)
        , layouts(project.edits.layouts)
        , defaultLayout(project.camera.defaultLayout)
        , speeds(project.edits.speeds)
        , callouts(project.edits.callouts)
        , shapeStyles(project.edits.shapeStyles)
        , micMuted(project.audio.micMuted)
        , selection(selection)
    {
        if (scene) {
            timeline = scene->timeline;
            spans = scene->recordings.spans;
            autoSpeeds = scene->autoSpeeds;
        }
        // Has to follow the scene block, because automatic speeds count as content too. Cuts and
        // callouts do not affect the hint.
        emptyHint = zooms.isEmpty() && layouts.isEmpty() && speeds.isEmpty() && autoSpeeds.isEmpty();
    }

    // The selection when it is drawn on `lane`.
    std::optional<TimelineSelection> selectionOn(Lane lane) const
    {
        if (!selection)
            return std::nullopt;
        using Kind = TimelineSelection::Kind;
        // Each kind of selection belongs to one lane, so comparing this result between two
        // snapshots tells whether that lane's highlight changed. Cuts, ranges and the screen are
        // drawn on the main lane.
        Lane on = Lane::main;
        switch (selection->kind) {
        case Kind::zoom: on = Lane::zoom; break;
        case Kind::layout:
        case Kind::defaultLayout: on = Lane::layout; break;
        case Kind::speed:
        case Kind::autoSpeed: on = Lane::speed; break;
        case Kind::callout: on = Lane::overlays; break;
        case Kind::audio: on = Lane::audio; break;
        case Kind::cut:
        case Kind::range:
        case Kind::screen: on = Lane::main; break;
        }
        return on == lane ? selection : std::nullopt;
    }
};

TimelineLanes::TimelineLanes(AppState &app, TimelineAssets *assets, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
    , m_assets(assets)
{
    // Without tracking, Qt would deliver mouse moves only while a button is held.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setFocusPolicy(Qt::ClickFocus);
    PlayerController &player = m_app.player();
    connect(&player, &PlayerController::currentTimeChanged, this, [this] {
        // Only the playhead's old and new strips are repainted.
        const double x = xOfOutput(m_app.player().currentTime());
        const auto strip = [this](double cx) {
            const QPointF w = toWidget(QPointF(cx, 0));
            // The strip is 19 px wide and starts 9 px left of the line: a playhead at widget x
            // 100.4 repaints columns 91 to 109.
            return QRect(int(std::floor(w.x())) - 9, 0, 19, height());
        };
        // A negative value means there is no earlier strip to clear.
        if (m_lastPlayheadX >= 0)
            update(strip(m_lastPlayheadX));
        update(strip(x));
        m_lastPlayheadX = x;
        // With the screen selected the card hangs on the playhead, so its anchor moves with time.
        Q_EMIT cardAnchorChanged();
    });
    connect(&player, &PlayerController::durationChanged, this, qOverload<>(&QWidget::update));
    // The assets are optional; without them the lanes get no thumbnail or peak updates.
    if (m_assets) {
        connect(m_assets, &TimelineAssets::thumbnailsChanged, this, [this] {
            m_tiles.clear();
            updateLane(Lane::main);
        });
        connect(m_assets, &TimelineAssets::peaksChanged, this, [this] {
            m_waveform.reset();
            updateLane(Lane::audio);
        });
    }
    connect(&m_app, &AppState::documentChanged, this, &TimelineLanes::attachDocument);
    m_renameField = new QLineEdit(this);
    m_renameField->hide();
    m_renameField->setFrame(false);
    m_renameField->setFont(Theme::font(11, QFont::Medium));
    m_renameField->setStyleSheet(QStringLiteral("QLineEdit { background: rgb(16,16,20); color: rgb(244,244,246);"
                                                " border: 1.5px solid #7B61FF; border-radius: 5px; padding: 0 5px; }"));
    m_renameField->installEventFilter(this);
    connect(m_renameField, &QLineEdit::returnPressed, this, [this] { endRename(true); });
    connect(&m_app.ui(), &ProduceUI::pendingRenameChanged, this, &TimelineLanes::takePendingRenames);
    connect(&m_app.ui(), &ProduceUI::pendingLaneRenameChanged, this, &TimelineLanes::takePendingRenames);
    // The edit card follows the selected block, again after every scroll.
    connect(this, &TimelineLanes::cardAnchorChanged, this, [this] { m_app.ui().cardAnchor().report(this, cardAnchorRect()); });
    // documentChanged reports later switches only, so the document that is already open is taken
    // up here.
    attachDocument();
}

TimelineLanes::~TimelineLanes()
{
    // The document's signals must not reach a widget half gone, nor the panel around it.
    for (const auto &c : m_docConnections)
        disconnect(c);
    m_docConnections.clear();
    // A field still open ends as a focus loss would: its name is kept and typing is over.
    if (m_rename)
        endRename(true);
    m_app.ui().cardAnchor().withdraw(this);
}

// Moves the widget from one document to another, and also runs once from the constructor. Signals
// of the old document are cut first, so nothing below can call back into documentChanged halfway
// through the switch.
void TimelineLanes::attachDocument()
{
    for (const auto &c : m_docConnections)
        disconnect(c);
    m_docConnections.clear();
    // Must come before m_doc is replaced, so that a name still being typed ends while the old
    // document is attached.
    if (m_rename)
        endRename(true);
    m_doc = m_app.document();
    // Drags and the last snapshot describe the old document and would be meaningless against the
    // new one.
    m_drag.reset();
    m_toolDrag.reset();
    m_shown.reset();
    m_waveform.reset();
    if (m_doc) {
        m_docConnections << connect(m_doc, &ProjectDocument::projectChanged, this, &TimelineLanes::documentChanged);
        m_docConnections << connect(m_doc, &ProjectDocument::sceneChanged, this, &TimelineLanes::documentChanged);
        m_docConnections << connect(m_doc, &ProjectDocument::selectionChanged, this, &TimelineLanes::documentChanged);
        // The local shared pointer keeps the scene alive while the snapshot reads from it. Taking
        // the snapshot now gives the first documentChanged something to compare with.
        const auto s = scene();
        m_shown = std::make_unique<Shown>(m_doc->project(), s.get(), m_doc->selection());
    }
    update();
}

// Serves project, scene and selection changes alike: it takes a new snapshot, compares it with the
// last one and repaints what differs.
void TimelineLanes::documentChanged()
{
    const auto s = scene();
    auto now = std::make_unique<Shown>(m_doc->project(), s.get(), m_doc->selection());
    const Shown *was = m_shown.get();
    // The waveform is tied to the time map, so it is dropped when the map changes, before any
    // repaint can use it.
    if (!was || now->timeline != was->timeline)
        m_waveform.reset();
    if (!was || now->metrics != was->metrics || now->timeline != was->timeline || now->spans != was->spans
        || now->clips != was->clips || now->overlayLanes != was->overlayLanes) {
        // The rows moved, the time mapping changed or the label column did: everything is redrawn.
        update();
    } else {
        // Going from a selected zoom to a selected layout changes the result for both lanes, so
        // the old highlight is erased as well as the new one drawn.
        const auto moved = [&](Lane lane) { return now->selectionOn(lane) != was->selectionOn(lane); };
        if (now->splits != was->splits || now->cuts != was->cuts || moved(Lane::main))
            updateLane(Lane::main);
        if (now->zooms != was->zooms || moved(Lane::zoom))
            updateLane(Lane::zoom);
        // The empty-lanes hint is drawn in the layout lane, so a change in it repaints this lane
        // even if the layouts are the same.
        if (now->layouts != was->layouts || now->defaultLayout != was->defaultLayout || now->emptyHint != was->emptyHint
            || moved(Lane::layout))
            updateLane(Lane::layout);
        if (now->speeds != was->speeds || now->autoSpeeds != was->autoSpeeds || moved(Lane::speed))
            updateLane(Lane::speed);
        if (now->callouts != was->callouts || now->shapeStyles != was->shapeStyles || moved(Lane::overlays))
            updateLane(Lane::overlays);
        if (now->micMuted != was->micMuted || moved(Lane::audio))
            updateLane(Lane::audio);
    }
    // Done after the comparisons, because it frees the snapshot that `was` points to.
    m_shown = std::move(now);
    placeRenameField();
    takePendingRenames();
    Q_EMIT cardAnchorChanged();
}

QRect TimelineLanes::laneRect(Lane lane) const
{
    // The row with 4 pt more on either side, where selection rings reach.
    const double top = laneTop(lane) - 4 - m_scrollY;
    const QRectF row(TimeScale::labelWidth, top, width() - TimeScale::labelWidth, LaneMetrics::rowHeight(lane) + 8);
    // toAlignedRect rounds outwards so that no partly covered pixel is missed. A lane scrolled out
    // of view yields an empty rect, which updateLane skips.
    return row.toAlignedRect().intersected(rect());
}

void TimelineLanes::updateLane(Lane lane)
{
    const QRect r = laneRect(lane);
    if (!r.isEmpty())
        update(r);
}

ProjectDocument *TimelineLanes::doc() const
{
    return m_doc.data();
}

// Null without a document, and possibly with one, so callers check it. They hold the returned
// pointer for as long as they read from the scene.
std::shared_ptr<const RenderScene> TimelineLanes::scene() const
{
    return m_doc ? m_doc->scene() : nullptr;
}

// Worked out from the project on each call, so lane positions follow an added or removed lane
// without a cache to refresh.
LaneMetrics TimelineLanes::metrics() const
{
    return m_doc ? LaneMetrics::of(m_doc->project()) : LaneMetrics {};
}

void TimelineLanes::setScale(const TimeScale &scale)
{
    // An unchanged scale returns early, which spares a full repaint and a new card anchor.
    if (scale.pps == m_scale.pps && scale.contentWidth == m_scale.contentWidth && scale.lanesHeight == m_scale.lanesHeight
        && scale.viewportWidth == m_scale.viewportWidth && scale.viewportHeight == m_scale.viewportHeight)
        return;
    m_scale = scale;
    m_lastPlayheadX = xOfOutput(m_app.player().currentTime());
    // Passing the current offsets pins them to the new limits. scrollTo returns early when they
    // still fit, so the repaint and the signal below are needed here as well.
    scrollTo(m_scrollX, m_scrollY);
    update();
    placeRenameField();
    takePendingRenames();
    Q_EMIT cardAnchorChanged();
}

void TimelineLanes::setTool(TimelineTool tool)
{
    if (tool == m_tool)
        return;
    m_tool = tool;
    // A half-drawn gesture belongs to the tool that began it.
    m_toolDrag.reset();
    update();
}

double TimelineLanes::maxScrollX() const
{
    // Content narrower than the viewport gives 0, not a negative limit, which std::clamp in
    // scrollTo could not take.
    return std::max(m_scale.contentWidth - m_scale.viewportWidth, 0.0);
}

double TimelineLanes::maxScrollY() const
{
    return std::max(m_scale.lanesHeight - double(height()), 0.0);
}

// The one place that changes the scroll offsets. A NaN or infinite request counts as 0, and an
// unchanged offset emits nothing, so a listener that passes the same values back does not start a
// loop.
void TimelineLanes::scrollTo(double x, double y)
{
    const double nx = std::clamp(std::isfinite(x) ? x : 0.0, 0.0, maxScrollX());
    const double ny = std::clamp(std::isfinite(y) ? y : 0.0, 0.0, maxScrollY());
    if (nx == m_scrollX && ny == m_scrollY)
        return;
    m_scrollX = nx;
    m_scrollY = ny;
    update();
    placeRenameField();
    Q_EMIT scrollChanged();
    Q_EMIT cardAnchorChanged();
}

void TimelineLanes::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A taller widget lowers the vertical limit: with 500 pt of lanes, growing from 300 to 400
    // pulls an offset of 200 back to 100.
    scrollTo(m_scrollX, m_scrollY);
}

double TimelineLanes::laneWidth() const
{
    const auto s = scene();
    return s ? xOfOutput(s->timeline.outputDuration()) : 0;
}

// Content coordinates start at output time 0 and the top of the lane stack, free of scrolling.
// With a horizontal scroll of 200, content x 250 lies 50 pt right of the label column. toContent
// is the exact inverse.
QPointF TimelineLanes::toWidget(QPointF content) const
{
    return QPointF(TimeScale::labelWidth + content.x() - m_scrollX, content.y() - m_scrollY);
}

QPointF TimelineLanes::toContent(QPointF widget) const
{
    return QPointF(widget.x() - TimeScale::labelWidth + m_scrollX, widget.y() + m_scrollY);
}

double TimelineLanes::xOfOutput(double output) const
{
    // Written so that NaN lands on 0; past the lanes' reach everything is drawn at their end.
    const double x = m_scale.pps * output;
    return x > 0 ? std::min(x, TimeScale::maxLaneWidth) : 0.0;
}

// Edits are stored in source time but drawn in output time, so positions go through the scene's
// time map first. Without a scene everything falls on 0.
double TimelineLanes::xOfSource(double source) const
{
    const auto s = scene();
    return s ? xOfOutput(s->timeline.outputTimeClamped(source)) : 0;
}

// The way back from xOfOutput for the pointer; positions left of the lanes count as output time 0.
double TimelineLanes::sourceAtX(double x) const
{
    const auto s = scene();
    return s ? s->timeline.sourceTime(std::max(x / m_scale.pps, 0.0)) : 0;
}

double TimelineLanes::laneTop(Lane lane) const
{
    // In content coordinates: callers that need a widget position still take off the vertical
    // scroll.
    return metrics().y(lane) + LaneMetrics::stackTopPadding;
}

QList<TimelineLanes::Span> TimelineLanes::recordingSpans() const
{
    QList<Span> spans;
    const auto s = scene();
    if (!s)
        return spans;
    for (const RecordingSpan &span : s->recordings.spans) {
        const double x0 = xOfSource(span.start);
        const double x1 = xOfSource(span.start + span.duration);
        // A recording that shrinks to 1.5 pt or less on screen, for instance because both its ends
        // map to the same output time, gets no span.
        if (x1 - x0 > 1.5)
            spans << Span {span, x0, x1};
    }
    return spans;
}

void TimelineLanes::pauseAndSeek(double outputSeconds)
{
    PlayerController &player = m_app.player();
    player.pause();
    player.seek(outputSeconds);
}

// Lands half a second into the chip: one starting at output 12 s seeks to 12.5. A playhead already
// within 0.01 s of the start stays put, and playback is then not paused either.
void TimelineLanes::seekToChip(double sourceStart)
{
    const auto s = scene();
    if (!s)
        return;
    const double t = s->timeline.outputTimeClamped(sourceStart);
    if (std::fabs(t - m_app.player().currentTime()) > 0.01)
        pauseAndSeek(t + 0.5);
}

// Finds the horizontal extent and the lane of the selected block and returns its track in widget
// coordinates. There is no anchor without a selection, or when the selected id is no longer in its
// list.
std::optional<QRectF> TimelineLanes::cardAnchorRect() const
{
    if (!m_doc || !m_doc->selection())
        return std::nullopt;
    const TimelineSelection sel = *m_doc->selection();
    const Project &project = m_doc->project();
    const double W = laneWidth();
    std::optional<std::pair<double, double>> span;
    Lane lane = Lane::main;
    switch (sel.kind) {
    case TimelineSelection::Kind::zoom:
        lane = Lane::zoom;
        for (const ZoomSegment &z : project.edits.zooms)
            if (z.id == sel.id) {
                span = std::pair(xOfSource(z.start), xOfSource(z.end));
                break;
            }
        break;
    case TimelineSelection::Kind::layout: {
        lane = Lane::layout;
        // Sorted in a copy because a layout's end is the next one's start, and the stored order
        // need not follow time. The last layout runs to the end of the lanes.
        QList<LayoutSegment> sorted = project.edits.layouts;
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.start < b.start; });
        for (qsizetype i = 0; i < sorted.size(); ++i)
            if (sorted[i].id == sel.id) {
                span = std::pair(xOfSource(sorted[i].start), i + 1 < sorted.size() ? xOfSource(sorted[i + 1].start) : W);
                break;
            }
        break;
    }
    case TimelineSelection::Kind::speed:
        lane = Lane::speed;
        for (const SpeedSegment &sp : project.edits.speeds)
            if (sp.id == sel.id) {
                span = std::pair(xOfSource(sp.start), xOfSource(sp.end));
                break;
            }
        break;
    case TimelineSelection::Kind::cut: {
        // A cut is anchored to a 16 pt stretch centred on where its start falls in the output.
        const double x = xOfSource(sel.timeRange.start);
        span = std::pair(x - 8, x + 8);
        break;
    }
    case TimelineSelection::Kind::range: span = std::pair(xOfSource(sel.timeRange.start), xOfSource(sel.timeRange.end)); break;
    case TimelineSelection::Kind::autoSpeed:
        lane = Lane::speed;
        span = std::pair(xOfSource(sel.timeRange.start), xOfSource(sel.timeRange.end));
        break;
    case TimelineSelection::Kind::callout:
        lane = Lane::overlays;
        for (const Callout &co : project.edits.callouts)
            if (co.id == sel.id) {
                span = std::pair(xOfSource(co.start), xOfSource(co.end));
                break;
            }
        break;
    case TimelineSelection::Kind::screen: {
        const double x = xOfOutput(m_app.player().currentTime());
        span = std::pair(x - 1, x + 1);
        break;
    }
    case TimelineSelection::Kind::defaultLayout: {
        lane = Lane::layout;
        // The default layout fills the time before the first layout segment, so its block ends at
        // the earliest start, or at the lanes' end when there is none. At least 8 pt are kept when
        // a segment begins at 0.
        double g = W;
        for (const LayoutSegment &l : project.edits.layouts)
            g = std::min(g, xOfSource(l.start));
        if (project.edits.layouts.isEmpty())
            g = W;
        span = std::pair(0.0, std::max(g, 8.0));
        break;
    }
    case TimelineSelection::Kind::audio: {
        lane = Lane::audio;
        // Uses the stored audio position if there is one, otherwise 30 % of the lanes: 1000 pt
        // wide gives an anchor from 299 to 301.
        const double a = m_audioAnchorX.value_or(0.3 * W);
        span = std::pair(a - 1, a + 1);
        break;
    }
    }
    if (!span)
        return std::nullopt;
    // At least 2 pt wide, so a very short block still gives the card something to point at. The
    // rect is not clipped and may lie outside the widget after scrolling.
    const QRectF content(span->first, laneTop(lane), std::max(span->second - span->first, 2.0),
        LaneMetrics::trackHeight(lane));
    return QRectF(toWidget(content.topLeft()), content.size());
}

// ---- Painting ----

void TimelineLanes::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF exposed = event->rect();
    if (!m_doc)
        return;
    // The label column and the captions scroll vertically only.
    painter.save();
    // Clips are set before the translation and so are in widget coordinates. The exposed rect is
    // shifted the opposite way to match: with a scroll of 40, widget y 100 is content y 140.
    painter.setClipRect(QRectF(0, 0, TimeScale::labelWidth, height()));
    painter.translate(0, -m_scrollY);
    paintLabels(painter, exposed.translated(0, m_scrollY));
    painter.restore();

    painter.save();
    // Keeps horizontally scrolled lanes from running over the label column.
    painter.setClipRect(QRectF(TimeScale::labelWidth, 0, width() - TimeScale::labelWidth, height()).intersected(exposed));
    painter.translate(TimeScale::labelWidth - m_scrollX, -m_scrollY);
    paintLanes(painter, exposed.translated(m_scrollX - TimeScale::labelWidth, m_scrollY));
    painter.restore();

    painter.save();
    painter.translate(0, -m_scrollY);
    paintCaptions(painter);
    painter.restore();
}

// Leaves its pen and brush set on the painter, so whatever is drawn next must choose its own.
void TimelineLanes::paintTrack(QPainter &painter, double top, double height)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(29, 29, 35));
    painter.drawRoundedRect(QRectF(0, top, laneWidth(), height), 6, 6);
}

void TimelineLanes::paintLanes(QPainter &painter, const QRectF &exposed)
{
    const LaneMetrics m = metrics();
    const Project &project = m_doc->project();
    const auto s = scene();
    // A lane whose row (with the 4 pt its rings reach) is not exposed is not painted at all.
    const auto rowExposed = [&](double top, double height) {
        return top + height + 4 >= exposed.top() && top - 4 <= exposed.bottom();
    };
    const auto laneExposed = [&](Lane lane) { return rowExposed(laneTop(lane), LaneMetrics::rowHeight(lane)); };
    // The ruler takes the space above the first lane.
    if (rowExposed(0, LaneMetrics::firstLaneTop))
        paintRuler(painter, exposed);
    if (laneExposed(Lane::main))
        paintMainLane(painter, exposed);
    if (laneExposed(Lane::zoom))
        paintZoomLane(painter, exposed);
    if (laneExposed(Lane::layout))
        paintLayoutLane(painter, exposed);
    if (laneExposed(Lane::speed))
        paintSpeedLane(painter, exposed);
    if (m.hasOverlays && laneExposed(Lane::overlays))
        paintCalloutLane(painter, exposed);
    // Overlay-clip lanes: their wells and clips. A dragged chip follows the pointer, raised above
    // the others with its shadow, so it is painted last.
    const OverlayItem *draggedItem = nullptr;
    int draggedLane = -1;
    for (qsizetype i = 0; i < project.overlayLanes.size(); ++i) {
        // During a chip drag even lanes out of view are visited, since the loop has to reach the
        // dragged item to paint it under the pointer.
        const bool dragging = m_drag && m_drag->started && m_drag->hit.kind == HitKind::overlayChip;
        if (!dragging && !rowExposed(m.overlayLaneY(int(i)) + 6, 34))
            continue;
        paintTrack(painter, m.overlayLaneY(int(i)) + 6, 34);
        for (const OverlayItem &item : project.overlayLanes[i].items) {
            if (m_drag && m_drag->started && m_drag->hit.kind == HitKind::overlayChip && m_drag->hit.id == item.id) {
                draggedItem = &item;
                draggedLane = int(i);
                continue;
            }
            const QRectF chip = overlayChipLook(item, int(i)).chip;
            if (overlaps(chip.left(), chip.right(), exposed))
                paintOverlayChip(painter, item, int(i), {}, false);
        }
    }
    // The offset is the pointer's whole way since the press. The item pointer stays valid because
    // it refers into the document's own project, which painting leaves alone.
    if (draggedItem)
        paintOverlayChip(painter, *draggedItem, draggedLane, m_drag->lastWidget - m_drag->pressWidget, true);
    if (laneExposed(Lane::audio))
        paintAudioLane(painter, exposed);
    // Above the lanes: with no overlay lanes the new-lane row lies where the audio lane is.
    paintDropMarker(painter);
    if (const std::optional<QRectF> hint = emptyHintRect(); hint && laneExposed(Lane::layout)) {
        painter.setFont(Theme::font(10.5));
        painter.setPen(Theme::textTertiary());
        const QFontMetricsF fm(painter.font());
        // drawText takes the baseline, hence the ascent. The extra half point stops rounding from
        // eliding a text that just fits.
        painter.drawText(QPointF(hint->x(), hint->y() + fm.ascent()), fm.elidedText(emptyHintText(), Qt::ElideRight, hint->width() + 0.5));
    }
    // The cut preview of the cut tool.
    if (m_toolDrag && m_tool == TimelineTool::cut) {
        // The two ends are in drag order, so dragging leftwards has to be turned round: 300 to 120
        // gives x = 120 and width 180. A bare press still shows 2 pt.
        const auto [a, b] = *m_toolDrag;
        const double H = m.y(Lane::audio) + 40;
        const QRectF r(std::min(a, b), 6 + 22, std::max(std::fabs(b - a), 2.0), H - 22);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(229, 72, 77, int(0.18 * 255)));
        painter.drawRoundedRect(r, 6, 6);
        painter.setPen(QPen(QColor(229, 72, 77), 1.5));
        painter.setBrush(Qt::NoBrush);
        // Half the 1.5 pt pen is 0.75, which keeps the outline inside the tinted area; the radius
        // drops from 6 to 5.25 to match.
        painter.drawRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), 5.25, 5.25);
    }
    // Drawn last so that no lane, chip or cut preview covers the playhead.
    paintPlayhead(painter);
}

} // namespace corvelle
