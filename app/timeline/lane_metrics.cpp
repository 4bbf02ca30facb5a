/*
 * Turns a project and the size of the lanes area into the timeline's geometry: vertical lane
 * positions from one fixed row order, and a horizontal scale in points per second. The scale takes
 * its stack height from the metrics, so those are built first.
 */
#include "app/timeline/lane_metrics.h"

#include "core/model/project.h"

#include <algorithm>
#include <cmath>

namespace corvelle {

LaneMetrics LaneMetrics::of(const Project &project)
{
    return LaneMetrics { project.edits.hasCallouts(), int(project.overlayLanes.size()) };
}

QList<LaneMetrics::Lane> LaneMetrics::lanes(bool hasOverlays)
{
    if (hasOverlays)
        return {Lane::zoom, Lane::layout, Lane::speed, Lane::overlays, Lane::main, Lane::audio};
    return {Lane::zoom, Lane::layout, Lane::speed, Lane::main, Lane::audio};
}

double LaneMetrics::rowHeight(Lane lane)
{
    switch (lane) {
    case Lane::zoom: return 34;
    case Lane::layout: return 34;
    case Lane::speed: return 30;
    case Lane::overlays: return 32;
    case Lane::main: return 52;
    case Lane::audio: return 40;
    }
    return 0;
}

double LaneMetrics::y(Lane lane, bool hasOverlays, int overlayLaneCount)
{
    // A short walk over the shown lanes; no list is built.
    static constexpr Lane order[] = {Lane::zoom, Lane::layout, Lane::speed, Lane::overlays, Lane::main, Lane::audio};
    // Overlay-clip lanes have no entry in the order; their pitch is added just before audio.
    // Without callouts and with two such lanes, audio starts at 42 + 34 + 34 + 30 + 30 + 52 + 80 =
    // 302.
    double y = firstLaneTop;
    for (Lane l : order) {
        if (l == Lane::overlays && !hasOverlays)
            continue;
        if (l == Lane::main)
            y += gapBeforeMain;
        if (l == Lane::audio)
            y += overlayLanePitch * std::max(overlayLaneCount, 0);
        if (l == lane)
            return y;
        y += rowHeight(l);
    }
    return y;
}

TimeScale TimeScale::compute(double width, double height, double duration, double zoom, const LaneMetrics &metrics)
{
    TimeScale s;
    s.viewportWidth = (width - labelWidth) - 14;
    s.usableWidth = s.viewportWidth - 12;
    const double d = (std::isfinite(duration) && duration > 0) ? duration : 0.1;
    s.duration = d;
    // Written so that NaN lands on 0.
    const double z = zoom > 0 ? std::min(zoom, 1.0) : 0.0;
    // Zoom 0 makes the power 1, fitting the duration into the usable width less addRoom. Zoom 1
    // multiplies that by 12, or by d / 20 beyond 240 s: 30 times for 600 s.
    s.pps = std::min((std::max(s.usableWidth - addRoom, 1.0) / d) * std::pow(std::max(d / 20, 12.0), z), maxLaneWidth / d);
    s.contentWidth = std::max(s.usableWidth, addRoom + d * s.pps + 12);
    s.lanesHeight = metrics.lanesHeight();
    s.viewportHeight = std::max(height - 20, 40.0);
    return s;
}

} // namespace corvelle
