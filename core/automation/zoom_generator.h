#pragma once

#include "core/model/edits.h"
#include "core/model/input_event.h"

#include "core/model/geometry.h"

#include <QList>

#include <QList>

namespace corvelle {

// Proposes automatic zoom segments from where the user clicked and typed: activity close in time and on
// screen forms a cluster, each cluster one zoom that pushes in a little before it and lets go a little
// after (earlier when the pointer travels away), neighbours aiming at nearly the same place merge, and
// anything shorter than minSegment is dropped. The result is sorted by start and free of overlaps.
struct ZoomGenerator {
    // One click or key press considered for zooming; a key press takes the point of the last click.
    struct Activity {
        double t = 0;
        Point p;
        bool isKey = false;
        bool operator==(const Activity &) const = default;
    };

    double defaultScale = 2.0;
    double minScale = 1.3;
    double leadIn = 0.9;
    double holdAfter = 1.8;
    double maxClusterGap = 3.0;
    double maxClusterDistance = 0.22;
    double mergeGap = 1.2;
    double farTravel = 0.4;
    double minSegment = 1.0;
    double aspect = 16.0 / 9.0;

    ZoomGenerator() = default;
    ZoomGenerator(double defaultScale, double aspect);

    QList<ZoomSegment> generate(const QList<InputEvent> &events, double duration) const;

    bool operator==(const ZoomGenerator &) const = default;

    // Distance in which a unit across and a unit down weigh as they do on the recorded picture.
    double aspectDistance(Point a, Point b) const;
};

} // namespace corvelle
