#pragma once

#include "core/model/edits.h"
#include "core/model/look.h"

#include <QRectF>
#include <QSizeF>

#include <QList>

#include <vector>

namespace corvelle {

// Where the screen and camera pictures sit on the canvas at one moment, in canvas pixels with the origin
// at the bottom left, with their opacity and corner radius.
struct LayoutState {
    Rect screenFrame;
    double screenAlpha = 1;
    double screenRadius = 0;
    Rect cameraFrame;
    double cameraAlpha = 1;
    double cameraRadius = 0;

    static LayoutState crossFade(const LayoutState &from, const LayoutState &to, double progress);
    static LayoutState slide(const LayoutState &from, const LayoutState &to, double progress);

    bool operator==(const LayoutState &) const = default;
};

// Decides the layout of screen and camera for any moment and canvas size from the look, the camera style
// and the layout segments, animating changes with a cut, slide or fade of `transition` seconds. A change
// that begins while the previous transition still runs starts from wherever that one had got to.
// A value with pure queries, read from several threads at once.
struct LayoutEngine {
    Look look;
    CameraStyle camera;
    QList<LayoutSegment> segments; // sorted by start
    double sourceAspect = 16.0 / 9.0;
    bool hasCamera = false;
    double transition = 0.6;

    LayoutEngine() = default;
    LayoutEngine(const Look &look, const CameraStyle &camera, const QList<LayoutSegment> &segments,
        double sourceAspect, bool hasCamera);

    LayoutState frames(LayoutKind kind, Size canvas) const;
    LayoutState state(double time, Size canvas) const;
    LayoutKind kind(double time) const;

    // The largest rect of the aspect centred in the rect; the rect itself for a degenerate aspect or rect.
    static Rect aspectFit(double aspect, const Rect &rect);
    static bool nearlyEqual(const Rect &a, const Rect &b);
};

} // namespace corvelle
