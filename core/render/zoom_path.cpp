/*
 * Works out which part of the screen picture is visible at a given time. The ZoomPath constructor
 * turns zoom segments into time-ordered boundaries, each the start of a move toward a segment's
 * view or back to the full picture. state() replays the boundaries up to the requested time, asks
 * target() where each move is heading and blends with ZoomState::interpolate along an Easing
 * curve. Nothing is kept between calls, so times may be asked for in any order.
 */
#include "core/render/zoom_path.h"

#include <algorithm>
#include <cmath>

namespace corvelle {

namespace {

// Raised to low first, then lowered to high: with low > high the result is high.
double raiseThenLower(double value, double low, double high)
{
    return std::min(std::max(value, low), high);
}

} // namespace

Rect ZoomState::viewport() const
{
    if (crop.width >= 0.999 && crop.height >= 0.999) {
        const double v = 1.0 / scale;
        return Rect { center.x - v / 2.0, center.y - v / 2.0, v, v };
    }
    const double w = std::min(crop.width / scale, 1.0);
    const double h = std::min(crop.height / scale, 1.0);
    double x = center.x - w / 2.0;
    if (!(x > 0))
        x = 0;
    x = std::min(x, 1.0 - w);
    double y = center.y - h / 2.0;
    if (!(y > 0))
        y = 0;
    y = std::min(y, 1.0 - h);
    return Rect { x, y, w, h };
}

// At scale 2, h is 0.25, so the centre is held within 0.25 to 0.75 and the view stays inside the
// source. The crop is not carried over: the result has the full one.
ZoomState ZoomState::clamped() const
{
    const double s = std::max(scale, 1.0);
    const double h = 0.5 / s;
    return ZoomState(s, Point { raiseThenLower(center.x, h, 1.0 - h), raiseThenLower(center.y, h, 1.0 - h) });
}

// Blends the visible rects, not the scales: halfway from scale 1 to scale 4 the width is 0.625, so
// the scale is 1.6 and not 2.5. The result's scale comes from the width alone.
ZoomState ZoomState::interpolate(const ZoomState &from, const ZoomState &to, double progress)
{
    const Rect a = from.viewport();
    const Rect b = to.viewport();
    const double x = a.x + progress * (b.x - a.x);
    const double y = a.y + progress * (b.y - a.y);
    const double w = a.width + progress * (b.width - a.width);
    const double h = a.height + progress * (b.height - a.height);
    const double scale = std::max(1.0 / std::max(w, 0.000001), 1.0);
    const double half = 0.5 / scale;
    return ZoomState(scale,
        Point {
            raiseThenLower(x + w / 2.0, half, 1.0 - half), raiseThenLower(y + h / 2.0, half, 1.0 - half) });
}

namespace Easing {

double easeOutCubic(double x)
{
    const double c = std::clamp(x, 0.0, 1.0);
    return 1.0 - (1.0 - c) * (1.0 - c) * (1.0 - c);
}

double smoother(double x)
{
    const double c = std::clamp(x, 0.0, 1.0);
    const double c3 = c * c * c;
    return 6.0 * c3 * c * c - 15.0 * c3 * c + 10.0 * c3;
}

double easeInOutCubic(double x)
{
    if (x >= 1.0)
        return 1.0;
    if (!(x >= 0.0))
        return 0.0;
    // Both halves give 0.5 at x = 0.5, so the curve has no jump there.
    if (x < 0.5)
        return 4.0 * x * x * x;
    const double r = 2.0 - 2.0 * x;
    return 1.0 - r * r * r / 2.0;
}

double zoomCurve(double x, bool eased)
{
    if (eased)
        return smoother(x);
    return std::max(std::min(x, 1.0), 0.0);
}

} // namespace Easing

ZoomPath::ZoomPath(
    const QList<ZoomSegment> &input, std::shared_ptr<const CursorPath> cursorPath, double transitionLength)
    : transition(transitionLength)
    , cursor(std::move(cursorPath))
{
    for (const ZoomSegment &segment : input) {
        if (segment.start < segment.end)
            segments.push_back(segment);
    }
    std::stable_sort(segments.begin(), segments.end(),
        [](const ZoomSegment &a, const ZoomSegment &b) { return a.start < b.start; });

    for (qsizetype i = 0; i < segments.size(); ++i) {
        const ZoomSegment &s = segments[i];
        // The lower bound of 0.1 s keeps the divisions by duration in state() away from zero.
        const double d = std::max(std::min(s.easeDuration.value_or(transition), 3.0), 0.1);
        boundaries.push_back({ s.start, int(i), s.ease, d });
        // The move back out is left out when the next zoom starts within the gap or overlaps: a
        // zoom ending at 5.0 s followed by one at 5.4 s moves straight across.
        if (i + 1 == segments.size() || segments[i + 1].start - s.end > handoverGap)
            boundaries.push_back({ s.end, std::nullopt, s.ease, d });
    }
    std::stable_sort(boundaries.begin(), boundaries.end(),
        [](const Boundary &a, const Boundary &b) { return a.time < b.time; });
}

ZoomState ZoomPath::target(std::optional<int> index, double time) const
{
    if (!index)
        return ZoomState::identity();
    const ZoomSegment &s = segments[*index];
    const double scale = std::max(s.scale, 1.0);
    const double h = 0.5 / scale;
    Point focus = s.focus;
    if (s.followCursor && cursor) {
        if (const auto p = cursor->position(time)) {
            // The dead zone reaches 0.55 of the half-view from the centre. At scale 2, r is
            // 0.1375: with the focus at 0.5, a cursor at 0.6 moves nothing, and one at 0.8 moves
            // the centre to 0.6625.
            const double r = 0.55 * h;
            const auto follow = [r](double position, double centre) {
                const double d = position - centre;
                if (d > r)
                    return centre + (d - r);
                if (d < -r)
                    return centre + (d + r);
                return centre;
            };
            focus = Point { follow(p->x, focus.x), follow(p->y, focus.y) };
        }
    }
    return ZoomState(
        scale, Point { raiseThenLower(focus.x, h, 1.0 - h), raiseThenLower(focus.y, h, 1.0 - h) });
}

ZoomState ZoomPath::state(double time) const
{
    if (boundaries.empty() || time < boundaries.front().time)
        return ZoomState::identity();
    ZoomState current = ZoomState::identity();
    const Boundary *prev = &boundaries.front();
    for (std::size_t i = 1; i < boundaries.size() && boundaries[i].time <= time; ++i) {
        const Boundary &b = boundaries[i];
        // A boundary that arrives before the previous move is done cuts it short, and the next
        // move starts from the state reached, without a jump. With a duration of 0.9 s and a
        // boundary 0.6 s later, p is 0.67 and the eased progress about 0.79.
        const double p = (b.time - prev->time) / prev->duration;
        current
            = ZoomState::interpolate(current, target(prev->target, b.time), Easing::zoomCurve(p, prev->ease));
        prev = &b;
    }
    // Past the duration the curve stays at 1, so the result rests on the target, which is still
    // evaluated at the current time and keeps following the cursor.
    const double p = (time - prev->time) / prev->duration;
    return ZoomState::interpolate(current, target(prev->target, time), Easing::zoomCurve(p, prev->ease));
}

} // namespace corvelle
