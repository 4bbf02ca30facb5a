/*
 * Turns input events into zoom segments in stages: sort by time, split into activities (clicks and
 * typing) and pointer samples, group the activities into clusters, make one segment per cluster,
 * then merge or trim neighbours and drop short ones. Each stage relies on the time order set up at
 * the start. Nothing is kept between calls, so equal input gives equal segments apart from their
 * fresh ids.
 */
#include "core/automation/zoom_generator.h"

#include <QUuid>

#include <algorithm>
#include <cmath>

namespace corvelle {

namespace {

bool inUnitRange(double v)
{
    return v >= 0.0 && v <= 1.0;
}

struct Cluster {
    std::vector<ZoomGenerator::Activity> members;
    double sumX = 0;
    double sumY = 0;

    // Keeps running sums, so center() needs no loop. center() divides by the member count and
    // needs at least one member.
    void add(const ZoomGenerator::Activity &activity)
    {
        members.push_back(activity);
        sumX += activity.p.x;
        sumY += activity.p.y;
    }
    // Summed in member order, so the same as averaging all members afresh.
    Point center() const { return { sumX / double(members.size()), sumY / double(members.size()) }; }
};

struct PointerSample {
    double t;
    Point p;
};

} // namespace

ZoomGenerator::ZoomGenerator(double defaultScale, double aspect)
    : defaultScale(defaultScale)
    , aspect(aspect)
{
}

double ZoomGenerator::aspectDistance(Point a, Point b) const
{
    const double dx = (a.x - b.x) * aspect / std::max(aspect, 1.0);
    const double dy = (a.y - b.y) / std::max(1.0 / aspect, 1.0);
    return std::sqrt(dx * dx + dy * dy);
}

QList<ZoomSegment> ZoomGenerator::generate(const QList<InputEvent> &events, double duration) const
{
    std::vector<const InputEvent *> sorted;
    sorted.reserve(std::size_t(events.size()));
    for (const InputEvent &event : events)
        sorted.push_back(&event);
    // Stable, so events with equal times keep their recorded order, such as a click before a key.
    std::stable_sort(
        sorted.begin(), sorted.end(), [](const InputEvent *a, const InputEvent *b) { return a->t < b->t; });

    std::vector<Activity> activities;
    std::vector<PointerSample> pointer;
    bool clickSeen = false;
    double lastClickTime = 0;
    Point lastClickPoint;
    for (const InputEvent *event : sorted) {
        switch (event->type) {
        case InputEventType::down:
            // A click without a position or outside the picture is ignored altogether, so later
            // keys still use the click before it.
            if (event->x && event->y && inUnitRange(*event->x) && inUnitRange(*event->y)) {
                lastClickPoint = Point { *event->x, *event->y };
                lastClickTime = event->t;
                clickSeen = true;
                activities.push_back({ event->t, lastClickPoint, false });
            }
            break;
        case InputEventType::key:
            // The 15 s run from the click, not from the last key: after a click at 10 s, a key at
            // 24 s counts and one at 26 s doesn't.
            if (event->isTypingKey() && clickSeen && event->t - lastClickTime < 15.0)
                activities.push_back({ event->t, lastClickPoint, true });
            break;
        case InputEventType::move:
        case InputEventType::drag:
            if (event->x && event->y)
                pointer.push_back({ event->t, Point { *event->x, *event->y } });
            break;
        default:
            break;
        }
    }
    if (activities.empty())
        return {};

    std::vector<Cluster> clusters(1);
    clusters.back().add(activities.front());
    for (std::size_t i = 1; i < activities.size(); ++i) {
        const Activity &activity = activities[i];
        Cluster &current = clusters.back();
        // The gap is measured from the newest member, so a cluster may last longer than
        // maxClusterGap: with 3.0, clicks at 0, 2.5 and 5 s on one spot stay together.
        if (activity.t - current.members.back().t <= maxClusterGap
            && aspectDistance(activity.p, current.center()) <= maxClusterDistance) {
            current.add(activity);
        } else {
            clusters.emplace_back().add(activity);
        }
    }

    QList<ZoomSegment> segments;
    segments.reserve(qsizetype(clusters.size()));
    for (const Cluster &cluster : clusters) {
        double minX = cluster.members.front().p.x, maxX = minX;
        double minY = cluster.members.front().p.y, maxY = minY;
        for (const Activity &a : cluster.members) {
            minX = std::min(minX, a.p.x);
            maxX = std::max(maxX, a.p.x);
            minY = std::min(minY, a.p.y);
            maxY = std::max(maxY, a.p.y);
        }
        // 0.18 is a margin around the activity. A single click allows 1 / 0.18 = 5.6, so a
        // defaultScale of 2 wins; a spread of 0.5 allows 1 / 0.68 = 1.47; a spread of 0.8 allows
        // 1.02 and is raised to a minScale of 1.3.
        const double sx = 1.0 / std::max(maxX - minX + 0.18, 0.001);
        const double sy = 1.0 / std::max(maxY - minY + 0.18, 0.001);
        const double scale = std::max(minScale, std::min({ defaultScale, sx, sy }));
        const Point focus { (minX + maxX) / 2.0, (minY + maxY) / 2.0 };

        const double first = cluster.members.front().t;
        const double last = cluster.members.back().t;
        double end = last + holdAfter;
        auto it = std::upper_bound(pointer.begin(), pointer.end(), last + 0.3,
            [](double t, const PointerSample &s) { return t < s.t; });
        for (; it != pointer.end() && it->t < last + holdAfter; ++it) {
            if (aspectDistance(it->p, focus) > farTravel) {
                // With the last activity at 10 s, a pointer far away at 10.4 s ends the zoom at
                // 10.6 s, and one far away at 11 s ends it there.
                end = std::max(last + 0.6, it->t);
                break;
            }
        }

        ZoomSegment segment;
        segment.id = QUuid::createUuid();
        segment.start = std::max(first - leadIn, 0.0);
        segment.end = std::min(end, duration);
        segment.scale = scale;
        segment.focus = focus;
        segment.followCursor = true;
        segment.isAuto = true;
        segment.ease = true;
        segment.easeDuration = std::nullopt;
        segments.push_back(segment);
    }

    std::stable_sort(segments.begin(), segments.end(),
        [](const ZoomSegment &a, const ZoomSegment &b) { return a.start < b.start; });

    QList<ZoomSegment> merged;
    merged.reserve(segments.size());
    for (const ZoomSegment &s : segments) {
        if (merged.empty()) {
            merged.push_back(s);
            continue;
        }
        ZoomSegment &prev = merged.back();
        // An overlap gives a negative gap and passes this test too.
        if (s.start - prev.end <= mergeGap
            && aspectDistance(prev.focus, s.focus) <= 1.6 * maxClusterDistance) {
            const double prevLength = prev.end - prev.start;
            // Weights by length: 3 s at x 0.4 and 1 s at x 0.6 give w = 0.75 and x = 0.45. The
            // floor avoids a division by zero.
            const double w = prevLength / std::max(prevLength + (s.end - s.start), 0.000001);
            prev.focus = Point { prev.focus.x * w + s.focus.x * (1.0 - w),
                prev.focus.y * w + s.focus.y * (1.0 - w) };
            // The lower scale shows more of the picture, which suits a focus lying between two
            // places.
            prev.scale = std::min(prev.scale, s.scale);
            prev.end = std::max(prev.end, s.end);
        } else {
            // Too far apart to merge, so the earlier zoom gives way where the next one starts.
            if (s.start < prev.end)
                prev.end = s.start;
            merged.push_back(s);
        }
    }

    // Comes after merging, so short neighbours can join first and segments cut short above are
    // caught.
    merged.removeIf([this](const ZoomSegment &s) { return s.end - s.start < minSegment; });
    return merged;
}

} // namespace corvelle
