#pragma once

#include <QList>

namespace corvelle {

struct Project;

// The vertical geometry of the timeline's lane stack: which lanes are shown, in which order, and where
// each starts. Rebuilt from the project on every layout pass; never stored.
struct LaneMetrics {
    // Case order is the lane order from top to bottom.
    enum class Lane { zoom = 0, layout = 1, speed = 2, overlays = 3, main = 4, audio = 5 };

    static constexpr double firstLaneTop = 42;
    static constexpr double gapBeforeMain = 30;
    static constexpr double overlayLanePitch = 40;
    static constexpr double stackTopPadding = 6;

    // The callout lane is shown (the project has at least one callout).
    bool hasOverlays = false;
    // Number of overlay-clip lanes of the project.
    int overlayLaneCount = 0;

    static LaneMetrics of(const Project &project);

    static QList<Lane> lanes(bool hasOverlays);
    static double rowHeight(Lane lane);
    static double trackHeight(Lane lane) { return rowHeight(lane) - 6; }
    // Top of a lane inside the lane stack; a lane not shown (the callout lane without callouts) answers
    // the bottom of the audio row.
    static double y(Lane lane, bool hasOverlays, int overlayLaneCount);
    double y(Lane lane) const { return y(lane, hasOverlays, overlayLaneCount); }
    // Top of overlay-clip lane i (between the main and the audio lane).
    double overlayLaneY(int index) const { return y(Lane::main) + 52 + overlayLanePitch * index; }
    // The whole stack: down to the audio row's bottom, drawn 6 pt below the content's top.
    double lanesHeight() const { return y(Lane::audio) + 46; }

    bool operator==(const LaneMetrics &) const = default;
};

// The horizontal time scale of the timeline, computed by the panel from the lanes area's size.
struct TimeScale {
    static constexpr double labelWidth = 92;
    static constexpr double addRoom = 150;
    // The lanes never reach further than this (2^24 pt, a day at 194 pt/s): a longer timeline's scale
    // is held so that it ends here, and an x beyond it is drawn at it. Text is placed in 26.6 fixed
    // point (±2^25 pt) before the scroll moves it, and device pixels are ints: no duration may take
    // the painting or the scrolling past them.
    static constexpr double maxLaneWidth = 16777216;

    double usableWidth = 0;   // W
    double viewportWidth = 0; // the visible width of the lanes
    double pps = 1;           // points per second
    double contentWidth = 0;
    double lanesHeight = 0;
    double viewportHeight = 40;
    double duration = 0.1; // the duration the scale was made for (0.1 for an unusable one)

    // width and height: the lanes area. duration: the player's; zoom: the editor's, clamped to 0...1.
    // pps is held at maxLaneWidth / duration.
    static TimeScale compute(double width, double height, double duration, double zoom, const LaneMetrics &metrics);
};

} // namespace corvelle
