// TimelineLanes: what a point hits, the gestures (presses, the four kinds of drag, clicks, the wheel) and
// the tooltips.

#include "app/timeline/timeline_lanes.h"

#include "app/document/player_controller.h"
#include "app/document/project_document.h"
#include "app/state/app_state.h"
#include "app/state/produce_ui.h"
#include "app/timeline/timeline_icons.h"
#include "app/timeline/timeline_lanes_paint.h"
#include "app/ui/key_names.h"
#include "core/model/json_record.h"
#include "core/model/project.h"
#include "core/render/render_scene.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace corvelle {

using Lane = LaneMetrics::Lane;
using LanePaint::emptyHintText;

// ---- Hit testing ----

TimelineLanes::Hit TimelineLanes::hitAt(QPointF widgetPoint) const
{
    // Tests run from the topmost target down and the first match wins, so their order decides
    // which of two overlapping targets is hit. Lists are walked from the back, so of two
    // overlapping chips the later entry wins. The value field depends on the kind: the chip's
    // width for zooms, layouts, speeds and callouts, the split's time for a marker, and 1 or 0 for
    // whether the remove button of a recording or overlay chip was hit.
    Hit none;
    if (!m_doc || widgetPoint.x() < 0 || widgetPoint.y() < 0 || widgetPoint.x() > width() || widgetPoint.y() > height())
        return none;
    const LaneMetrics m = metrics();
    const Project &project = m_doc->project();
    const QPointF c = toContent(widgetPoint);

    // The label column: the add buttons of the zoom, layout and speed rows.
    if (widgetPoint.x() < TimeScale::labelWidth) {
        // A button is an 18 by 18 square that ends 10 px before the column's right edge and is
        // centred in its track's height. It is tested with the widget's x but the content's y, so
        // it follows vertical scrolling and ignores horizontal scrolling.
        const double right = TimeScale::labelWidth - 10;
        const std::pair<Lane, HitKind> adds[] = {
            {Lane::zoom, HitKind::addZoom}, {Lane::layout, HitKind::addLayout}, {Lane::speed, HitKind::addSpeed}};
        for (const auto &[lane, kind] : adds) {
            const double top = m.y(lane) + 6;
            const QRectF button(right - 18, top + (LaneMetrics::trackHeight(lane) - 18) / 2, 18, 18);
            if (button.contains(QPointF(widgetPoint.x(), c.y())))
                return Hit {kind, button};
        }
        // The label column ends the search here, so a chip scrolled under the labels cannot be hit
        // through them.
        return none;
    }

    const double W = laneWidth();
    // The lanes' hit area reaches 40 px below the top of the audio lane, and a point lower than
    // that hits nothing.
    const double H = m.y(Lane::audio) + 40;
    const double rulerTop = LaneMetrics::stackTopPadding;
    if (c.y() >= rulerTop && c.y() < rulerTop + 22)
        return Hit {HitKind::ruler, QRectF(0, rulerTop, std::max(W, m_scale.contentWidth), 22)};
    if (c.y() < rulerTop + 22 || c.y() > rulerTop + H)
        return none;
    // With the split or cut tool one layer covers the whole area below the ruler. Returning it
    // before the chip tests keeps chips, handles and markers from taking the press away from the
    // tool.
    if (m_tool == TimelineTool::split || m_tool == TimelineTool::cut)
        return Hit {HitKind::toolLayer, QRectF(0, rulerTop + 22, std::max(W, 1.0), H - 22)};

    // The bottom edge is exclusive, so a point on the border of two touching rows belongs to the
    // lower one.
    const auto inRow = [&](Lane lane) {
        const double top = laneTop(lane);
        return c.y() >= top && c.y() < top + LaneMetrics::trackHeight(lane);
    };
    // The rectangle is 2 px narrower than the span, which leaves a gap between neighbours, and it
    // is at least 2 px wide. A span 50 px wide gives a 48 px target, while the Hit's value still
    // carries the full 50.
    const auto chipRect = [&](double x0, double w, Lane lane) {
        const double top = laneTop(lane);
        return QRectF(x0, top + 3, std::max(w - 2, 2.0), LaneMetrics::trackHeight(lane) - 6);
    };
    const auto sceneNow = scene();

    // Main lane, topmost first: trim handles, cut chips, split markers, the add button, chip labels, canvas.
    const double mainTop = laneTop(Lane::main);
    {
        // A handle of 10 by 38 px grows by 4 px on each side to an 18 by 46 target. The end handle
        // is tested first, so it wins where a very short lane makes the two overlap.
        const QRectF startHandle = QRectF(-5, mainTop + 4, 10, 38).adjusted(-4, -4, 4, 4);
        const QRectF endHandle = QRectF(W - 5, mainTop + 4, 10, 38).adjusted(-4, -4, 4, 4);
        if (endHandle.contains(c))
            return Hit {HitKind::trimEnd, endHandle};
        if (startHandle.contains(c))
            return Hit {HitKind::trimStart, startHandle};
    }
    if (inRow(Lane::main)) {
        // A cut is hit on a 16 px square centred on the place where it starts, whatever the length
        // of the cut.
        for (qsizetype i = project.edits.cuts.size() - 1; i >= 0; --i) {
            const QRectF r(xOfSource(project.edits.cuts[i].start) - 8, mainTop + 15, 16, 16);
            if (r.contains(c))
                return Hit {HitKind::cutChip, r, int(i)};
        }
        // A marker takes the full 46 px of the row, 8 px to either side of the split. The time
        // goes along as the value because clicked() removes a split by its time, not by its index.
        for (qsizetype i = project.edits.splits.size() - 1; i >= 0; --i) {
            const double t = project.edits.splits[i];
            const QRectF r(xOfSource(t) - 8, mainTop, 16, 46);
            if (r.contains(c))
                return Hit {HitKind::splitMarker, r, int(i), {}, t};
        }
        const QRectF add = addRecordingRect();
        if (add.contains(c))
            return Hit {HitKind::addRecording, add};
        // Just the label capsule grabs the recording. The rest of its span falls through to the
        // main lane, where a drag selects a range and a click seeks.
        for (const Span &span : recordingSpans()) {
            const std::optional<ChipLabel> label = chipLabel(span);
            if (label && label->capsule.contains(c))
                return Hit {HitKind::recordingChip, label->capsule, int(span.span.index), span.span.id,
                    label->remove.contains(c) ? 1.0 : 0.0};
        }
        if (c.x() >= 0 && c.x() <= W)
            return Hit {HitKind::mainLane, QRectF(0, mainTop, W, 46)};
    }
    // Overlay rows are 34 px high and start 6 px below the lane's y, the same figures as in
    // overlayLaneLabelAt(). The index in the Hit is the lane, and the item is known by its id.
    for (qsizetype li = project.overlayLanes.size() - 1; li >= 0; --li) {
        const double rowTop = m.overlayLaneY(int(li)) + 6;
        if (c.y() < rowTop || c.y() >= rowTop + 34)
            continue;
        const QList<OverlayItem> &items = project.overlayLanes[li].items;
        for (qsizetype k = items.size() - 1; k >= 0; --k) {
            const OverlayChipLook look = overlayChipLook(items[k], int(li));
            if (look.chip.contains(c))
                return Hit {HitKind::overlayChip, look.chip, int(li), items[k].id, look.remove.contains(c) ? 1.0 : 0.0};
        }
        // The point was in this row but on no chip, so the other rows need no look. The search
        // goes on below and can still end as background.
        break;
    }
    if (inRow(Lane::zoom)) {
        // Zooms whose two ends land within 1 px of each other are skipped. The value is the full
        // width, which mousePressEvent() needs to tell an edge from the middle.
        for (qsizetype i = project.edits.zooms.size() - 1; i >= 0; --i) {
            const ZoomSegment &z = project.edits.zooms[i];
            const double x0 = xOfSource(z.start);
            const double w = xOfSource(z.end) - x0;
            if (w > 1 && chipRect(x0, w, Lane::zoom).contains(c))
                return Hit {HitKind::zoomChip, chipRect(x0, w, Lane::zoom), int(i), z.id, w};
        }
    }
    if (inRow(Lane::layout)) {
        // A layout segment has its own start but runs until the next one starts, or to the end of
        // the lane, so the neighbours must be in time order. Starts of 4 and 1 are sorted to 1 and
        // 4: the first chip spans 1 to 4, the second 4 to the lane's end. The index in the Hit
        // counts in this sorted copy, not in the project's list, so look a layout up by its id.
        QList<LayoutSegment> sorted = project.edits.layouts;
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.start < b.start; });
        for (qsizetype i = sorted.size() - 1; i >= 0; --i) {
            const double x0 = xOfSource(sorted[i].start);
            const double x1 = i + 1 < sorted.size() ? xOfSource(sorted[i + 1].start) : W;
            if (x1 - x0 > 1 && chipRect(x0, x1 - x0, Lane::layout).contains(c))
                return Hit {HitKind::layoutChip, chipRect(x0, x1 - x0, Lane::layout), int(i), sorted[i].id, x1 - x0};
        }
        // The stretch before the first layout change shows the default layout. Without any change
        // that is the whole lane.
        const double g = sorted.isEmpty() ? W : xOfSource(sorted.front().start);
        if (g > 2 && chipRect(0, g, Lane::layout).contains(c))
            return Hit {HitKind::defaultLayout, chipRect(0, g, Lane::layout)};
    }
    if (inRow(Lane::speed)) {
        for (qsizetype i = project.edits.speeds.size() - 1; i >= 0; --i) {
            const SpeedSegment &sp = project.edits.speeds[i];
            const double x0 = xOfSource(sp.start);
            const double w = xOfSource(sp.end) - x0;
            if (w > 1 && chipRect(x0, w, Lane::speed).contains(c))
                return Hit {HitKind::speedChip, chipRect(x0, w, Lane::speed), int(i), sp.id, w};
        }
        // Automatic speeds come from the scene, not the project, and are tried after the project's
        // own, which win where both overlap. The Hit gets no id for them, so the index is what
        // identifies one. Their ends are put in order before use, since start may lie after end.
        if (sceneNow)
            for (qsizetype i = sceneNow->autoSpeeds.size() - 1; i >= 0; --i) {
                const SpeedSegment &sp = sceneNow->autoSpeeds[i];
                const double x0 = xOfSource(std::min(sp.start, sp.end));
                const double w = xOfSource(std::max(sp.start, sp.end)) - x0;
                if (w > 1 && chipRect(x0, w, Lane::speed).contains(c))
                    return Hit {HitKind::autoSpeedChip, chipRect(x0, w, Lane::speed), int(i), {}, w};
            }
    }
    if (m.hasOverlays && inRow(Lane::overlays)) {
        for (qsizetype i = project.edits.callouts.size() - 1; i >= 0; --i) {
            const Callout &co = project.edits.callouts[i];
            const double x0 = xOfSource(co.start);
            const double w = xOfSource(co.end) - x0;
            if (w > 1 && chipRect(x0, w, Lane::overlays).contains(c))
                return Hit {HitKind::calloutChip, chipRect(x0, w, Lane::overlays), int(i), co.id, w};
        }
    }
    if (inRow(Lane::audio) && c.x() >= 0 && c.x() <= W)
        return Hit {HitKind::audioLane, QRectF(0, laneTop(Lane::audio), W, 34)};
    // What is left between the lane's ends, such as the empty parts of the rows, counts as
    // background. A click there clears the selection.
    if (c.x() >= 0 && c.x() <= std::max(W, 1.0))
        return Hit {HitKind::background, QRectF(0, rulerTop + 22, std::max(W, 1.0), H - 22)};
    return none;
}

// Gives the index of the overlay lane whose label is under the point, or -1. It is separate from
// hitAt(), which knows no target in the label column but the add buttons.
int TimelineLanes::overlayLaneLabelAt(QPointF widgetPoint) const
{
    if (!m_doc || widgetPoint.x() >= TimeScale::labelWidth)
        return -1;
    const double y = toContent(widgetPoint).y();
    const LaneMetrics m = metrics();
    const QList<OverlayLane> &lanes = m_doc->project().overlayLanes;
    for (qsizetype i = 0; i < lanes.size(); ++i) {
        const double top = m.overlayLaneY(int(i)) + 6;
        if (y >= top && y < top + 34)
            return int(i);
    }
    return -1;
}

// ---- Gestures ----

void TimelineLanes::mousePressEvent(QMouseEvent *event)
{
    // A press records what was hit and where; most of the work waits for dragMoved() and
    // dragEnded(). Other buttons, or a press without a document, go to the base class.
    if (event->button() != Qt::LeftButton || !m_doc) {
        QWidget::mousePressEvent(event);
        return;
    }
    const Hit hit = hitAt(event->position());
    // A press on nothing leaves no gesture behind, so the release that follows has nothing to
    // finish.
    if (hit.kind == HitKind::none)
        return;
    Drag drag;
    drag.hit = hit;
    drag.pressWidget = event->position();
    drag.pressContent = toContent(event->position());
    drag.lastWidget = event->position();
    // The edge is settled once, at the press, from the offset into the chip and its full width. It
    // then holds for the whole drag, even when the pointer moves past the chip's other end.
    if (hit.kind == HitKind::zoomChip || hit.kind == HitKind::calloutChip)
        drag.edge = LaneRules::edgeAt(drag.pressContent.x() - hit.rect.x(), hit.value);
    m_drag = drag;
    // Gestures without a minimum distance act on the press.
    if (hit.kind == HitKind::ruler)
        pauseAndSeek(std::max(drag.pressContent.x(), 0.0) / m_scale.pps);
    // The tool's span starts with no width at the press point and is kept within the lane.
    // dragMoved() widens it and dragEnded() clears it.
    if (hit.kind == HitKind::toolLayer) {
        const double W = laneWidth();
        const double x = std::clamp(drag.pressContent.x(), 0.0, W);
        m_toolDrag = std::pair(x, x);
        update();
    }
}

void TimelineLanes::mouseMoveEvent(QMouseEvent *event)
{
    // Without a gesture a move just picks the cursor. During a drag this is skipped, so the cursor
    // stays the same when the pointer leaves the handle.
    if (!m_drag) {
        const Hit hit = hitAt(event->position());
        if (hit.kind == HitKind::toolLayer)
            setCursor(toolCursor(m_tool));
        else if (hit.kind == HitKind::trimStart || hit.kind == HitKind::trimEnd)
            setCursor(Qt::SizeHorCursor);
        else
            setCursor(Qt::ArrowCursor);
        return;
    }
    dragMoved(event->position(), toContent(event->position()));
}

void TimelineLanes::mouseReleaseEvent(QMouseEvent *event)
{
    // dragMoved() and dragEnded() read m_drag without checking it, so the callers must. Releasing
    // another button does not end the drag.
    if (!m_drag || event->button() != Qt::LeftButton)
        return;
    dragEnded(event->position(), toContent(event->position()));
}

// Qt sends this event in place of the second press. The rename cases return without setting
// m_drag, so the release that follows does nothing. Otherwise it is handled as a press, or the
// second of two quick clicks would be lost.
void TimelineLanes::mouseDoubleClickEvent(QMouseEvent *event)
{
    const Hit hit = hitAt(event->position());
    if (hit.kind == HitKind::recordingChip && hit.value == 0) {
        beginRename(RenameTarget::recording, hit.id);
        return;
    }
    // An overlay lane's name in the label column.
    if (const int lane = overlayLaneLabelAt(event->position()); lane >= 0) {
        beginRename(RenameTarget::lane, m_doc->project().overlayLanes[lane].id);
        return;
    }
    mousePressEvent(event);
}

void TimelineLanes::leaveEvent(QEvent *event)
{
    setCursor(Qt::ArrowCursor);
    QWidget::leaveEvent(event);
}

void TimelineLanes::wheelEvent(QWheelEvent *event)
{
    // Pixel deltas are used as they come when the device gives them. Otherwise the angle is
    // halved: a usual wheel notch of 120 scrolls 60 px.
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 2 : event->pixelDelta();
    // With Shift, vertical wheel movement is added to the horizontal, so a plain wheel can move
    // along the time axis while the vertical position stays.
    if (event->modifiers() & Qt::ShiftModifier)
        scrollTo(m_scrollX - delta.y() - delta.x(), m_scrollY);
    else
        scrollTo(m_scrollX - delta.x(), m_scrollY - delta.y());
    event->accept();
}

// Runs on each move of a gesture. Offsets are measured from the press, not from the last move, and
// edits are worked out from a copy of the segment taken when the drag began, so rounding and
// clamping do not add up over many moves.
void TimelineLanes::dragMoved(QPointF widget, QPointF content)
{
    Drag &drag = *m_drag;
    drag.lastWidget = widget;
    ProjectDocument *d = doc();
    if (!d)
        return;
    // The offset is in widget coordinates, while positions within the lanes come from content.
    // Once a drag has started its distance is no longer checked, so the chip can be brought back
    // to where it was.
    const double dx = widget.x() - drag.pressWidget.x();
    const double distance = QLineF(widget, drag.pressWidget).length();
    const double pps = m_scale.pps;
    const double total = combinedDuration(d->project());
    switch (drag.hit.kind) {
    case HitKind::ruler: pauseAndSeek(std::max(content.x(), 0.0) / pps); return;
    case HitKind::toolLayer: {
        const double W = laneWidth();
        m_toolDrag = std::pair(std::clamp(drag.pressContent.x(), 0.0, W), std::clamp(content.x(), 0.0, W));
        update();
        return;
    }
    case HitKind::mainLane: {
        // Dragging along the main lane selects a range, in either direction. dragEnded() uses the
        // same 3 px limit to tell this from a click.
        if (std::fabs(dx) >= 3) {
            const double t0 = sourceAtX(drag.pressContent.x());
            const double t1 = sourceAtX(content.x());
            d->setSelection(TimelineSelection::range(TimeRange(std::min(t0, t1), std::max(t0, t1))));
        }
        return;
    }
    case HitKind::recordingChip:
    case HitKind::overlayChip: {
        // A press on the remove button cannot become a drag, so its release still removes the chip
        // even if the pointer slipped.
        if (drag.hit.value == 1)
            return; // the remove button
        if (!drag.started && distance < (drag.hit.kind == HitKind::recordingChip ? 4 : 3))
            return;
        // Chips of these two kinds change nothing in the project while they move. The drop is
        // worked out in dragEnded().
        drag.started = true;
        update();
        return;
    }
    case HitKind::trimStart:
    case HitKind::trimEnd: {
        if (!drag.started && distance < 10)
            return;
        drag.started = true;
        // The trim is remembered once, when the drag passes 10 px. A project without a trim end
        // counts as trimmed at its full duration.
        if (!drag.trimOrig)
            drag.trimOrig = std::pair(d->project().edits.trimStart, d->project().edits.trimEnd.value_or(total));
        d->dragTrim(drag.hit.kind == HitKind::trimStart, drag.trimOrig->first, drag.trimOrig->second, dx / pps, total);
        return;
    }
    case HitKind::zoomChip: {
        if (!drag.started && distance < 2)
            return;
        drag.started = true;
        // The zoom is found by id and copied on the first move past the limit. If it is no longer
        // in the project the move does nothing.
        if (!drag.zoomOrig) {
            for (const ZoomSegment &z : d->project().edits.zooms)
                if (z.id == drag.hit.id)
                    drag.zoomOrig = z;
            if (!drag.zoomOrig)
                return;
        }
        const ZoomSegment base = *drag.zoomOrig;
        d->setSelection(TimelineSelection::zoom(base.id));
        // Lane pixels measure output time but a zoom is stored in source time, so the offset is
        // scaled by the speed at the zoom's original start. With pps 50 and speed 2, a 100 px drag
        // is 2 s of output and 4 s of source. Without a scene the speed counts as 1.
        double speed = 1;
        if (const auto s = scene()) {
            if (const auto piece = s->timeline.piece(s->timeline.outputTimeClamped(base.start)))
                speed = piece->speed;
        }
        const double delta = dx / pps * speed;
        const LaneRules::Edge edge = drag.edge;
        d->mutate(QStringLiteral("zoom-drag-") + JsonValues::encodeUuid(base.id), [base, edge, delta](Project &p) {
            const double total = combinedDuration(p);
            for (ZoomSegment &z : p.edits.zooms)
                if (z.id == base.id) {
                    ZoomSegment moved = LaneRules::zoomDragged(base, edge, delta, total);
                    // Fields other than the times come from the project as it is now.
                    ZoomSegment now = z;
                    now.start = moved.start;
                    now.end = moved.end;
                    // Moving an automatic zoom by hand turns it into a manual one.
                    now.isAuto = false;
                    z = now;
                    return;
                }
        });
        return;
    }
    case HitKind::layoutChip: {
        if (!drag.started && distance < 2)
            return;
        drag.started = true;
        if (!drag.layoutOrig) {
            for (const LayoutSegment &l : d->project().edits.layouts)
                if (l.id == drag.hit.id)
                    drag.layoutOrig = l;
            if (!drag.layoutOrig)
                return;
        }
        const LayoutSegment base = *drag.layoutOrig;
        d->setSelection(TimelineSelection::layout(base.id));
        const double delta = dx / pps;
        d->mutate(QStringLiteral("layout-drag-") + JsonValues::encodeUuid(base.id), [base, delta](Project &p) {
            const double total = combinedDuration(p);
            for (LayoutSegment &l : p.edits.layouts)
                if (l.id == base.id) {
                    // Moving the start is enough: hitAt() takes a layout's end from the start of
                    // the next one, so the previous chip grows or shrinks with it.
                    l.start = LaneRules::layoutDraggedStart(base.start, delta, total);
                    return;
                }
        });
        return;
    }
    case HitKind::calloutChip: {
        if (!drag.started && distance < 2)
            return;
        drag.started = true;
        if (!drag.calloutOrig) {
            for (const Callout &co : d->project().edits.callouts)
                if (co.id == drag.hit.id)
                    drag.calloutOrig = co;
            if (!drag.calloutOrig)
                return;
        }
        const Callout base = *drag.calloutOrig;
        d->setSelection(TimelineSelection::callout(base.id));
        const double delta = dx / pps;
        const LaneRules::Edge edge = drag.edge;
        // The times alone are written back, so the callout's other fields keep their current
        // values.
        d->updateCallout(QStringLiteral("callout-drag-") + JsonValues::encodeUuid(base.id), base.id,
            [base, edge, delta, total](Callout &c) {
                const Callout moved = LaneRules::calloutDragged(base, edge, delta, total);
                c.start = moved.start;
                c.end = moved.end;
            });
        return;
    }
    // The remaining kinds, such as cut chips, split markers and speed chips, cannot be dragged.
    // They wait for the release.
    default: return;
    }
}

void TimelineLanes::dragEnded(QPointF widget, QPointF content)
{
    // The gesture is copied and cleared first, so it is over even when there is no document and
    // the code below can return from anywhere.
    const Drag drag = *m_drag;
    m_drag.reset();
    ProjectDocument *d = doc();
    if (!d)
        return;
    const double dx = widget.x() - drag.pressWidget.x();
    const double pps = m_scale.pps;
    switch (drag.hit.kind) {
    case HitKind::toolLayer: {
        const double W = laneWidth();
        const double c = std::clamp(drag.pressContent.x(), 0.0, W);
        const double e = std::clamp(content.x(), 0.0, W);
        const double tLo = sourceAtX(std::min(c, e));
        const double tHi = sourceAtX(std::max(c, e));
        m_toolDrag.reset();
        update();
        if (m_tool == TimelineTool::split) {
            // The split goes to the later of the press and release points, and must lie more than
            // 0.1 from both ends. With a duration of 10, that means between 0.1 and 9.9.
            if (tHi > 0.1 && tHi < combinedDuration(d->project()) - 0.1)
                d->addSplit(tHi);
        } else if (m_tool == TimelineTool::cut) {
            // Less than 4 px between press and release is a click, which moves the playhead
            // instead of cutting. A longer drag cuts if it covers more than 0.05 of source time.
            if (std::fabs(e - c) < 4) {
                pauseAndSeek(e / pps);
            } else {
                const double lo = std::min(tLo, tHi);
                const double hi = std::max(tLo, tHi);
                if (hi - lo > 0.05) {
                    d->addCut(lo, hi);
                    d->setSelection(std::nullopt);
                }
                m_app.ui().showCutToast(tHi - tLo, tLo);
            }
        }
        return;
    }
    case HitKind::mainLane: {
        // The range was already selected by dragMoved(), and going on would replace it with the
        // click's selection.
        if (std::fabs(dx) >= 3)
            return;
        const double t = sourceAtX(content.x());
        const QList<TimeRange> pieces = LaneRules::splitPieces(d->project().edits.splits, combinedDuration(d->project()));
        // A click selects the screen, or the piece under it once splits make at least two. Starts
        // are inclusive and ends exclusive: with pieces 0 to 4 and 4 to 10, a click at 4 takes the
        // second, and one at 10 matches neither and keeps the screen.
        std::optional<TimelineSelection> selection = TimelineSelection::screen();
        if (pieces.size() >= 2)
            for (const TimeRange &piece : pieces)
                if (piece.start <= t && t < piece.end)
                    selection = TimelineSelection::range(piece);
        d->setSelection(selection);
        pauseAndSeek(std::max(content.x(), 0.0) / pps);
        return;
    }
    case HitKind::recordingChip:
        if (drag.started) {
            update();
            endMainChipDrag(drag.hit.id, dx, widget.y() - drag.pressWidget.y());
            return;
        }
        clicked(drag.hit, content);
        return;
    case HitKind::overlayChip:
        if (drag.started) {
            update();
            endOverlayChipDrag(drag.hit.id, drag.hit.index, dx, widget.y() - drag.pressWidget.y());
            return;
        }
        // Reached when no drag started: the remove button takes the clip off, and a click
        // elsewhere on the chip seeks to the chip's left edge rather than to the pointer.
        if (drag.hit.value == 1) {
            takeOverlayOff(drag.hit.id);
            return;
        }
        pauseAndSeek(drag.hit.rect.x() / pps);
        return;
    case HitKind::zoomChip:
    case HitKind::layoutChip:
    case HitKind::calloutChip:
    case HitKind::trimStart:
    case HitKind::trimEnd:
        // These drags were applied move by move in dragMoved(), so the release has nothing to add.
        // If the drag stayed below its limit, the gesture was a click.
        if (drag.started)
            return;
        clicked(drag.hit, content);
        return;
    case HitKind::ruler: return;
    default:
        // Kinds without a drag act on release, and moving 4 px or more away cancels the click.
        if (QLineF(widget, drag.pressWidget).length() < 4)
            clicked(drag.hit, content);
        return;
    }
}

// Acts on what was hit at the press. The project may have changed by the release, so segments are
// looked up again by id and indexes are checked against the current lists.
void TimelineLanes::clicked(const Hit &hit, QPointF content)
{
    ProjectDocument *d = doc();
    if (!d)
        return;
    const Project &project = d->project();
    switch (hit.kind) {
    case HitKind::background:
        // With a callout tool active, a click on the background keeps the selection.
        if (d->selection() && !isCalloutTool(m_tool))
            d->setSelection(std::nullopt);
        return;
    case HitKind::zoomChip:
        for (const ZoomSegment &z : project.edits.zooms)
            if (z.id == hit.id) {
                // Copied out first, because z refers into the project's list and the seek comes
                // after a call that changes the document's state.
                const double start = z.start;
                d->setSelection(TimelineSelection::zoom(hit.id));
                seekToChip(start);
                return;
            }
        return;
    case HitKind::layoutChip: d->setSelection(TimelineSelection::layout(hit.id)); return;
    case HitKind::defaultLayout: d->setSelection(TimelineSelection::defaultLayout()); return;
    case HitKind::speedChip: d->setSelection(TimelineSelection::speed(hit.id)); return;
    case HitKind::autoSpeedChip:
        // An automatic speed has no id to select by, so the selection holds its time range, with
        // the ends in order.
        if (const auto s = scene(); s && hit.index < s->autoSpeeds.size()) {
            const SpeedSegment &sp = s->autoSpeeds[hit.index];
            d->setSelection(TimelineSelection::autoSpeed(TimeRange(std::min(sp.start, sp.end), std::max(sp.start, sp.end))));
        }
        return;
    case HitKind::calloutChip:
        for (const Callout &co : project.edits.callouts)
            if (co.id == hit.id) {
                const double start = co.start;
                d->setSelection(TimelineSelection::callout(hit.id));
                seekToChip(start);
                return;
            }
        return;
    case HitKind::splitMarker: d->removeSplit(hit.value); return;
    case HitKind::recordingChip:
        if (hit.value == 1)
            removeRecordingFromTimeline(hit.id);
        return;
    case HitKind::addRecording: m_app.ui().setAddRecordingOpen(!m_app.ui().addRecordingOpen()); return;
    case HitKind::cutChip:
        if (hit.index < project.edits.cuts.size())
            d->setSelection(TimelineSelection::cut(project.edits.cuts[hit.index]));
        return;
    case HitKind::audioLane:
        m_audioAnchorX = content.x();
        d->setSelection(TimelineSelection::audio());
        pauseAndSeek(std::max(content.x(), 0.0) / m_scale.pps);
        return;
    // The add buttons place the new segment at the player's current source time, since the pointer
    // is in the label column and marks no time.
    case HitKind::addZoom: d->addZoom(m_app.player().currentSourceTime()); return;
    case HitKind::addLayout: d->addLayoutChange(m_app.player().currentSourceTime()); return;
    case HitKind::addSpeed: d->addSpeedChange(m_app.player().currentSourceTime(), 2, 3); return;
    default: return;
    }
}

// ---- Tooltips ----

QString TimelineLanes::tooltipFor(const Hit &hit) const
{
    switch (hit.kind) {
    case HitKind::trimStart: return QStringLiteral("Trim start");
    case HitKind::addRecording: return QStringLiteral("Add another recording after the last one");
    case HitKind::trimEnd: return QStringLiteral("Trim end");
    case HitKind::splitMarker: return QStringLiteral("Split point. Click to join the pieces again");
    case HitKind::cutChip:
        // The index is checked again because the hit may be older than the list. The length is
        // shown with one decimal: a cut from 2 to 5.5 reads 3.5.
        if (m_doc && hit.index < m_doc->project().edits.cuts.size()) {
            const TimeRange r = m_doc->project().edits.cuts[hit.index];
            return QStringLiteral("Cut ") + QString::asprintf("%.1f", r.end - r.start)
                + KeyNames::inText(QStringLiteral("s — click to open, ⌫ restores"));
        }
        return {};
    case HitKind::autoSpeedChip: return QStringLiteral("Typing sped up automatically. Click for settings");
    case HitKind::recordingChip:
        return hit.value == 1 ? QStringLiteral("Take this recording off the timeline. Undo brings it back")
                              : QStringLiteral("Double-click to rename. Drag to reorder, or drag down onto an overlay lane");
    case HitKind::overlayChip:
        return hit.value == 1 ? QStringLiteral("Take this clip off the overlay lane. Undo brings it back")
                              : QStringLiteral("Drag left or right to move it in time. It plays over the screen while it is on");
    case HitKind::addZoom: return QStringLiteral("Add zoom Z · at the playhead");
    case HitKind::addLayout: return QStringLiteral("Add layout change L · at the playhead");
    case HitKind::addSpeed: return QStringLiteral("Add speed change · at the playhead");
    default: return {};
    }
}

bool TimelineLanes::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        // Lane labels are asked first, since hitAt() finds nothing on them. The empty-lanes hint
        // is a last resort, used when neither gave a text.
        QString tip = overlayLaneLabelAt(help->pos()) >= 0 ? QStringLiteral("Double-click to rename")
                                                           : tooltipFor(hitAt(help->pos()));
        // The empty-lanes hint, elided, is read whole here.
        if (const std::optional<QRectF> hint = emptyHintRect(); tip.isEmpty() && hint && hint->contains(toContent(help->pos())))
            tip = emptyHintText();
        // Hiding the tooltip explicitly removes one left over from the previous target when the
        // pointer rests on a spot without a text.
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(event);
}

} // namespace corvelle
