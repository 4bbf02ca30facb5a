// TimelineLanes: where a dragged chip lands and the drop, the in-place renames, taking recordings and
// overlay clips off, and the context menus that offer these.

#include "app/timeline/timeline_lanes.h"

#include "app/document/project_document.h"
#include "app/state/app_state.h"
#include "app/state/produce_ui.h"
#include "app/ui/key_names.h"
#include "core/model/overlay_lanes.h"
#include "core/model/project.h"
#include "core/model/recording_timeline.h"
#include "core/render/render_scene.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace corvelle {

using Lane = LaneMetrics::Lane;

// ---- Drops ----

TimelineLanes::Drop TimelineLanes::laneDropTarget(double y) const
{
    // Lane i covers 34 from R(i), and the lanes are 40 apart. With two lanes, measured from the
    // top of the main lane, R is 52 and 92 and the centres are 69 and 109: a y of 95 is nearer the
    // second, and anything over 128 asks for a new lane. The test for no lanes comes first, so
    // R(-1) isn't evaluated.
    const LaneMetrics m = metrics();
    const int n = m.overlayLaneCount;
    const auto R = [&](int i) { return m.y(Lane::main) + 52 + 40.0 * i; };
    if (n == 0 || !m_doc || y > R(n - 1) + 34 + 2)
        return Drop {Drop::Kind::newLane};
    // The strict comparison gives a tie to the upper lane. A point above the first lane also lands
    // on the first, as there is no upper limit.
    int best = 0;
    for (int i = 1; i < n; ++i)
        if (std::fabs(R(i) + 17 - y) < std::fabs(R(best) + 17 - y))
            best = i;
    return Drop {Drop::Kind::lane, 0, m_doc->project().overlayLanes[best].id};
}

TimelineLanes::Drop TimelineLanes::mainDropTarget(const QUuid &id, double dx, double dy) const
{
    // Turns a drag distance into a drop target without changing anything, so paintDropMarker can
    // ask on each paint and endMainChipDrag once at the end. An unknown recording gives a default
    // Drop.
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
    // Less than 25 down, and any distance up, counts as moving along the main lane.
    if (dy < 25) {
        // The new place is the number of other recordings whose centre lies left of the moved
        // centre. With three chips 100 wide, dragging the first by 120 moves its centre from 50 to
        // 170: it passes 150 but not 250, so the index is 1. As the dragged one isn't counted,
        // this is also its index after the move.
        const double c = centre(spans[i]) + dx;
        int k = 0;
        for (qsizetype j = 0; j < spans.size(); ++j)
            if (j != i && centre(spans[j]) < c)
                ++k;
        return Drop {Drop::Kind::reorder, k};
    }
    // The only recording can't leave the main lane.
    if (m_doc->project().clips.size() < 2)
        return {};
    // Half of the chip's height of 46 is 23, so the lane is chosen by the chip's centre and not by
    // the pointer: 46 down gives 69, the centre of the first overlay lane.
    return laneDropTarget(metrics().y(Lane::main) + 23 + dy);
}

TimelineLanes::Drop TimelineLanes::overlayDropTarget(int laneIndex, double dy) const
{
    if (!m_doc || laneIndex < 0 || laneIndex >= m_doc->project().overlayLanes.size())
        return {};
    // Just over half of the 40 between lanes, so a mostly sideways drag keeps its lane. At 21 down
    // from the first lane the centre is at 90, which is nearer 109 than 69, and the second lane
    // wins.
    if (std::fabs(dy) < 20.4)
        return Drop {Drop::Kind::lane, 0, m_doc->project().overlayLanes[laneIndex].id};
    return laneDropTarget(metrics().y(Lane::main) + 52 + 40.0 * laneIndex + 17 + dy);
}

void TimelineLanes::endMainChipDrag(const QUuid &id, double dx, double dy)
{
    // Carries out a finished drag of a main-lane chip. The recording's index and start are read
    // from the scene before the document changes, and the messages come after the change.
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
        // The index found among the spans is used as a clip index, which relies on both lists
        // having the same order.
        d->moveRecording(i, target.index);
        // The clips are read again after the move, when the moved recording is at the target index
        // and gives its name to the message; its place is shown counting from 1.
        const QList<Clip> &clips = d->project().clips;
        if (target.index < clips.size())
            m_app.toast(QStringLiteral("Moved “") + displayName(clips[target.index], target.index) + QStringLiteral("” to place ")
                + QString::number(target.index + 1) + KeyNames::inText(QStringLiteral(". ⌘Z undoes it.")));
        return;
    }
    case Drop::Kind::lane:
    case Drop::Kind::newLane: {
        // The chip's new left edge, held at the lane's start, is turned into output time and then
        // into source time. A chip at x = 200 dragged by 100 at 50 per second gives 300 / 50 = 6
        // seconds of output. This uses the timeline as it was while the recording still lay on it.
        const double t = s->timeline.sourceTime(std::max(std::max(dx + xOfSource(start), 0.0) / m_scale.pps, 0.0));
        // No lane means that the document is asked for a new one.
        const std::optional<QUuid> lane = target.kind == Drop::Kind::lane ? std::optional(target.lane) : std::nullopt;
        // The message appears only if the document reports that the move was made.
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
    // The item is looked up again by id, since it may have gone during the drag.
    const auto where = locateOverlay(d->project(), item);
    if (!where)
        return;
    const OverlayItem &it = d->project().overlayLanes[where->first].items[where->second];
    const double start = span(it, combinedDuration(d->project())).start;
    // The same conversion as for a main-lane chip, done before either move because the start is
    // read from the item's present place.
    const double t = s->timeline.sourceTime(std::max(std::max(dx + xOfSource(start), 0.0) / m_scale.pps, 0.0));
    const Drop target = overlayDropTarget(laneIndex, dy);
    if (target.kind == Drop::Kind::newLane) {
        d->moveOverlayToNewLane(item, t);
    } else if (target.kind == Drop::Kind::lane) {
        // A drop on the item's own lane passes no lane, so only the time is given.
        const bool own = target.lane == d->project().overlayLanes[laneIndex].id;
        d->moveOverlay(item, own ? std::nullopt : std::optional(target.lane), t);
    }
}

// ---- Renames ----

void TimelineLanes::beginRename(RenameTarget target, const QUuid &id)
{
    if (!m_doc)
        return;
    // There is one field and one m_rename for both kinds of target, so an open rename is committed
    // before the next begins. The name is looked up after that, because the commit may change it.
    if (m_rename)
        endRename(true);
    QString text;
    if (target == RenameTarget::recording) {
        bool found = false;
        for (const Span &span : recordingSpans())
            if (span.span.id == id) {
                // A recording can be renamed here only while its chip is wide enough for a label;
                // otherwise nothing is opened.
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
    // Has to be set before the field is placed, since placeRenameField returns at once without it.
    m_rename = Rename {target, id};
    m_renameField->setText(text);
    m_renameField->selectAll();
    // Paired with the call in endRename that turns it off, so each way of closing the field must
    // go through that method.
    m_app.setTypingInField(true);
    placeRenameField();
    m_renameField->show();
    // The repaint takes the chip's own label away from under the field.
    update();
    // Focus on the next turn, once the field is placed.
    QTimer::singleShot(0, m_renameField, [this] {
        // The rename may already have ended by the time this runs, and a hidden field must not
        // take the focus.
        if (m_rename)
            m_renameField->setFocus(Qt::OtherFocusReason);
    });
}

void TimelineLanes::placeRenameField()
{
    // Can be called at any time to put the field back over its chip or lane label. It does nothing
    // without an open rename, and closes the rename when there is no place left for the field.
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
                // The field is between 90 and 180 wide: a chip of 70 gets 90 and the field sticks
                // out past it, while a chip of 300 gets 180.
                m_renameField->setGeometry(QRectF(at, QSizeF(std::min(std::max(width - 12, 90.0), 180.0), 22)).toRect());
                return;
            }
    } else {
        const QList<OverlayLane> &lanes = m_doc->project().overlayLanes;
        for (qsizetype i = 0; i < lanes.size(); ++i)
            if (lanes[i].id == m_rename->id) {
                const double top = i * 40 + metrics().y(Lane::main) + 46 + 6 + 6 - m_scrollY;
                // Only the vertical scroll is applied, because the lane's name stands in the label
                // column, which doesn't move sideways.
                m_renameField->setGeometry(QRectF(4, top + 6, TimeScale::labelWidth - 10 - 4, 22).toRect());
                return;
            }
    }
    // The chip narrowed to 60 pt or less, or its recording or lane is gone.
    endRename(true);
}

void TimelineLanes::endRename(bool commit)
{
    // Closes the field and, on commit, writes the name if its recording or lane still exists. A
    // second call finds no rename and returns.
    if (!m_rename)
        return;
    const Rename rename = *m_rename;
    // Has to be cleared before the field is hidden: hiding a focused field sends FocusOut, and
    // eventFilter would then commit the text, even after Escape.
    m_rename.reset();
    const QString text = m_renameField->text().trimmed();
    m_renameField->hide();
    m_app.setTypingInField(false);
    if (commit && m_doc) {
        if (rename.target == RenameTarget::recording) {
            bool present = false;
            for (const Clip &clip : m_doc->project().clips)
                present = present || clip.id == rename.id;
            // An empty text is passed on for a recording, unlike for a lane.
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
    // A request that can't be met yet, because the widget is hidden or the chip has no label,
    // stays pending for a later call. At most one rename begins per call, and a recording's goes
    // first.
    if (!m_doc || !isVisible())
        return;
    ProduceUI &ui = m_app.ui();
    if (const std::optional<QUuid> id = ui.pendingRename())
        for (const Span &span : recordingSpans())
            if (span.span.id == *id && chipLabel(span)) {
                // Cleared before the rename begins, so the same request isn't taken twice.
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
    // Picks up a rename that was requested while the lanes were hidden.
    takePendingRenames();
}

bool TimelineLanes::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_renameField && m_rename) {
        // Escape drops the text and is consumed here, so neither the field nor anything above it
        // acts on the key.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            endRename(false);
            return true;
        }
        // Leaving the field commits the text. The event still goes on, because the field needs it
        // for its own focus handling.
        if (event->type() == QEvent::FocusOut)
            endRename(true);
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Taking items off, context menus ----

void TimelineLanes::removeRecordingFromTimeline(const QUuid &id)
{
    if (!m_doc)
        return;
    // The name is read while the recording still has a chip. One too narrow for a label keeps this
    // general word in the message.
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
    // A copy of the name is taken before the removal, which takes the item out of the list it is
    // read from.
    const QString name = overlayChipLook(m_doc->project().overlayLanes[where->first].items[where->second], int(where->first)).name;
    if (m_doc->removeOverlay(item))
        m_app.toast(QStringLiteral("Took “") + name + KeyNames::inText(QStringLiteral("” off the overlay lane. ⌘Z brings it back.")));
}

void TimelineLanes::removeLaneClips(const QUuid &lane)
{
    if (!m_doc)
        return;
    // The ids are collected first, because each removal changes the list that this loop walks.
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
    // Targets are tried in turn: a lane's label, an overlay chip, a recording chip. Anywhere else
    // no menu opens.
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
        // Read before the menu opens, so that a move to a new lane keeps the clip's time.
        const double start = span(project.overlayLanes[where->first].items[where->second], combinedDuration(project)).start;
        QMenu menu(this);
        menu.addAction(QStringLiteral("Remove from timeline"), this, [this, item] {
            // The menu runs its own event loop, so the document is checked again when an action
            // fires. The actions hold ids and times by value for the same reason.
            if (m_doc)
                m_doc->removeOverlay(item);
        });
        // Not offered for the only clip on the only lane, where a new lane would change nothing.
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
    // A project's only recording can just be renamed: there is nothing to reorder it with, and it
    // has to stay on the main lane.
    if (count >= 2) {
        QAction *left = menu.addAction(QStringLiteral("Move Left"), this, [this, index] {
            if (m_doc)
                m_doc->moveRecording(index, index - 1);
        });
        // These limits keep index - 1 and index + 1 within the list: of three recordings, 0 can't
        // go left and 2 can't go right.
        left->setEnabled(index > 0);
        QAction *right = menu.addAction(QStringLiteral("Move Right"), this, [this, index] {
            if (m_doc)
                m_doc->moveRecording(index, index + 1);
        });
        right->setEnabled(index < count - 1);
        // No lane is given, as with a drop on a new lane, and the recording keeps the start it had
        // on the main lane.
        menu.addAction(QStringLiteral("Put on an overlay lane"), this, [this, id, start] {
            if (m_doc)
                m_doc->moveRecordingToOverlay(id, std::nullopt, start);
        });
        menu.addAction(QStringLiteral("Remove from project"), this, [this, id] { removeRecordingFromTimeline(id); });
    }
    menu.exec(event->globalPos());
}

} // namespace corvelle
