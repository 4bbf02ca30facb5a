#include "core/automation/pause_finder.h"

#include <algorithm>

namespace corvelle::PauseFinder {

namespace {

// Moves alone are no activity: hovering over the screen while thinking is still a pause.
bool isActivity(InputEventType type)
{
    switch (type) {
    case InputEventType::down:
    case InputEventType::up:
    case InputEventType::key:
    case InputEventType::scroll:
    case InputEventType::drag:
        return true;
    default:
        return false;
    }
}

constexpr double kActivityReach = 0.15;
// Range ends are sums and differences of seconds: a gap of exactly the minimum length may come out a
// hair shorter in binary, and must still count as exactly that long.
constexpr double kSlack = 1e-9;

} // namespace

QList<TimeRange> pauses(const QList<TimeRange> &speech, const QList<InputEvent> &events, const TimeRange &within,
                        double minLength, double keep)
{
    QList<TimeRange> busy = speech;
    for (const InputEvent &event : events) {
        if (isActivity(event.type))
            busy.append(TimeRange(event.t - kActivityReach, event.t + kActivityReach));
    }
    std::stable_sort(busy.begin(), busy.end(), [](const TimeRange &a, const TimeRange &b) { return a.start < b.start; });

    QList<TimeRange> gaps;
    double cursor = within.start;
    for (const TimeRange &range : busy) {
        if (!(cursor < range.end))
            continue;
        if (cursor < range.start)
            gaps.append(TimeRange(cursor, std::min(range.start, within.end)));
        cursor = std::max(cursor, range.end);
        if (cursor >= within.end)
            break;
    }
    if (cursor < within.end)
        gaps.append(TimeRange(cursor, within.end));

    QList<TimeRange> result;
    for (const TimeRange &gap : gaps) {
        if (gap.duration() < minLength - kSlack)
            continue;
        // Ends that touch the searched range have no neighbour to keep quiet for.
        const double start = gap.start <= within.start + 0.01 ? gap.start : gap.start + keep / 2;
        const double end = gap.end >= within.end - 0.01 ? gap.end : gap.end - keep / 2;
        const TimeRange shortened(start, end);
        if (shortened.duration() > 0.1)
            result.append(shortened);
    }
    return result;
}

} // namespace corvelle::PauseFinder
