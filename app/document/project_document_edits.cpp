// The named edits of ProjectDocument. Each computes what to change and runs one mutate() (two for
// addZoom), so undo, coalescing, the scene and the save all follow from that one call.
#include "app/document/project_document.h"

#include "app/document/document_jobs.h"
#include "app/document/project_upkeep.h"
#include "core/model/json_record.h"
#include "core/model/overlay_lanes.h"
#include "core/model/recording_timeline.h"

#include <algorithm>
#include <cmath>

namespace corvelle {

namespace {

// The sort is stable, so items with equal starts keep the order they had, and a segment appended
// last stays behind an older one that starts at the same time.
template <typename T> void sortByStart(QList<T> &items)
{
    std::stable_sort(items.begin(), items.end(), [](const T &a, const T &b) { return a.start < b.start; });
}

// Sorted by start, then every range that starts at or before the end of the one before joins it.
QList<TimeRange> mergedCuts(QList<TimeRange> cuts)
{
    // Sorting must come first, because the loop compares each cut only with the last merged one.
    // Cuts 5–8, 1–3 and 3–4 become 1–3, 3–4, 5–8 and then 1–4 and 5–8. The max keeps the longer
    // end when a cut lies wholly inside the one before.
    sortByStart(cuts);
    QList<TimeRange> merged;
    for (const TimeRange &cut : cuts) {
        if (!merged.isEmpty() && cut.start <= merged.back().end)
            merged.back().end = std::max(merged.back().end, cut.end);
        else
            merged.append(cut);
    }
    return merged;
}

// The item may have its start and end reversed, but the start and end passed in must be in order.
// Ranges that only touch don't overlap: an item at 1–3 against 3–5 gives false, so neighbours that
// share an edge are left alone.
template <typename T> bool overlapsStrictly(const T &item, double start, double end)
{
    return std::min(item.start, item.end) < end && start < std::max(item.start, item.end);
}

template <typename T> void removeID(QList<T> &items, const QUuid &id)
{
    items.removeIf([&id](const T &item) { return item.id == id; });
}

// Runs in the same mutate() that puts the clip into the project, so a clip is not held as spare
// and in use at once, and one undo covers both changes.
void removeSpare(Project &project, const QUuid &id)
{
    project.spareClips.removeIf([&id](const Clip &clip) { return clip.id == id; });
}

} // namespace

// Plain setters.

void ProjectDocument::setMicVolume(double percent)
{
    // The caller passes percent and the project stores a fraction, so 80 becomes 0.8. No range is
    // enforced here. The key lets the many calls of one slider drag coalesce.
    mutate(QStringLiteral("micv"), [percent](Project &p) { p.audio.micVolume = percent / 100; });
}

void ProjectDocument::setSystemVolume(double percent)
{
    mutate(QStringLiteral("sysv"), [percent](Project &p) { p.audio.systemVolume = percent / 100; });
}

void ProjectDocument::setMicMuted(bool muted)
{
    mutate(std::nullopt, [muted](Project &p) { p.audio.micMuted = muted; });
}

void ProjectDocument::setSystemMuted(bool muted)
{
    mutate(std::nullopt, [muted](Project &p) { p.audio.systemMuted = muted; });
}

void ProjectDocument::applyNoiseReduction(bool on)
{
    mutate(std::nullopt, [on](Project &p) { p.audio.noiseReduction = on; });
}

void ProjectDocument::enableNoiseReduction()
{
    applyNoiseReduction(true);
}

void ProjectDocument::setDefaultLayout(LayoutKind layout)
{
    mutate(std::nullopt, [layout](Project &p) { p.camera.defaultLayout = layout; });
}

void ProjectDocument::resetCameraCrop()
{
    mutate(QStringLiteral("cam.crop"), [](Project &p) { p.camera.crop = Rect { 0, 0, 1, 1 }; });
}

void ProjectDocument::setCanvasAspect(CanvasAspect aspect)
{
    mutate(std::nullopt, [aspect](Project &p) { p.look.canvasAspect = aspect; });
}

void ProjectDocument::setFillFrame(bool fill)
{
    mutate(std::nullopt, [fill](Project &p) { p.look.setFillFrame(fill); });
}

// Only the flag changes here. regenerateAutoZooms() is what acts on it, dropping the automatic
// zooms when it is off.
void ProjectDocument::setAutoZoomEnabled(bool enabled)
{
    mutate(std::nullopt, [enabled](Project &p) { p.edits.autoZoom.enabled = enabled; });
}

// Used for zooms made later, by regenerateAutoZooms() and insertZoom(). The scale stored in
// existing zooms is not touched by this lambda.
void ProjectDocument::setAutoZoomScale(double scale)
{
    mutate(QStringLiteral("az"), [scale](Project &p) { p.edits.autoZoom.defaultScale = scale; });
}

// Manual zooms survive: only those marked automatic are replaced, and a generated zoom that
// overlaps a manual one is left out. Without a main clip the project stays as it is.
void ProjectDocument::regenerateAutoZoomsEdit()
{
    const QList<InputEvent> events = m_events.events;
    mutate(std::nullopt, [&events](Project &p) { regenerateAutoZooms(p, events); });
}

void ProjectDocument::setTypingSpeedUpEnabled(bool enabled)
{
    mutate(std::nullopt, [enabled](Project &p) { p.edits.typingSpeedUp.enabled = enabled; });
}

void ProjectDocument::turnOffTypingSpeedUp()
{
    setTypingSpeedUpEnabled(false);
}

void ProjectDocument::setTypingSpeed(double speed)
{
    mutate(std::nullopt, [speed](Project &p) { p.edits.typingSpeedUp.speed = speed; });
}

void ProjectDocument::setTypingKeepSpeech(bool keep)
{
    mutate(std::nullopt, [keep](Project &p) { p.edits.typingSpeedUp.setKeepSpeech(keep); });
}

// Stores the padding only. The trim itself is worked out in setDeadAirTrim(), so an existing trim
// keeps its times until that runs again.
void ProjectDocument::setDeadAirPadding(double seconds)
{
    mutate(std::nullopt, [seconds](Project &p) { p.edits.deadAir.padding = seconds; });
}

void ProjectDocument::restoreAllCuts()
{
    mutate(std::nullopt, [](Project &p) { p.edits.cuts.clear(); });
}

void ProjectDocument::resetTrim()
{
    mutate(std::nullopt, [](Project &p) {
        p.edits.trimStart = 0;
        // Emptied rather than set to the present duration, so no fixed end time stays behind when
        // recordings are added or removed later.
        p.edits.trimEnd.reset();
    });
}

void ProjectDocument::renameProject(const QString &name)
{
    mutate(std::nullopt, [&name](Project &p) { p.name = name; });
}

void ProjectDocument::moveRecording(qsizetype from, qsizetype to)
{
    // The namespace must be spelled out: inside the class the member of the same name hides the
    // free function that does the work. The same holds for the other qualified calls below.
    mutate(std::nullopt, [from, to](Project &p) { corvelle::moveRecording(p, from, to); });
}

void ProjectDocument::setCursorKind(CursorKind kind)
{
    mutate(std::nullopt, [kind](Project &p) { p.cursor.kind = kind; });
}

// Area edits.

void ProjectDocument::editLook(const std::optional<QString> &coalesceKey, const std::function<void(Look &)> &change)
{
    // The caller's function is captured by reference, which relies on mutate() running its lambda
    // before it returns. Methods such as removeRecording() need the same, since they read a result
    // that the lambda sets.
    mutate(coalesceKey, [&change](Project &p) { change(p.look); });
}

void ProjectDocument::editCamera(
    const std::optional<QString> &coalesceKey, const std::function<void(CameraStyle &)> &change)
{
    mutate(coalesceKey, [&change](Project &p) { change(p.camera); });
}

void ProjectDocument::editCursor(
    const std::optional<QString> &coalesceKey, const std::function<void(CursorStyle &)> &change)
{
    mutate(coalesceKey, [&change](Project &p) { change(p.cursor); });
}

void ProjectDocument::editEdits(const std::optional<QString> &coalesceKey, const std::function<void(Edits &)> &change)
{
    mutate(coalesceKey, [&change](Project &p) { change(p.edits); });
}

void ProjectDocument::editExport(const std::function<void(ExportSettings &)> &change)
{
    mutate(std::nullopt, [&change](Project &p) { change(p.exportSettings); });
}

// Segments.

void ProjectDocument::addZoom(double at)
{
    // With the playhead at 5 in a 60 s project, start is 4.8 and end is 8. insertZoom() gets 5 to
    // 8, and the second step moves the start back to 4.8. Since insertZoom() measures its own 0.5
    // s from 0.2 s later, a zoom near the end needs more than 0.7 s from start to end.
    const double duration = combinedDuration(m_project);
    const double start = std::max(at - 0.2, 0.0);
    const double end = std::min(start + 3.2, duration);
    if (end - start <= 0.5)
        return;
    const std::optional<QUuid> id = insertZoom(start + 0.2, end);
    if (!id)
        return;
    // A second step of its own: the zoom begins 0.2 s before the playhead, without sorting again.
    mutate(std::nullopt, [&id, start](Project &p) {
        for (ZoomSegment &zoom : p.edits.zooms) {
            if (zoom.id == *id) {
                zoom.start = start;
                break;
            }
        }
    });
}

void ProjectDocument::insertZoomSegment(double at, std::optional<double> end)
{
    insertZoom(at, end);
}

// Returns the new zoom's id, or nothing when the span is too short, in which case the project and
// the selection are untouched. Without an end, the zoom starts 0.2 s before the given time and
// lasts 3 s: 10 gives 9.8 to 12.8, cut at the project's length.
std::optional<QUuid> ProjectDocument::insertZoom(double at, std::optional<double> end)
{
    const double duration = combinedDuration(m_project);
    double start = 0;
    double stop = 0;
    if (end) {
        start = std::max(at, 0.0);
        stop = *end;
    } else {
        start = std::max(at - 0.2, 0.0);
        stop = start + 3.0;
    }
    stop = std::min(stop, duration);
    // Written as a negated test so that a NaN time is rejected too.
    if (!(stop - start > 0.5))
        return std::nullopt;
    // The centre is the fallback when there is no scene, no cursor path or no cursor position at
    // this time.
    Point focus { 0.5, 0.5 };
    if (m_scene && m_scene->cursorPath) {
        // The position is read at the requested time, not at the earlier start, so the zoom aims
        // where the cursor is at the playhead. It is clamped because the focus must lie within 0
        // to 1.
        if (const std::optional<Point> position = m_scene->cursorPath->position(at))
            focus = Point { std::clamp(position->x, 0.0, 1.0), std::clamp(position->y, 0.0, 1.0) };
    }
    const ZoomSegment zoom(start, stop, m_project.edits.autoZoom.defaultScale, focus, true, false);
    mutate(std::nullopt, [&zoom, start, stop](Project &p) {
        QList<ZoomSegment> kept;
        for (ZoomSegment existing : p.edits.zooms) {
            // The new zoom wins and older ones give way. Against a new zoom at 10–13, one at 8–11
            // ends at 10, one at 12–15 starts at 13, and one at 9.7–12 goes because only 0.3 s
            // would be left. One at 8–20 keeps just 8–10: unlike speeds, a zoom is not split in
            // two.
            if (overlapsStrictly(existing, start, stop)) {
                if (existing.start < start) {
                    if (start - existing.start < 0.4)
                        continue;
                    existing.end = start;
                } else {
                    if (existing.end - stop < 0.4)
                        continue;
                    existing.start = stop;
                }
            }
            kept.append(existing);
        }
        kept.append(zoom);
        sortByStart(kept);
        p.edits.zooms = kept;
    });
    setSelection(TimelineSelection::zoom(zoom.id));
    return zoom.id;
}

void ProjectDocument::addLayoutChange(double at)
{
    // Picks the layout that makes a visible change: split where the bubble is showing, the bubble
    // for every other kind.
    const LayoutKind current = m_scene->layout.kind(at);
    insertLayoutSegment(current == LayoutKind::bubble ? LayoutKind::split : LayoutKind::bubble, at);
}

void ProjectDocument::insertLayoutSegment(LayoutKind layout, double at)
{
    const LayoutSegment segment(at, layout, LayoutTransition::slide);
    mutate(std::nullopt, [&segment, at](Project &p) {
        // A change within 0.3 s on either side is replaced, not kept beside the new one: adding at
        // 5 removes one at 4.8 but leaves one at 5.4.
        p.edits.layouts.removeIf([at](const LayoutSegment &existing) { return std::abs(existing.start - at) < 0.3; });
        p.edits.layouts.append(segment);
        sortByStart(p.edits.layouts);
    });
    setSelection(TimelineSelection::layout(segment.id));
}

void ProjectDocument::addSpeedChange(double at, double rate, double length)
{
    const double duration = combinedDuration(m_project);
    // Near the end, the start is pulled back to leave 0.6 s of room: at 19.9 in a 20 s project it
    // becomes 19.4. In a project shorter than 0.6 s it becomes 0, and the 0.3 s check below
    // decides.
    const double start = std::min(std::max(duration - 0.6, 0.0), std::max(at, 0.0));
    const double end = std::min(start + length, duration);
    if (!(end - start > 0.3))
        return;
    addSpeedSegment(std::min(start, end), std::max(start, end), rate);
}

// Expects start before end. A rate within 0.001 of 1 means normal speed: existing segments are
// still cleared from the span, but no new one is added, and the selection is emptied.
void ProjectDocument::addSpeedSegment(double start, double end, double rate)
{
    const bool changesSpeed = std::abs(rate - 1) > 0.001;
    const SpeedSegment segment(start, end, rate, false, true);
    mutate(std::nullopt, [&segment, start, end, changesSpeed](Project &p) {
        QList<SpeedSegment> kept;
        for (const SpeedSegment &existing : p.edits.speeds) {
            if (!overlapsStrictly(existing, start, end)) {
                kept.append(existing);
                continue;
            }
            // What sticks out on either side is kept with its old settings. A segment at 2–10 with
            // a new one at 4–6 leaves 2–4 and 6–10; one wholly inside the span vanishes. The
            // pieces are built without the old id, so an earlier selection of that segment no
            // longer matches.
            if (existing.start < start)
                kept.append(SpeedSegment(existing.start, start, existing.speed, existing.muteAudio, existing.smoothCursor));
            if (end < existing.end)
                kept.append(SpeedSegment(end, existing.end, existing.speed, existing.muteAudio, existing.smoothCursor));
        }
        if (changesSpeed)
            kept.append(segment);
        sortByStart(kept);
        p.edits.speeds = kept;
    });
    setSelection(changesSpeed ? std::optional(TimelineSelection::speed(segment.id)) : std::nullopt);
}

void ProjectDocument::deleteSelection()
{
    if (!m_selection)
        return;
    // A copy, so the edit works on the selection as it was at the call, whatever happens to
    // m_selection meanwhile.
    const TimelineSelection selection = *m_selection;
    mutate(std::nullopt, [&selection](Project &p) {
        Edits &edits = p.edits;
        switch (selection.kind) {
        case TimelineSelection::Kind::zoom:
            removeID(edits.zooms, selection.id);
            break;
        case TimelineSelection::Kind::layout:
            removeID(edits.layouts, selection.id);
            break;
        case TimelineSelection::Kind::speed:
            removeID(edits.speeds, selection.id);
            break;
        case TimelineSelection::Kind::callout:
            removeID(edits.callouts, selection.id);
            break;
        case TimelineSelection::Kind::cut:
            // Cuts carry no id here, so the match is by equal range.
            edits.cuts.removeAll(selection.timeRange);
            break;
        case TimelineSelection::Kind::range:
            // Deleting a selected stretch of the timeline adds to the project: the stretch becomes
            // a cut.
            edits.cuts.append(selection.timeRange);
            break;
        // These kinds have no stored item to remove, so the project stays the same and only the
        // selection is cleared.
        case TimelineSelection::Kind::autoSpeed:
        case TimelineSelection::Kind::screen:
        case TimelineSelection::Kind::defaultLayout:
        case TimelineSelection::Kind::audio:
            break;
        }
    });
    setSelection(std::nullopt);
}

// The new cut joins any it touches: with a cut at 2–4, adding 3–6 leaves one cut at 2–6. There is
// no minimum length, unlike in cutRanges().
void ProjectDocument::addCut(double start, double end)
{
    const TimeRange cut = TimeRange::unordered(start, end);
    mutate(std::nullopt, [&cut](Project &p) {
        QList<TimeRange> cuts = p.edits.cuts;
        cuts.append(cut);
        p.edits.cuts = mergedCuts(cuts);
    });
}

void ProjectDocument::cutRanges(const QList<TimeRange> &ranges)
{
    QList<TimeRange> usable;
    for (const TimeRange &range : ranges) {
        // Drops ranges of 0.05 s or less, and reversed ones, whose length is negative. If none
        // remain, the method returns before mutate(), so no edit is made.
        if (range.end - range.start > 0.05)
            usable.append(range);
    }
    if (usable.isEmpty())
        return;
    // All the ranges go in with one call, so a single undo brings them all back.
    mutate(std::nullopt, [&usable](Project &p) { p.edits.cuts = mergedCuts(p.edits.cuts + usable); });
    setSelection(std::nullopt);
}

void ProjectDocument::addSplit(double at)
{
    mutate(std::nullopt, [at](Project &p) {
        QList<double> &splits = p.edits.splits;
        // A split closer than 0.1 s to an existing one is ignored: with a split at 12, adding
        // 12.05 changes nothing.
        if (std::any_of(splits.begin(), splits.end(), [at](double split) { return std::abs(split - at) < 0.1; }))
            return;
        splits.append(at);
        std::sort(splits.begin(), splits.end());
    });
}

void ProjectDocument::removeSplit(double at)
{
    mutate(std::nullopt, [at](Project &p) {
        // The small tolerance absorbs floating-point differences, yet is far below the 0.1 s
        // spacing addSplit() keeps, so a neighbouring split is not caught.
        p.edits.splits.removeIf([at](double split) { return std::abs(split - at) < 0.001; });
    });
}

void ProjectDocument::dragTrim(bool startHandle, double start, double end, double delta, double duration)
{
    // The 0.5 s rule alone leaves a negative start or an end past the length on a project under 0.5 s.
    const double length = std::max(duration, 0.0);
    mutate(QStringLiteral("trim"), [=](Project &p) {
        if (startHandle) {
            // Computed from the start and end passed in, not from the project's current trim. With
            // 2 and 10, a delta of 9 gives 11, held back to 9.5 so that 0.5 s remains.
            const double trimStart = std::min(std::max(start + delta, 0.0), end - 0.5);
            p.edits.trimStart = std::clamp(trimStart, 0.0, length);
        } else {
            // The length limit comes first and the 0.5 s minimum second. With start 2, end 10 and
            // duration 12, a delta of 5 gives 12 and a delta of -9 gives 2.5.
            const double trimEnd = std::max(std::min(end + delta, duration), start + 0.5);
            p.edits.trimEnd = std::clamp(trimEnd, 0.0, length);
        }
    });
}

// Returns true when the trim is settled, either removed or computed, and false when only the
// setting was switched on because no trim could be worked out yet. Switching off clears both trim
// ends, including any set by hand.
bool ProjectDocument::setDeadAirTrim(bool on)
{
    if (!on) {
        mutate(std::nullopt, [](Project &p) {
            p.edits.deadAir.enabled = false;
            p.edits.trimStart = 0;
            p.edits.trimEnd.reset();
        });
        return true;
    }
    // Leaves the trim times as they are.
    const auto enableOnly = [this] { mutate(std::nullopt, [](Project &p) { p.edits.deadAir.enabled = true; }); };
    const std::optional<Clip> main = m_project.mainClip();
    // Ready only when every recording that voice detection will analyse has its ranges; a recording
    // without a microphone file never gets any and holds nothing back.
    const bool analysed = std::all_of(m_project.clips.begin(), m_project.clips.end(),
        [this](const Clip &clip) { return clip.voiceRanges || !voiceSourceFile(m_bundle, clip); });
    if (!main || !analysed) {
        enableOnly();
        return false;
    }
    // A single recording uses its own ranges, or an empty list if it has none. With several, the
    // ranges are combined so that they fit the duration of the whole project.
    const QList<TimeRange> speech = m_project.clips.size() < 2
        ? main->voiceRanges.value_or(QList<TimeRange> {})
        : combinedVoiceRanges(m_project);
    const std::optional<DeadAirTrim::Span> trim = m_project.edits.deadAir.trim(speech, combinedDuration(m_project));
    if (!trim) {
        enableOnly();
        return false;
    }
    // The flag and both ends change together, so one undo reverts all three.
    mutate(std::nullopt, [&trim](Project &p) {
        p.edits.deadAir.enabled = true;
        p.edits.trimStart = trim->start;
        p.edits.trimEnd = trim->end;
    });
    return true;
}

// Recordings, overlays and callouts.

void ProjectDocument::addRecording(const Clip &clip)
{
    // Adding a clip that is already in the project does nothing, and checking before mutate()
    // avoids an empty edit.
    if (std::any_of(m_project.clips.begin(), m_project.clips.end(),
            [&clip](const Clip &existing) { return existing.id == clip.id; }))
        return;
    mutate(std::nullopt, [&clip](Project &p) {
        removeSpare(p, clip.id);
        appendRecording(p, clip);
    });
    // Called after the edit, when the new clip is part of the project. setDeadAirTrim() can't
    // compute a trim until such a clip has its voice ranges.
    detectVoiceRanges();
}

bool ProjectDocument::removeRecording(const QUuid &id)
{
    bool removed = false;
    mutate(std::nullopt, [&](Project &p) { removed = corvelle::removeRecording(p, id); });
    return removed;
}

void ProjectDocument::renameRecording(const QUuid &id, const QString &name)
{
    mutate(std::nullopt, [&](Project &p) {
        for (Clip &clip : p.clips) {
            if (clip.id == id) {
                // An empty name clears the stored one instead of saving an empty string.
                clip.name = name.isEmpty() ? std::nullopt : std::optional(name);
                break;
            }
        }
    });
}

bool ProjectDocument::moveRecordingToOverlay(const QUuid &id, const std::optional<QUuid> &lane, double at)
{
    bool moved = false;
    mutate(std::nullopt, [&](Project &p) { moved = corvelle::moveRecordingToOverlay(p, id, lane, at); });
    return moved;
}

QUuid ProjectDocument::addOverlay(const Clip &clip, const std::optional<QUuid> &lane, double at)
{
    QUuid item;
    mutate(std::nullopt, [&](Project &p) {
        removeSpare(p, clip.id);
        // The free function returns a pair, and its second part is the id of the new item, which
        // the caller gets back.
        item = corvelle::addOverlay(p, clip, lane, at).second;
    });
    return item;
}

void ProjectDocument::moveOverlay(const QUuid &item, const std::optional<QUuid> &lane, double at)
{
    // Keyed by the item: re-drags of one clip in quick succession are one undo step.
    mutate(QStringLiteral("overlay.") + JsonValues::encodeUuid(item), [&](Project &p) {
        if (lane) {
            // The lane overload is used only when the item exists and sits in a different lane.
            // With the same lane, no lane or an unknown item, the call below changes just the
            // time.
            if (const auto where = locateOverlay(p, item); where && p.overlayLanes[where->first].id != *lane) {
                corvelle::moveOverlay(p, item, lane, at);
                return;
            }
        }
        corvelle::moveOverlay(p, item, at);
    });
}

void ProjectDocument::moveOverlayToNewLane(const QUuid &item, double at)
{
    // The typed empty optional picks the overload that takes a lane, and being empty it names no
    // existing one. Leaving it out would call the overload that only moves the item in time.
    mutate(std::nullopt, [&](Project &p) { corvelle::moveOverlay(p, item, std::optional<QUuid> {}, at); });
}

bool ProjectDocument::removeOverlay(const QUuid &item)
{
    bool removed = false;
    mutate(std::nullopt, [&](Project &p) { removed = corvelle::removeOverlay(p, item); });
    return removed;
}

void ProjectDocument::renameOverlayLane(const QUuid &lane, const QString &name)
{
    mutate(std::nullopt, [&](Project &p) { corvelle::renameOverlayLane(p, lane, name); });
}

void ProjectDocument::addCallout(const Callout &callout)
{
    mutate(std::nullopt, [&callout](Project &p) { p.edits.add(callout); });
}

void ProjectDocument::updateCallout(
    const std::optional<QString> &coalesceKey, const QUuid &id, const std::function<void(Callout &)> &change)
{
    mutate(coalesceKey, [&](Project &p) { corvelle::updateCallout(p, id, change); });
}

// The id is part of the key, so edits to two different styles don't coalesce, and the prefix keeps
// text and shape styles apart.
QString ProjectDocument::textStyleKey(const QUuid &id)
{
    return QStringLiteral("tstyle.") + JsonValues::encodeUuid(id);
}

QString ProjectDocument::shapeStyleKey(const QUuid &id)
{
    return QStringLiteral("sstyle.") + JsonValues::encodeUuid(id);
}

void ProjectDocument::updateTextStyle(const QUuid &id, const std::function<void(TextStyleDef &)> &change)
{
    mutate(textStyleKey(id), [&](Project &p) { corvelle::updateTextStyle(p, id, change); });
}

void ProjectDocument::updateShapeStyle(const QUuid &id, const std::function<void(ShapeStyleDef &)> &change)
{
    mutate(shapeStyleKey(id), [&](Project &p) { corvelle::updateShapeStyle(p, id, change); });
}

// Demonstration edits.

void ProjectDocument::renameForDemo()
{
    renameProject(QStringLiteral("Onboarding demo"));
}

void ProjectDocument::demoSetMicFile()
{
    // The harness's projects always have a clip; without one there is nothing to give a microphone.
    mutate(std::nullopt, [](Project &p) {
        // Only the file name is set; no audio file is created here.
        if (!p.clips.isEmpty())
            p.clips.first().micFile = QStringLiteral("mic.m4a");
    });
}

void ProjectDocument::demoEnableKeystrokes()
{
    mutate(std::nullopt, [](Project &p) { p.edits.keystrokes.enabled = true; });
}

void ProjectDocument::demoEnableCaptions()
{
    mutate(std::nullopt, [](Project &p) { p.edits.captions.enabled = true; });
}

void ProjectDocument::demoEnableCaptionsAndFillers()
{
    mutate(std::nullopt, [](Project &p) {
        p.edits.captions.enabled = true;
        p.edits.fillerWords.enabled = true;
    });
}

void ProjectDocument::demoSolidBackground()
{
    mutate(std::nullopt, [](Project &p) { p.look.background.kind = BackgroundKind::solid; });
}

void ProjectDocument::demoSetExportMov()
{
    mutate(std::nullopt, [](Project &p) { p.exportSettings.format = ExportFormat::mov; });
}

void ProjectDocument::demoMoveRecording()
{
    // Moves the third recording to the front, so the project needs at least three for this to have
    // its effect.
    moveRecording(2, 0);
}

void ProjectDocument::demoEnableFillerRemoval()
{
    fillerEdit([](FillerWordSettings &settings) { settings.enabled = true; });
    ensureTranscript();
}

void ProjectDocument::demoSetFillerAlsoCut()
{
    // Replaces the whole list with this one word and leaves the enabled flag as it was.
    fillerEdit([](FillerWordSettings &settings) { settings.alsoCut = QStringList { QStringLiteral("like") }; });
    ensureTranscript();
}

} // namespace corvelle
