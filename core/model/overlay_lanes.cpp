/*
 * Places, moves and removes overlay items on lanes above the joined recordings, and answers which
 * item shows at a given second. Placing goes through placeItem(), which asks fit() for a free
 * start in the wanted lane and otherwise opens a new lane. Both fit() and the queries resolve
 * items through span(), so a stored start is always read against the current joined duration. All
 * state lives in the Project passed in. Operations that take an item out do so first, then deal
 * with its clip, and prune empty lanes last.
 */
#include "core/model/overlay_lanes.h"

#include "core/model/recording_timeline.h"

#include <QDir>

#include <algorithm>
#include <cmath>

namespace corvelle {

namespace {

// Absorbs rounding when a clip exactly fills a gap: 0.3 - 0.1 comes out slightly below 0.2, and
// without the slack a clip of 0.2 s would be refused there.
constexpr double tolerance = 1e-9;
constexpr double shortestPlacement = 0.01;

double nonNegative(double seconds)
{
    // NaN fails the comparison and so becomes 0 as well.
    return seconds > 0 ? seconds : 0;
}

// Clamps into [lo, hi]; a NaN wish lands on lo so that no NaN start is ever stored.
double clampWish(double x, double lo, double hi)
{
    // Expects hi >= lo, since a smaller hi would be returned as it is; callers wrap the upper
    // bound in a max with 0 for that reason.
    return x > lo ? std::min(x, hi) : lo;
}

// Where a clip of length d starts on a lane of its own: it ends before the end of the joined timeline
// whenever it is not longer than the timeline.
double newLaneStart(double wish, double length, double total)
{
    // With a total of 10, a clip of 4 wished at 9 starts at 6, and a clip of 12 starts at 0.
    return clampWish(wish, 0, std::max(total - std::min(total, nonNegative(length)), 0.0));
}

void sortItems(OverlayLane &lane)
{
    // NaN last, so the comparison stays a strict weak ordering whatever was stored.
    std::stable_sort(lane.items.begin(), lane.items.end(), [](const OverlayItem &a, const OverlayItem &b) {
        return !std::isnan(a.start) && (std::isnan(b.start) || a.start < b.start);
    });
}

// Returns a pointer into the project's own list, valid only until lanes are added or removed.
OverlayLane *findLane(Project &project, const std::optional<QUuid> &id)
{
    if (!id)
        return nullptr;
    for (OverlayLane &lane : project.overlayLanes) {
        if (lane.id == *id)
            return &lane;
    }
    return nullptr;
}

// Into the given lane when it exists and has room, else onto a new lane.
std::pair<QUuid, QUuid> placeItem(
    Project &project, OverlayItem item, const std::optional<QUuid> &laneID, double wish, double total)
{
    // Nothing is excluded from the fit because the item is not in any lane yet. A missing id, an
    // unknown id and a full lane all fall through to the new lane below.
    if (OverlayLane *lane = findLane(project, laneID)) {
        if (const std::optional<double> start = fit(*lane, wish, item.clip.duration, total, std::nullopt)) {
            item.start = *start;
            lane->items.push_back(item);
            sortItems(*lane);
            return { lane->id, item.id };
        }
    }
    item.start = newLaneStart(wish, item.clip.duration, total);
    const OverlayLane lane(nextOverlayName(project), { item });
    project.overlayLanes.push_back(lane);
    return { lane.id, item.id };
}

// The path is cleaned first so that different spellings of one folder compare equal:
// "rec/./one/screen.mp4" gives "rec/one".
QString clipFolder(const Clip &clip)
{
    const QString path = QDir::cleanPath(clip.screenFile);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

} // namespace

TimeRange span(const OverlayItem &item, double total)
{
    const double length = std::max(total, 0.0);
    const double latest = std::max(length - OverlayItem::minVisible, 0.0);
    const double start = clampWish(item.start, 0, latest);
    // Cuts the item at the end of the timeline: with a total of 10, a start of 5 and a duration of
    // 8 give 5 to 10. A negative or NaN duration gives an empty range.
    const double end = std::max(std::min(start + nonNegative(item.clip.duration), length), start);
    return TimeRange(start, end);
}

// Collects the spans in use, derives the gaps between them, and takes the nearest possible start
// over all gaps. With a total of 20, items at 5 to 8 and 12 to 15, a length of 4 and a wish of 7,
// the gaps offer 1, 8 and 15, and 8 wins at distance 1.
std::optional<double> fit(
    const OverlayLane &lane, double start, double length, double total, const std::optional<QUuid> &excluding)
{
    const double t = std::max(total, 0.0);
    // An item longer than the timeline is measured as the whole timeline, so it fits only where
    // nothing else takes up room.
    const double l = std::min(nonNegative(length), t);
    const double wish = clampWish(start, 0, std::max(total - l, 0.0));

    QList<TimeRange> occupied;
    for (const OverlayItem &item : lane.items) {
        // Leaves out the item being moved, which would otherwise block its own place.
        if (!excluding || item.id != *excluding)
            occupied.push_back(span(item, total));
    }
    // Spans never hold NaN: span() clamps the start.
    std::stable_sort(occupied.begin(), occupied.end(),
        [](const TimeRange &a, const TimeRange &b) { return a.start < b.start; });

    QList<TimeRange> gaps;
    double cursor = 0;
    for (const TimeRange &r : std::as_const(occupied)) {
        if (l - tolerance <= r.start - cursor)
            gaps.push_back(TimeRange::unordered(cursor, r.start));
        // Spans can overlap or nest, so the cursor must never go back: after 0 to 10, a span of 2
        // to 4 would otherwise make the time from 4 on look free.
        cursor = std::max(cursor, r.end);
    }
    // The stretch after the last item; on an empty lane it is the whole timeline.
    if (l - tolerance <= total - cursor)
        gaps.push_back(TimeRange::unordered(cursor, total));

    std::optional<double> best;
    double bestDistance = 0;
    for (const TimeRange &gap : std::as_const(gaps)) {
        if (!(gap.start - tolerance <= gap.end - l))
            continue;
        // The latest start in a gap is its end minus the length. The inner max keeps the start
        // inside a gap that is shorter than the item by a rounding error.
        const double candidate = std::min(std::max(wish, gap.start), std::max(gap.start, gap.end - l));
        const double distance = std::abs(candidate - wish);
        // Gaps run from early to late, so the strict comparison is what keeps the earlier one on a
        // tie.
        if (!best || distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

QList<OverlayPlacement> overlayPlacements(const Project &project)
{
    const double total = combinedDuration(project);
    QList<OverlayPlacement> result;
    for (qsizetype laneIndex = 0; laneIndex < project.overlayLanes.size(); ++laneIndex) {
        const OverlayLane &lane = project.overlayLanes[laneIndex];
        for (const OverlayItem &item : lane.items) {
            const TimeRange range = span(item, total);
            if (range.end - range.start > shortestPlacement)
                result.push_back({ lane.id, laneIndex, item.id, item.clip, range });
        }
    }
    return result;
}

std::optional<OverlayPlacement> overlayPlacement(const Project &project, double joinedSeconds)
{
    const QList<OverlayPlacement> placements = overlayPlacements(project);
    // Searched backwards because later lanes lie higher. The end of a range is exclusive, so of
    // two items at 0 to 4 and 4 to 8, second 4 belongs to the latter.
    for (auto it = placements.crbegin(); it != placements.crend(); ++it) {
        if (it->range.start <= joinedSeconds && joinedSeconds < it->range.end)
            return *it;
    }
    return std::nullopt;
}

bool hasOverlays(const Project &project)
{
    // Looks at stored items only, so it can be true while overlayPlacements() drops them all as
    // too short.
    return std::any_of(project.overlayLanes.cbegin(), project.overlayLanes.cend(),
        [](const OverlayLane &lane) { return !lane.items.isEmpty(); });
}

QString nextOverlayName(const Project &project)
{
    // Fills holes: with "Overlay 1" and "Overlay 3" taken, the result is "Overlay 2". The loop
    // ends because there are finitely many lanes to hold a name.
    for (qsizetype n = 1;; ++n) {
        const QString name = QStringLiteral("Overlay %1").arg(n);
        const bool taken = std::any_of(project.overlayLanes.cbegin(), project.overlayLanes.cend(),
            [&name](const OverlayLane &lane) { return lane.name == name; });
        if (!taken)
            return name;
    }
}

std::pair<QUuid, QUuid> addOverlay(
    Project &project, const Clip &clip, const std::optional<QUuid> &lane, double start)
{
    return placeItem(project, OverlayItem(clip, 0), lane, start, combinedDuration(project));
}

bool moveOverlay(Project &project, const QUuid &item, double start)
{
    const std::optional<std::pair<qsizetype, qsizetype>> location = locateOverlay(project, item);
    if (!location)
        return false;
    OverlayLane &lane = project.overlayLanes[location->first];
    OverlayItem &moving = lane.items[location->second];
    const std::optional<double> s = fit(lane, start, moving.clip.duration, combinedDuration(project), item);
    if (!s)
        return false;
    moving.start = *s;
    // Sorting shifts the items, so the reference moving may stand for another item from here on.
    sortItems(lane);
    return true;
}

bool moveOverlay(Project &project, const QUuid &item, const std::optional<QUuid> &toLane, double start)
{
    const std::optional<std::pair<qsizetype, qsizetype>> location = locateOverlay(project, item);
    if (!location)
        return false;
    OverlayLane &from = project.overlayLanes[location->first];
    // Staying on the same lane keeps the item's id, and can fail for lack of room; a change of
    // lane cannot, since a new one opens.
    if (toLane && *toLane == from.id)
        return moveOverlay(project, item, start);

    const OverlayItem moving = from.items.takeAt(location->second);
    // The lane it left stays in the list until the new place is found, so a new lane's name skips its name.
    placeItem(project, OverlayItem(moving.clip, 0), toLane, start, combinedDuration(project));
    // Must follow the placement, which may append a lane; from should not be used after that, as
    // the list can reallocate.
    pruneOverlayLanes(project);
    return true;
}

// The indexes hold only until lanes or items are added, removed or sorted.
std::optional<std::pair<qsizetype, qsizetype>> locateOverlay(const Project &project, const QUuid &item)
{
    for (qsizetype l = 0; l < project.overlayLanes.size(); ++l) {
        const QList<OverlayItem> &items = project.overlayLanes[l].items;
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (items[i].id == item)
                return std::pair { l, i };
        }
    }
    return std::nullopt;
}

bool removeOverlay(Project &project, const QUuid &item)
{
    const std::optional<std::pair<qsizetype, qsizetype>> location = locateOverlay(project, item);
    if (!location)
        return false;
    const OverlayItem removed = project.overlayLanes[location->first].items.takeAt(location->second);
    // The item has to be out of its lane by now, or isClipInUse() would find it there and the clip
    // would not be kept.
    keepClipAsSpare(project, removed.clip);
    pruneOverlayLanes(project);
    return true;
}

void renameOverlayLane(Project &project, const QUuid &lane, const QString &name)
{
    OverlayLane *target = findLane(project, lane);
    if (!target)
        return;
    // A blank rename of "Overlay 1" gives "Overlay 2" if that is free, because the lane's own name
    // still counts as taken. Other names are not checked for duplicates.
    const QString trimmed = name.trimmed();
    // Chosen while the lane still has its old name.
    target->name = trimmed.isEmpty() ? nextOverlayName(project) : trimmed;
}

bool moveRecordingToOverlay(Project &project, const QUuid &id, const std::optional<QUuid> &lane, double start)
{
    std::optional<TakenRecording> taken = takeRecording(project, id);
    if (!taken)
        return false;
    // The timeline just became shorter, so existing overlays are brought in line before the new
    // item looks for room among them.
    clampOverlays(project);
    // The overlay keeps the label it had in the recordings strip.
    if (!taken->clip.name)
        taken->clip.name = displayName(taken->clip, taken->index);

    // The wish was a second before the removal; carry it over the removed range.
    const TimeRange &removed = taken->span;
    // With 10 to 15 removed, a wish of 18 becomes 13, a wish of 12 becomes 10, and a wish of 4
    // stays.
    double wish = start;
    if (start >= removed.end)
        wish = start - removed.duration();
    else if (start > removed.start)
        wish = removed.start;
    placeItem(project, OverlayItem(taken->clip, 0), lane, wish, combinedDuration(project));
    return true;
}

bool isClipInUse(const Project &project, const Clip &clip)
{
    // Spare clips are not searched: being a spare does not count as use.
    const QString folder = clipFolder(clip);
    const auto uses = [&](const Clip &other) { return other.id == clip.id || clipFolder(other) == folder; };
    if (std::any_of(project.clips.cbegin(), project.clips.cend(), uses))
        return true;
    for (const OverlayLane &lane : project.overlayLanes) {
        for (const OverlayItem &item : lane.items) {
            if (uses(item.clip))
                return true;
        }
    }
    return false;
}

void keepClipAsSpare(Project &project, const Clip &clip)
{
    // Dropping the old entry first prevents duplicates, and also clears a spare whose clip is in
    // use again. clip must not refer to an element of spareClips, since it is read after this
    // removal.
    project.spareClips.removeIf([&clip](const Clip &spare) { return spare.id == clip.id; });
    if (!isClipInUse(project, clip))
        project.spareClips.push_back(clip);
}

} // namespace corvelle
