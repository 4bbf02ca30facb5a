#include "app/timeline/timeline_lanes.h"

#include "app/document/player_controller.h"
#include "app/document/project_document.h"
#include "app/state/app_state.h"
#include "app/state/produce_ui.h"
#include "app/timeline/timeline_assets.h"
#include "app/timeline/timeline_icons.h"
#include "app/timeline/timeline_lanes_paint.h"
#include "app/ui/display_text.h"
#include "app/ui/key_names.h"
#include "app/ui/symbols.h"
#include "app/ui/theme.h"
#include "core/model/json_record.h"
#include "core/model/overlay_lanes.h"
#include "core/model/project.h"
#include "core/model/recording_timeline.h"
#include "core/render/image_helpers.h"
#include "core/render/render_scene.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvelle {

using Lane = LaneMetrics::Lane;

namespace LaneRules {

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
    for (double days = 1; std::isfinite(days * 86400); days *= 10)
        for (double m : {1, 2, 5})
            if (const double step = days * m * 86400; std::isfinite(step) && step * pps >= 50)
                return step;
    return std::numeric_limits<double>::infinity();
}

namespace {

qint64 saturatedWholeSeconds(double seconds)
{
    if (!(seconds > 0))
        return 0;
    // Past a century the text is meaningless anyway; the cast must not overflow.
    return qint64(std::min(seconds, 3.0e9));
}

} // namespace

QString rulerLabel(double seconds)
{
    const qint64 whole = saturatedWholeSeconds(seconds);
    return QString::asprintf("%02lld:%02lld", whole / 60, whole % 60);
}

QString durationText(double seconds)
{
    return rulerLabel(seconds);
}

QList<TimeRange> splitPieces(const QList<double> &splits, double combinedDuration)
{
    QList<double> sorted = splits;
    std::sort(sorted.begin(), sorted.end());
    QList<double> values {0};
    for (double s : sorted)
        values << s;
    values << combinedDuration;
    QList<double> kept;
    for (double v : values)
        if (!(v < 0) && !(v > combinedDuration))
            kept << v;
    QList<TimeRange> pieces;
    for (qsizetype i = 0; i + 1 < kept.size(); ++i) {
        const double a = kept[i];
        const double b = kept[i + 1];
        if (std::fabs(b - a) > 0.01)
            pieces << TimeRange(std::min(a, b), std::max(a, b));
    }
    return pieces;
}

Edge edgeAt(double x, double width)
{
    if (x < 8)
        return Edge::left;
    if (x > width - 8)
        return Edge::right;
    return Edge::body;
}

ZoomSegment zoomDragged(const ZoomSegment &base, Edge edge, double delta, double total)
{
    ZoomSegment z = base;
    switch (edge) {
    case Edge::left: z.start = std::min(std::max(base.start + delta, 0.0), base.end - 0.4); break;
    case Edge::right: z.end = std::max(std::min(base.end + delta, total), base.start + 0.4); break;
    case Edge::body: {
        const double length = base.end - base.start;
        z.start = std::min(std::max(base.start + delta, 0.0), total - length);
        z.end = z.start + length;
        break;
    }
    }
    z.isAuto = false;
    return z;
}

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

double layoutDraggedStart(double baseStart, double delta, double total)
{
    return std::min(std::max(baseStart + delta, 0.0), total - 0.2);
}

ZoomLabel zoomLabel(double w, bool isAuto)
{
    return ZoomLabel {w > 26, w > 84 && isAuto, w > 52};
}

} // namespace LaneRules

using LanePaint::advance;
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
    bool emptyHint = false;
    QList<SpeedSegment> speeds;
    QList<SpeedSegment> autoSpeeds;
    QList<Callout> callouts;
    QList<ShapeStyleDef> shapeStyles;
    bool micMuted = false;
    std::optional<TimelineSelection> selection;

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
        emptyHint = zooms.isEmpty() && layouts.isEmpty() && speeds.isEmpty() && autoSpeeds.isEmpty();
    }

    // The selection when it is drawn on `lane`.
    std::optional<TimelineSelection> selectionOn(Lane lane) const
    {
        if (!selection)
            return std::nullopt;
        using Kind = TimelineSelection::Kind;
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
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setFocusPolicy(Qt::ClickFocus);
    PlayerController &player = m_app.player();
    connect(&player, &PlayerController::currentTimeChanged, this, [this] {
        // Only the playhead's old and new strips are repainted.
        const double x = xOfOutput(m_app.player().currentTime());
        const auto strip = [this](double cx) {
            const QPointF w = toWidget(QPointF(cx, 0));
            return QRect(int(std::floor(w.x())) - 9, 0, 19, height());
        };
        if (m_lastPlayheadX >= 0)
            update(strip(m_lastPlayheadX));
        update(strip(x));
        m_lastPlayheadX = x;
        Q_EMIT cardAnchorChanged();
    });
    connect(&player, &PlayerController::durationChanged, this, qOverload<>(&QWidget::update));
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

void TimelineLanes::attachDocument()
{
    for (const auto &c : m_docConnections)
        disconnect(c);
    m_docConnections.clear();
    if (m_rename)
        endRename(true);
    m_doc = m_app.document();
    m_drag.reset();
    m_toolDrag.reset();
    m_shown.reset();
    m_waveform.reset();
    if (m_doc) {
        m_docConnections << connect(m_doc, &ProjectDocument::projectChanged, this, &TimelineLanes::documentChanged);
        m_docConnections << connect(m_doc, &ProjectDocument::sceneChanged, this, &TimelineLanes::documentChanged);
        m_docConnections << connect(m_doc, &ProjectDocument::selectionChanged, this, &TimelineLanes::documentChanged);
        const auto s = scene();
        m_shown = std::make_unique<Shown>(m_doc->project(), s.get(), m_doc->selection());
    }
    update();
}

void TimelineLanes::documentChanged()
{
    const auto s = scene();
    auto now = std::make_unique<Shown>(m_doc->project(), s.get(), m_doc->selection());
    const Shown *was = m_shown.get();
    if (!was || now->timeline != was->timeline)
        m_waveform.reset();
    if (!was || now->metrics != was->metrics || now->timeline != was->timeline || now->spans != was->spans
        || now->clips != was->clips || now->overlayLanes != was->overlayLanes) {
        // The rows moved, the time mapping changed or the label column did: everything is redrawn.
        update();
    } else {
        const auto moved = [&](Lane lane) { return now->selectionOn(lane) != was->selectionOn(lane); };
        if (now->splits != was->splits || now->cuts != was->cuts || moved(Lane::main))
            updateLane(Lane::main);
        if (now->zooms != was->zooms || moved(Lane::zoom))
            updateLane(Lane::zoom);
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

std::shared_ptr<const RenderScene> TimelineLanes::scene() const
{
    return m_doc ? m_doc->scene() : nullptr;
}

LaneMetrics TimelineLanes::metrics() const
{
    return m_doc ? LaneMetrics::of(m_doc->project()) : LaneMetrics {};
}

void TimelineLanes::setScale(const TimeScale &scale)
{
    if (scale.pps == m_scale.pps && scale.contentWidth == m_scale.contentWidth && scale.lanesHeight == m_scale.lanesHeight
        && scale.viewportWidth == m_scale.viewportWidth && scale.viewportHeight == m_scale.viewportHeight)
        return;
    m_scale = scale;
    m_lastPlayheadX = xOfOutput(m_app.player().currentTime());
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
    m_toolDrag.reset();
    update();
}

double TimelineLanes::maxScrollX() const
{
    return std::max(m_scale.contentWidth - m_scale.viewportWidth, 0.0);
}

double TimelineLanes::maxScrollY() const
{
    return std::max(m_scale.lanesHeight - double(height()), 0.0);
}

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
    scrollTo(m_scrollX, m_scrollY);
}

double TimelineLanes::laneWidth() const
{
    const auto s = scene();
    return s ? xOfOutput(s->timeline.outputDuration()) : 0;
}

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

double TimelineLanes::xOfSource(double source) const
{
    const auto s = scene();
    return s ? xOfOutput(s->timeline.outputTimeClamped(source)) : 0;
}

double TimelineLanes::sourceAtX(double x) const
{
    const auto s = scene();
    return s ? s->timeline.sourceTime(std::max(x / m_scale.pps, 0.0)) : 0;
}

double TimelineLanes::laneTop(Lane lane) const
{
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

void TimelineLanes::seekToChip(double sourceStart)
{
    const auto s = scene();
    if (!s)
        return;
    const double t = s->timeline.outputTimeClamped(sourceStart);
    if (std::fabs(t - m_app.player().currentTime()) > 0.01)
        pauseAndSeek(t + 0.5);
}

// ---- Gestures ----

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
        const double a = m_audioAnchorX.value_or(0.3 * W);
        span = std::pair(a - 1, a + 1);
        break;
    }
    }
    if (!span)
        return std::nullopt;
    const QRectF content(span->first, laneTop(lane), std::max(span->second - span->first, 2.0),
        LaneMetrics::trackHeight(lane));
    return QRectF(toWidget(content.topLeft()), content.size());
}

TimelineLanes::Drop TimelineLanes::laneDropTarget(double y) const
{
    const LaneMetrics m = metrics();
    const int n = m.overlayLaneCount;
    const auto R = [&](int i) { return m.y(Lane::main) + 52 + 40.0 * i; };
    if (n == 0 || !m_doc || y > R(n - 1) + 34 + 2)
        return Drop {Drop::Kind::newLane};
    int best = 0;
    for (int i = 1; i < n; ++i)
        if (std::fabs(R(i) + 17 - y) < std::fabs(R(best) + 17 - y))
            best = i;
    return Drop {Drop::Kind::lane, 0, m_doc->project().overlayLanes[best].id};
}

TimelineLanes::Drop TimelineLanes::mainDropTarget(const QUuid &id, double dx, double dy) const
{
    const auto s = scene();
    if (!s || !m_doc)
        return {};
    const QList<RecordingSpan> &spans = s->recordings.spans;
    qsizetype i = -1;
    for (qsizetype k = 0; k < spans.size(); ++k)
        if (spans[k].id == id)
            i = k;
    if (i < 0)
        return {};
    const auto centre = [&](const RecordingSpan &span) { return (xOfSource(span.start) + xOfSource(span.end())) / 2; };
    if (dy < 25) {
        const double c = centre(spans[i]) + dx;
        int k = 0;
        for (qsizetype j = 0; j < spans.size(); ++j)
            if (j != i && centre(spans[j]) < c)
                ++k;
        return Drop {Drop::Kind::reorder, k};
    }
    if (m_doc->project().clips.size() < 2)
        return {};
    return laneDropTarget(metrics().y(Lane::main) + 23 + dy);
}

TimelineLanes::Drop TimelineLanes::overlayDropTarget(int laneIndex, double dy) const
{
    if (!m_doc || laneIndex < 0 || laneIndex >= m_doc->project().overlayLanes.size())
        return {};
    if (std::fabs(dy) < 20.4)
        return Drop {Drop::Kind::lane, 0, m_doc->project().overlayLanes[laneIndex].id};
    return laneDropTarget(metrics().y(Lane::main) + 52 + 40.0 * laneIndex + 17 + dy);
}

void TimelineLanes::endMainChipDrag(const QUuid &id, double dx, double dy)
{
    ProjectDocument *d = doc();
    const auto s = scene();
    if (!d || !s)
        return;
    qsizetype i = -1;
    double start = 0;
    for (qsizetype k = 0; k < s->recordings.spans.size(); ++k)
        if (s->recordings.spans[k].id == id) {
            i = k;
            start = s->recordings.spans[k].start;
        }
    if (i < 0)
        return;
    const Drop target = mainDropTarget(id, dx, dy);
    switch (target.kind) {
    case Drop::Kind::none: return;
    case Drop::Kind::reorder: {
        if (target.index == i)
            return;
        d->moveRecording(i, target.index);
        const QList<Clip> &clips = d->project().clips;
        if (target.index < clips.size())
            m_app.toast(QStringLiteral("Moved “") + displayName(clips[target.index], target.index) + QStringLiteral("” to place ")
                + QString::number(target.index + 1) + KeyNames::inText(QStringLiteral(". ⌘Z undoes it.")));
        return;
    }
    case Drop::Kind::lane:
    case Drop::Kind::newLane: {
        const double t = s->timeline.sourceTime(std::max(std::max(dx + xOfSource(start), 0.0) / m_scale.pps, 0.0));
        const std::optional<QUuid> lane = target.kind == Drop::Kind::lane ? std::optional(target.lane) : std::nullopt;
        if (d->moveRecordingToOverlay(id, lane, t))
            m_app.toast(target.kind == Drop::Kind::lane ? KeyNames::inText(QStringLiteral("Put the recording on an overlay lane. ⌘Z undoes it."))
                                                        : KeyNames::inText(QStringLiteral("Put the recording on a new overlay lane. ⌘Z undoes it.")));
        return;
    }
    }
}

void TimelineLanes::endOverlayChipDrag(const QUuid &item, int laneIndex, double dx, double dy)
{
    ProjectDocument *d = doc();
    const auto s = scene();
    if (!d || !s)
        return;
    const auto where = locateOverlay(d->project(), item);
    if (!where)
        return;
    const OverlayItem &it = d->project().overlayLanes[where->first].items[where->second];
    const double start = span(it, combinedDuration(d->project())).start;
    const double t = s->timeline.sourceTime(std::max(std::max(dx + xOfSource(start), 0.0) / m_scale.pps, 0.0));
    const Drop target = overlayDropTarget(laneIndex, dy);
    if (target.kind == Drop::Kind::newLane) {
        d->moveOverlayToNewLane(item, t);
    } else if (target.kind == Drop::Kind::lane) {
        const bool own = target.lane == d->project().overlayLanes[laneIndex].id;
        d->moveOverlay(item, own ? std::nullopt : std::optional(target.lane), t);
    }
}

// ---- Recording chips and renames ----

void TimelineLanes::beginRename(RenameTarget target, const QUuid &id)
{
    if (!m_doc)
        return;
    if (m_rename)
        endRename(true);
    QString text;
    if (target == RenameTarget::recording) {
        bool found = false;
        for (const Span &span : recordingSpans())
            if (span.span.id == id) {
                if (const auto label = chipLabel(span)) {
                    text = label->name;
                    found = true;
                }
            }
        if (!found)
            return;
    } else {
        bool found = false;
        for (const OverlayLane &lane : m_doc->project().overlayLanes)
            if (lane.id == id) {
                text = lane.name;
                found = true;
            }
        if (!found)
            return;
    }
    m_rename = Rename {target, id};
    m_renameField->setText(text);
    m_renameField->selectAll();
    m_app.setTypingInField(true);
    placeRenameField();
    m_renameField->show();
    update();
    // Focus on the next turn, once the field is placed.
    QTimer::singleShot(0, m_renameField, [this] {
        if (m_rename)
            m_renameField->setFocus(Qt::OtherFocusReason);
    });
}

void TimelineLanes::placeRenameField()
{
    if (!m_rename || !m_renameField)
        return;
    if (!m_doc) {
        endRename(true);
        return;
    }
    if (m_rename->target == RenameTarget::recording) {
        for (const Span &span : recordingSpans())
            if (span.span.id == m_rename->id) {
                if (!chipLabel(span))
                    break;
                const double gap = m_doc->project().clips.size() > 1 ? 3 : 0;
                const double width = span.x1 - span.x0 - gap;
                const QPointF at = toWidget(QPointF(span.x0 + 6, laneTop(Lane::main) + 6));
                m_renameField->setGeometry(QRectF(at, QSizeF(std::min(std::max(width - 12, 90.0), 180.0), 22)).toRect());
                return;
            }
    } else {
        const QList<OverlayLane> &lanes = m_doc->project().overlayLanes;
        for (qsizetype i = 0; i < lanes.size(); ++i)
            if (lanes[i].id == m_rename->id) {
                const double top = i * 40 + metrics().y(Lane::main) + 46 + 6 + 6 - m_scrollY;
                m_renameField->setGeometry(QRectF(4, top + 6, TimeScale::labelWidth - 10 - 4, 22).toRect());
                return;
            }
    }
    // The chip narrowed to 60 pt or less, or its recording or lane is gone.
    endRename(true);
}

void TimelineLanes::endRename(bool commit)
{
    if (!m_rename)
        return;
    const Rename rename = *m_rename;
    m_rename.reset();
    const QString text = m_renameField->text().trimmed();
    m_renameField->hide();
    m_app.setTypingInField(false);
    if (commit && m_doc) {
        if (rename.target == RenameTarget::recording) {
            bool present = false;
            for (const Clip &clip : m_doc->project().clips)
                present = present || clip.id == rename.id;
            if (present)
                m_doc->renameRecording(rename.id, text);
        } else if (!text.isEmpty()) {
            // A blank lane name changes nothing.
            for (const OverlayLane &lane : m_doc->project().overlayLanes)
                if (lane.id == rename.id && lane.name != text)
                    m_doc->renameOverlayLane(rename.id, text);
        }
    }
    update();
}

void TimelineLanes::takePendingRenames()
{
    if (!m_doc || !isVisible())
        return;
    ProduceUI &ui = m_app.ui();
    if (const std::optional<QUuid> id = ui.pendingRename())
        for (const Span &span : recordingSpans())
            if (span.span.id == *id && chipLabel(span)) {
                ui.setPendingRename(std::nullopt);
                beginRename(RenameTarget::recording, *id);
                return;
            }
    if (const std::optional<QUuid> id = ui.pendingLaneRename())
        for (const OverlayLane &lane : m_doc->project().overlayLanes)
            if (lane.id == *id) {
                ui.setPendingLaneRename(std::nullopt);
                beginRename(RenameTarget::lane, *id);
                return;
            }
}

void TimelineLanes::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    takePendingRenames();
}

bool TimelineLanes::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_renameField && m_rename) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            endRename(false);
            return true;
        }
        if (event->type() == QEvent::FocusOut)
            endRename(true);
    }
    return QWidget::eventFilter(watched, event);
}

void TimelineLanes::removeRecordingFromTimeline(const QUuid &id)
{
    if (!m_doc)
        return;
    QString name = QStringLiteral("Recording");
    for (const Span &span : recordingSpans())
        if (span.span.id == id)
            if (const auto label = chipLabel(span))
                name = label->name;
    if (m_doc->removeRecording(id))
        m_app.toast(QStringLiteral("Took “") + name + KeyNames::inText(QStringLiteral("” off the timeline. ⌘Z brings it back.")));
}

void TimelineLanes::takeOverlayOff(const QUuid &item)
{
    if (!m_doc)
        return;
    const auto where = locateOverlay(m_doc->project(), item);
    if (!where)
        return;
    const QString name = overlayChipLook(m_doc->project().overlayLanes[where->first].items[where->second], int(where->first)).name;
    if (m_doc->removeOverlay(item))
        m_app.toast(QStringLiteral("Took “") + name + KeyNames::inText(QStringLiteral("” off the overlay lane. ⌘Z brings it back.")));
}

void TimelineLanes::removeLaneClips(const QUuid &lane)
{
    if (!m_doc)
        return;
    QList<QUuid> items;
    for (const OverlayLane &l : m_doc->project().overlayLanes)
        if (l.id == lane)
            for (const OverlayItem &item : l.items)
                items << item.id;
    // One mutation each, so every clip comes back with its own undo.
    for (const QUuid &item : items)
        m_doc->removeOverlay(item);
}

void TimelineLanes::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_doc)
        return;
    if (const int laneIndex = overlayLaneLabelAt(event->pos()); laneIndex >= 0) {
        const QUuid lane = m_doc->project().overlayLanes[laneIndex].id;
        QMenu menu(this);
        menu.addAction(QStringLiteral("Rename lane"), this, [this, lane] { beginRename(RenameTarget::lane, lane); });
        menu.addAction(QStringLiteral("Remove clips from this lane"), this, [this, lane] { removeLaneClips(lane); });
        menu.exec(event->globalPos());
        return;
    }
    const Hit hit = hitAt(event->pos());
    if (hit.kind == HitKind::overlayChip) {
        const Project &project = m_doc->project();
        const auto where = locateOverlay(project, hit.id);
        if (!where)
            return;
        const QUuid item = hit.id;
        const double start = span(project.overlayLanes[where->first].items[where->second], combinedDuration(project)).start;
        QMenu menu(this);
        menu.addAction(QStringLiteral("Remove from timeline"), this, [this, item] {
            if (m_doc)
                m_doc->removeOverlay(item);
        });
        if (project.overlayLanes[where->first].items.size() > 1 || project.overlayLanes.size() > 1)
            menu.addAction(QStringLiteral("Move to a new lane"), this, [this, item, start] {
                if (m_doc)
                    m_doc->moveOverlayToNewLane(item, start);
            });
        menu.exec(event->globalPos());
        return;
    }
    if (hit.kind != HitKind::recordingChip)
        return;
    const QUuid id = hit.id;
    const int index = hit.index;
    const int count = int(m_doc->project().clips.size());
    double start = 0;
    for (const Span &span : recordingSpans())
        if (span.span.id == id)
            start = span.span.start;
    QMenu menu(this);
    menu.addAction(QStringLiteral("Rename"), this, [this, id] { beginRename(RenameTarget::recording, id); });
    if (count >= 2) {
        QAction *left = menu.addAction(QStringLiteral("Move Left"), this, [this, index] {
            if (m_doc)
                m_doc->moveRecording(index, index - 1);
        });
        left->setEnabled(index > 0);
        QAction *right = menu.addAction(QStringLiteral("Move Right"), this, [this, index] {
            if (m_doc)
                m_doc->moveRecording(index, index + 1);
        });
        right->setEnabled(index < count - 1);
        menu.addAction(QStringLiteral("Put on an overlay lane"), this, [this, id, start] {
            if (m_doc)
                m_doc->moveRecordingToOverlay(id, std::nullopt, start);
        });
        menu.addAction(QStringLiteral("Remove from project"), this, [this, id] { removeRecordingFromTimeline(id); });
    }
    menu.exec(event->globalPos());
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
    painter.setClipRect(QRectF(0, 0, TimeScale::labelWidth, height()));
    painter.translate(0, -m_scrollY);
    paintLabels(painter, exposed.translated(0, m_scrollY));
    painter.restore();

    painter.save();
    painter.setClipRect(QRectF(TimeScale::labelWidth, 0, width() - TimeScale::labelWidth, height()).intersected(exposed));
    painter.translate(TimeScale::labelWidth - m_scrollX, -m_scrollY);
    paintLanes(painter, exposed.translated(m_scrollX - TimeScale::labelWidth, m_scrollY));
    painter.restore();

    painter.save();
    painter.translate(0, -m_scrollY);
    paintCaptions(painter);
    painter.restore();
}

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
        painter.drawText(QPointF(hint->x(), hint->y() + fm.ascent()), fm.elidedText(emptyHintText(), Qt::ElideRight, hint->width() + 0.5));
    }
    // The cut preview of the cut tool.
    if (m_toolDrag && m_tool == TimelineTool::cut) {
        const auto [a, b] = *m_toolDrag;
        const double H = m.y(Lane::audio) + 40;
        const QRectF r(std::min(a, b), 6 + 22, std::max(std::fabs(b - a), 2.0), H - 22);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(229, 72, 77, int(0.18 * 255)));
        painter.drawRoundedRect(r, 6, 6);
        painter.setPen(QPen(QColor(229, 72, 77), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), 5.25, 5.25);
    }
    paintPlayhead(painter);
}

} // namespace corvelle
