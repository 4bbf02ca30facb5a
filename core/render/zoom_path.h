#pragma once

#include "core/automation/cursor_path.h"
#include "core/model/edits.h"
#include "core/model/geometry.h"

#include <QList>

#include <QList>
#include <memory>
#include <optional>
#include <vector>

#include <vector>

namespace corvelle {

// How much of the screen picture is shown: magnification, centre in normalised source coordinates (top-left
// origin) and the fraction of the source visible at scale 1 (narrowed by the frame renderer when the frame
// has another aspect).
struct ZoomState {
    double scale = 1;
    Point center { 0.5, 0.5 };
    Size crop { 1, 1 };

    ZoomState() = default;
    ZoomState(double scale, Point center)
        : scale(scale)
        , center(center)
    {
    }

    static ZoomState identity() { return {}; }

    // The visible rect of the source, normalised, top-left origin. At full crop it is not clamped to the
    // source; with a narrowed crop it always lies inside it.
    Rect viewport() const;
    ZoomState clamped() const;
    static ZoomState interpolate(const ZoomState &from, const ZoomState &to, double progress);

    bool operator==(const ZoomState &) const = default;
};

// Curves from [0, 1] to [0, 1], shared by zooms, layout transitions and the demo generator.
namespace Easing {

double easeOutCubic(double x);
double smoother(double x);
double easeInOutCubic(double x);
double zoomCurve(double x, bool eased);

} // namespace Easing

// The zoom state over time from the project's zoom segments: timed moves in and out, eased or linear,
// cursor following with a dead zone, and direct hand-over between zooms less than handoverGap apart.
// A value; the cursor path it consults is immutable and shared.
struct ZoomPath {
    struct Boundary {
        double time = 0;
        std::optional<int> target; // index into segments; absent is "no zoom"
        bool ease = true;
        double duration = 0;
        bool operator==(const Boundary &) const = default;
    };

    double transition = 0.9;
    double handoverGap = 0.6;
    QList<ZoomSegment> segments;
    std::shared_ptr<const CursorPath> cursor;
    std::vector<Boundary> boundaries;

    ZoomPath() = default;
    ZoomPath(const QList<ZoomSegment> &segments, std::shared_ptr<const CursorPath> cursor, double transition);

    ZoomState state(double time) const;
    // The resting state a boundary moves toward at a time.
    ZoomState target(std::optional<int> index, double time) const;
};

} // namespace corvelle
