/*
 * Lays a project's recordings end to end and converts between joined seconds and seconds within
 * one recording. It also keeps edits and overlay items in step when recordings are appended,
 * removed or reordered. Both removal and reordering work out the new edits from the timeline of
 * the old clip list, so the edits have to change before project.clips does. Removal ripples edits
 * and overlays over the lost span, takes the clip out, keeps it as a spare and then clamps the
 * overlays to the shorter timeline. Lengths pass through nonNegative throughout, so offsets
 * computed in different functions agree.
 */
#include "core/model/recording_timeline.h"

#include "core/model/look.h"
#include "core/model/overlay_lanes.h"
#include "core/model/text_trim.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace corvelle {

namespace {

// Clip lengths below zero, and NaN, count as nothing.
double nonNegative(double seconds)
{
    // NaN fails the comparison and so becomes 0; std::max(seconds, 0.0) would let it through.
    return seconds > 0 ? seconds : 0;
}

// Orders NaN after every number so that sorting stays a strict weak ordering whatever the input.
bool startsBefore(double a, double b)
{
    if (std::isnan(a))
        return false;
    return std::isnan(b) || a < b;
}

template <typename T> void sortByStart(QList<T> &items)
{
    // Stability matters: items with equal starts keep their list order, which decides which layout
    // segment wins in appendReplacingSameStart.
    std::stable_sort(
        items.begin(), items.end(), [](const T &a, const T &b) { return startsBefore(a.start, b.start); });
}

// Layout segments hold until the next one, so two at the same instant leave only the later.
void appendReplacingSameStart(QList<LayoutSegment> &kept, const LayoutSegment &segment)
{
    // Looks only at the last kept segment, so the segments have to arrive sorted by start. Starts
    // of 4.0 and 4.0000005 leave just the second.
    if (!kept.isEmpty() && std::abs(kept.back().start - segment.start) < 1e-6)
        kept.back() = segment;
    else
        kept.push_back(segment);
}

} // namespace

RecordingTimeline::RecordingTimeline(const QList<Clip> &clips)
{
    double start = 0;
    for (qsizetype i = 0; i < clips.size(); ++i) {
        const double duration = nonNegative(clips[i].duration);
        // An empty recording still gets a span, so a span's position equals its clip's position in
        // the list; takeRecording and reordering index by that.
        spans.push_back({ clips[i].id, i, start, duration });
        start += duration;
    }
}

RecordingTimeline::RecordingTimeline(const QList<QUuid> &ids, const QList<double> &durations)
{
    double start = 0;
    for (qsizetype i = 0; i < durations.size(); ++i) {
        const double duration = nonNegative(durations[i]);
        // A duration without a matching id gets a null id instead of being dropped.
        spans.push_back({ i < ids.size() ? ids[i] : QUuid(), i, start, duration });
        start += duration;
    }
}

qsizetype RecordingTimeline::index(double joinedSeconds) const
{
    // Finds the first span that ends after the time. With durations 10 and 5, a time of 10 is not
    // below the first end and gives index 1. NaN fails every comparison and ends at the last
    // recording.
    for (const RecordingSpan &span : spans) {
        if (joinedSeconds < span.end())
            return span.index;
    }
    return spans.isEmpty() ? 0 : spans.back().index;
}

std::pair<qsizetype, double> RecordingTimeline::local(double joinedSeconds) const
{
    if (spans.isEmpty())
        return { 0, joinedSeconds };
    const qsizetype i = index(joinedSeconds);
    const RecordingSpan &span = spans[i];
    // With durations 10 and 5, 12 becomes (1, 2), 20 becomes (1, 5) and -3 becomes (0, 0).
    return { i, std::clamp(joinedSeconds - span.start, 0.0, span.duration) };
}

double RecordingTimeline::global(qsizetype index, double recordingSeconds) const
{
    // An unknown index gives the seconds back unshifted. Unlike local, nothing is clamped, so
    // seconds beyond the recording land in a neighbour.
    if (index < 0 || index >= spans.size())
        return recordingSeconds;
    return recordingSeconds + spans[index].start;
}

QList<double> RecordingTimeline::boundaries() const
{
    QList<double> result;
    // Starts at the second span, because time 0 is not a joint; one recording or none gives an
    // empty list.
    for (qsizetype i = 1; i < spans.size(); ++i)
        result.push_back(spans[i].start);
    return result;
}

QList<RecordingSlice> RecordingTimeline::slices(const TimeRange &range) const
{
    QList<RecordingSlice> result;
    for (const RecordingSpan &span : spans) {
        // Intersects the range with each span. With durations 10 and 5, the range 8 to 12 gives
        // local 8 to 10 in the first and local 0 to 2 in the second. The small threshold below
        // drops overlaps that are only rounding error.
        const double lo = std::max(range.start, span.start);
        const double hi = std::min(span.end(), range.end);
        if (hi - lo > 1e-9)
            result.push_back({ span.index, TimeRange(lo - span.start, hi - span.start), TimeRange(lo, hi) });
    }
    return result;
}

double combinedDuration(const Project &project)
{
    double total = 0;
    for (const Clip &clip : project.clips)
        total += nonNegative(clip.duration);
    return total;
}

RecordingTimeline recordings(const Project &project)
{
    // Built afresh on each call and not linked to the project, so a timeline obtained earlier is
    // stale once the clips change.
    return RecordingTimeline(project.clips);
}

bool hasMultipleRecordings(const Project &project)
{
    return project.clips.size() > 1;
}

QList<TimeRange> combinedVoiceRanges(const Project &project)
{
    QList<TimeRange> result;
    double offset = 0;
    for (const Clip &clip : project.clips) {
        for (const TimeRange &range : clip.voiceRanges.value_or(QList<TimeRange>()))
            result.push_back(TimeRange::unordered(range.start + offset, range.end + offset));
        // Advances for clips without voice ranges too, or the ranges of later clips would land too
        // early.
        offset += nonNegative(clip.duration);
    }
    return result;
}

QString displayName(const Clip &clip, qsizetype index)
{
    // A name made up only of spaces and tabs counts as no name.
    if (clip.name) {
        const QString name = trimSpacesAndTabs(*clip.name);
        if (!name.isEmpty())
            return name;
    }
    return QStringLiteral("Recording %1").arg(index + 1);
}

void appendRecording(Project &project, const Clip &clip)
{
    // Measured before the new clip goes in, as this is where the old tail ends. With a length of
    // 10 and trimEnd at 8, the cut is 8 to 10; a tail of a millisecond or less adds no cut.
    const double length = combinedDuration(project);
    // The old trimmed tail stays removed as a cut, and the new recording is not trimmed away.
    if (const std::optional<double> trimEnd = project.edits.trimEnd) {
        if (*trimEnd < length - 0.001)
            project.edits.cuts.push_back(TimeRange(*trimEnd, length));
        project.edits.trimEnd.reset();
    }
    // Has to be read before the push. Only the first recording sets the canvas aspect; later ones
    // leave it alone.
    const bool first = project.clips.isEmpty();
    project.clips.push_back(clip);
    if (first)
        project.look.canvasAspect
            = closestCanvasAspect(clip.pixelSize.width / std::max(clip.pixelSize.height, 1.0));
}

std::optional<TakenRecording> takeRecording(Project &project, const QUuid &id)
{
    if (project.clips.size() < 2)
        return std::nullopt;
    const auto found = std::find_if(
        project.clips.cbegin(), project.clips.cend(), [&id](const Clip &clip) { return clip.id == id; });
    if (found == project.clips.cend())
        return std::nullopt;
    const qsizetype index = found - project.clips.cbegin();
    // Taken while the clip is still in the list; afterwards this index would mean the following
    // recording or none at all.
    const TimeRange span = recordings(project).spans[index].range();

    project.edits = rippleDeleting(project.edits, span);
    rippleOverlays(project, span);
    return TakenRecording { project.clips.takeAt(index), index, span };
}

bool removeRecording(Project &project, const QUuid &id)
{
    const std::optional<TakenRecording> taken = takeRecording(project, id);
    if (!taken)
        return false;
    // The clip has already left the list here, so it cannot count as a recording still using its
    // own files. Clamping comes last because the timeline is now shorter.
    keepClipAsSpare(project, taken->clip);
    clampOverlays(project);
    return true;
}

bool moveRecording(Project &project, qsizetype from, qsizetype to)
{
    const qsizetype count = project.clips.size();
    if (count < 2 || from < 0 || to < 0 || from >= count || to >= count || from == to)
        return false;
    const QList<qsizetype> order = recordingOrder(from, to, count);
    // Needs the old clip order to know where each recording lay, so it runs before project.clips
    // is replaced.
    project.edits = reordering(project.edits, recordings(project), order);
    QList<Clip> clips;
    for (const qsizetype old : order)
        clips.push_back(project.clips[old]);
    project.clips = clips;
    return true;
}

QList<qsizetype> recordingOrder(qsizetype moving, qsizetype to, qsizetype count)
{
    QList<qsizetype> order;
    for (qsizetype i = 0; i < count; ++i)
        order.push_back(i);
    if (moving < 0 || to < 0 || moving >= count || to >= count)
        return order;
    // The target is a position in the list after the removal. Of three recordings, moving 0 to 2
    // gives 1, 2, 0, and moving 2 to 0 gives 2, 0, 1.
    order.removeAt(moving);
    order.insert(to, moving);
    return order;
}

Edits rippleDeleting(const Edits &edits, const TimeRange &range)
{
    const double a = range.start;
    const double b = range.end;
    const double length = b - a;
    // Written as a negated test so that a NaN length also returns the edits unchanged.
    if (!(length > 0))
        return edits;
    // Maps an old time to its new one. With 10 to 15 taken out, 8 stays 8, 12 becomes 10 and 20
    // becomes 15.
    const auto f = [a, b, length](double t) {
        if (t <= a)
            return t;
        if (t >= b)
            return t - length;
        return t < b ? a : t; // inside the range; NaN stays NaN
    };
    // Takes the list by value and works for any item with a start and an end. With 10 to 15 taken
    // out, 12 to 20 becomes 10 to 15, while 11 to 14 shrinks to nothing and is dropped. Anything
    // left at 0.04 seconds or shorter goes too, even when it lay outside the range.
    const auto ripple = [&f](auto list) {
        decltype(list) kept;
        for (auto item : list) {
            item.start = f(item.start);
            item.end = f(item.end);
            if (item.end - item.start > 0.04)
                kept.push_back(item);
        }
        return kept;
    };

    Edits result = edits;
    result.trimStart = f(edits.trimStart);
    if (edits.trimEnd)
        result.trimEnd = f(*edits.trimEnd);
    result.cuts = ripple(edits.cuts);
    result.speeds = ripple(edits.speeds);
    result.zooms = ripple(edits.zooms);
    result.callouts = ripple(edits.callouts);

    QList<LayoutSegment> layouts = edits.layouts;
    sortByStart(layouts);
    result.layouts.clear();
    // Segments have no end, so those inside the range move to its start instead of being dropped.
    // The last of them wins, which keeps the layout that was in force when the range ended.
    for (LayoutSegment segment : layouts) {
        segment.start = f(segment.start);
        appendReplacingSameStart(result.layouts, segment);
    }

    result.splits.clear();
    for (const double split : edits.splits) {
        if (!(a < split && split < b))
            result.splits.push_back(f(split));
    }
    return result;
}

Edits reordering(const Edits &edits, const RecordingTimeline &old, const QList<qsizetype> &order)
{
    const qsizetype n = old.count();
    if (n < 2 || order.size() != n)
        return edits;
    // The order has to name each recording exactly once; otherwise some shifts would stay unset
    // and items would move to wrong places.
    QList<bool> seen(n, false);
    for (const qsizetype index : order) {
        if (index < 0 || index >= n || seen[index])
            return edits;
        seen[index] = true;
    }

    QList<double> shift(n, 0);
    double newStart = 0;
    for (const qsizetype index : order) {
        // How far each recording moves. With durations 10 and 5 and order 1, 0, recording 1 shifts
        // by -10 and recording 0 by +5.
        shift[index] = newStart - old.spans[index].start;
        newStart += old.spans[index].duration;
    }
    const double total = old.totalDuration();

    // The host is the recording an item starts in; items starting outside the timeline are not carried.
    const auto host = [&old, total](double start) -> std::optional<qsizetype> {
        if (!(start >= -1e-9 && start <= total + 1e-9))
            return std::nullopt;
        for (const RecordingSpan &span : old.spans) {
            // A start a rounding error before a joint counts as the later recording; carry then
            // pulls it up to that recording's start.
            if (start < span.start + span.duration - 1e-9)
                return span.index;
        }
        return old.spans.back().index;
    };
    // Clips each item to its host before shifting it, as its recordings may no longer be
    // neighbours. With durations 10 and 5 swapped, a zoom from 8 to 12 keeps 8 to 10 and lands at
    // 13 to 15.
    const auto carry = [&](auto list, double shortest) {
        decltype(list) carried;
        for (auto item : list) {
            const std::optional<qsizetype> h = host(item.start);
            if (!h)
                continue;
            const RecordingSpan &span = old.spans[*h];
            item.start = std::max(item.start, span.start);
            item.end = std::min(item.end, span.end());
            if (!(item.end - item.start > shortest))
                continue;
            item.start += shift[*h];
            item.end += shift[*h];
            carried.push_back(item);
        }
        return carried;
    };

    // After a reorder the trimmed head and tail stay removed wherever their recordings go.
    QList<TimeRange> removed = edits.cuts;
    // The trimmed head is sliced per recording because carry would keep only the part in the first
    // one. With durations 10 and 5 and trimStart at 12, the cuts are 0 to 10 and 10 to 12, each
    // moving with its own recording.
    if (edits.trimStart > 1e-6) {
        for (const RecordingSlice &slice : old.slices(TimeRange(0, std::min(edits.trimStart, total))))
            removed.push_back(slice.global);
    }
    if (edits.trimEnd && *edits.trimEnd < total - 1e-6) {
        for (const RecordingSlice &slice : old.slices(TimeRange(std::max(*edits.trimEnd, 0.0), total)))
            removed.push_back(slice.global);
    }

    Edits result = edits;
    result.trimStart = 0;
    result.trimEnd.reset();
    // Cuts use a much smaller limit than the other items, so short removals survive the move.
    result.cuts = carry(removed, 0.001);
    result.speeds = carry(edits.speeds, 0.04);
    result.zooms = carry(edits.zooms, 0.04);
    result.callouts = carry(edits.callouts, 0.04);
    sortByStart(result.cuts);
    sortByStart(result.speeds);
    sortByStart(result.zooms);

    QList<LayoutSegment> layouts = edits.layouts;
    sortByStart(layouts);
    result.layouts.clear();
    for (LayoutSegment segment : layouts) {
        const std::optional<qsizetype> h = host(segment.start);
        if (!h)
            continue;
        // A segment follows the recording it starts in; how long it then holds depends on
        // whichever segment comes next in the new order.
        segment.start += shift[*h];
        appendReplacingSameStart(result.layouts, segment);
    }
    sortByStart(result.layouts);

    // A split on a joint between recordings means nothing in the new order.
    result.splits.clear();
    for (const double split : edits.splits) {
        const std::optional<qsizetype> h = host(split);
        if (!h || std::abs(split - old.spans[*h].start) <= 1e-6)
            continue;
        result.splits.push_back(split + shift[*h]);
    }
    // The shifts differ per recording, so splits that were ascending may not be any more.
    std::sort(result.splits.begin(), result.splits.end());
    return result;
}

void rippleOverlays(Project &project, const TimeRange &removing)
{
    const double a = removing.start;
    const double b = removing.end;
    if (!(b - a > 0))
        return;
    for (OverlayLane &lane : project.overlayLanes) {
        for (OverlayItem &item : lane.items) {
            // Only starts are adjusted. With 10 to 15 taken out, 20 becomes 15 and 12 becomes 10.
            // Two starts never swap order, so a sorted lane stays sorted.
            if (item.start >= b)
                item.start -= b - a;
            else if (item.start > a)
                item.start = a;
        }
    }
}

void clampOverlays(Project &project)
{
    const double total = combinedDuration(project);
    // The clips are gathered first and kept as spares only after the lanes are empty, so that no
    // overlay item still appears to use their files.
    if (total <= OverlayItem::minVisible) {
        QList<Clip> removed;
        for (OverlayLane &lane : project.overlayLanes) {
            for (const OverlayItem &item : std::as_const(lane.items))
                removed.push_back(item.clip);
            lane.items.clear();
        }
        // Their files stay known to the project, as when an item is removed by hand.
        for (const Clip &clip : std::as_const(removed))
            keepClipAsSpare(project, clip);
    } else {
        for (OverlayLane &lane : project.overlayLanes) {
            for (OverlayItem &item : lane.items) {
                // The latest start at which the whole clip still fits. On a timeline of 15, a clip
                // of 4 may start at 11 at the latest, and one of 20 has to start at 0.
                const double latest = std::max(total - std::min(total, nonNegative(item.clip.duration)), 0.0);
                // A negative or NaN start becomes 0.
                item.start = item.start > 0 ? std::min(item.start, latest) : 0;
            }
        }
    }
    pruneOverlayLanes(project);
}

void pruneOverlayLanes(Project &project)
{
    // Removes each lane without items, including lanes that were empty before the current change,
    // so lane positions may shift.
    project.overlayLanes.removeIf([](const OverlayLane &lane) { return lane.items.isEmpty(); });
}

} // namespace corvelle
