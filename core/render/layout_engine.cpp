/*
 * Works out where the screen and camera pictures sit at a given moment. LayoutEngine::frames holds
 * the settled geometry of each layout kind, while LayoutEngine::state picks the segment in force,
 * walks back through transitions that overlap, and then folds them forward with slide or
 * crossFade. The constructor sorts the segments by start, and both kind and state search from the
 * back, so they depend on that order. After construction the queries only read the members.
 */
#include "core/render/layout_engine.h"

#include "core/render/zoom_path.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace corvelle {

namespace {

// Distance in seconds before a segment's start at which state() looks for what that segment's
// transition leaves from.
constexpr double stepBack = 0.000001;

// x is not clamped, so a value outside 0..1 extrapolates.
double lerp(double a, double b, double x)
{
    return a + (b - a) * x;
}

Rect lerp(const Rect &a, const Rect &b, double x)
{
    return Rect { lerp(a.x, b.x, x), lerp(a.y, b.y, x), lerp(a.width, b.width, x),
        lerp(a.height, b.height, x) };
}

// Takes dx off both the left and the right side and dy off both the bottom and the top, so the
// centre stays put and the width shrinks by 2 * dx.
Rect insetBy(const Rect &r, double dx, double dy)
{
    return Rect { r.x + dx, r.y + dy, r.width - 2.0 * dx, r.height - 2.0 * dy };
}

double midX(const Rect &r)
{
    return r.x + r.width / 2.0;
}

double midY(const Rect &r)
{
    return r.y + r.height / 2.0;
}

} // namespace

// Moves linearly in x; the caller applies the easing first.
LayoutState LayoutState::slide(const LayoutState &from, const LayoutState &to, double x)
{
    LayoutState s;
    s.screenFrame = lerp(from.screenFrame, to.screenFrame, x);
    s.screenAlpha = lerp(from.screenAlpha, to.screenAlpha, x);
    s.screenRadius = lerp(from.screenRadius, to.screenRadius, x);
    s.cameraFrame = lerp(from.cameraFrame, to.cameraFrame, x);
    s.cameraAlpha = lerp(from.cameraAlpha, to.cameraAlpha, x);
    s.cameraRadius = lerp(from.cameraRadius, to.cameraRadius, x);
    return s;
}

// Screen and camera are decided separately, so one can stay still while the other fades. Progress
// is eased in here, so callers pass it raw.
LayoutState LayoutState::crossFade(const LayoutState &from, const LayoutState &to, double progress)
{
    const double x = std::clamp(progress, 0.0, 1.0);
    const double x3 = x * x * x;
    // A quintic ease, flat at both ends. For x = 0.25 it gives about 0.104, so a picture that is
    // fading out still has about 79% of its opacity.
    const double eased = 6.0 * x3 * x * x - 15.0 * x3 * x + 10.0 * x3;

    // What stays put is left alone; what changes fades out in place, then in at its new place.
    const auto decide
        = [eased](const Rect &fromFrame, double fromAlpha, double fromRadius, const Rect &toFrame,
              double toAlpha, double toRadius, Rect &frame, double &alpha, double &radius) {
              if (LayoutEngine::nearlyEqual(fromFrame, toFrame) && std::abs(fromAlpha - toAlpha) < 0.001) {
                  frame = toFrame;
                  alpha = toAlpha;
                  radius = toRadius;
              } else if (eased < 0.5) {
                  // Both branches reach zero opacity at eased = 0.5, which hides the jump from the
                  // old frame to the new one.
                  frame = fromFrame;
                  alpha = (1.0 - 2.0 * eased) * fromAlpha;
                  radius = fromRadius;
              } else {
                  frame = toFrame;
                  alpha = (2.0 * eased - 1.0) * toAlpha;
                  radius = toRadius;
              }
          };
    LayoutState s;
    decide(from.screenFrame, from.screenAlpha, from.screenRadius, to.screenFrame, to.screenAlpha,
        to.screenRadius, s.screenFrame, s.screenAlpha, s.screenRadius);
    decide(from.cameraFrame, from.cameraAlpha, from.cameraRadius, to.cameraFrame, to.cameraAlpha,
        to.cameraRadius, s.cameraFrame, s.cameraAlpha, s.cameraRadius);
    return s;
}

LayoutEngine::LayoutEngine(const Look &look, const CameraStyle &camera, const QList<LayoutSegment> &segments,
    double sourceAspect, bool hasCamera)
    : look(look)
    , camera(camera)
    , segments(segments)
    , sourceAspect(sourceAspect)
    , hasCamera(hasCamera)
{
    // `this->` is needed because the parameter of the same name is const and hides the member. The
    // stable sort keeps segments with equal starts in their given order, and the backward searches
    // then pick the last of them.
    std::stable_sort(this->segments.begin(), this->segments.end(),
        [](const LayoutSegment &a, const LayoutSegment &b) { return a.start < b.start; });
}

Rect LayoutEngine::aspectFit(double a, const Rect &r)
{
    // Written as negated comparisons so that not-a-number also returns the rect unchanged.
    if (!(a > 0) || !(r.width > 0) || !(r.height > 0))
        return r;
    // A narrower aspect uses the full height, a wider one the full width. In a 1600 by 900 rect at
    // the origin, aspect 1 gives 900 by 900 at x = 350, and aspect 2 gives 1600 by 800 at y = 50.
    if (a < r.width / r.height)
        return Rect { midX(r) - a * r.height / 2.0, r.y, a * r.height, r.height };
    return Rect { r.x, midY(r) - (r.width / a) / 2.0, r.width, r.width / a };
}

// Every component must differ by less than half a pixel.
bool LayoutEngine::nearlyEqual(const Rect &a, const Rect &b)
{
    return std::abs(a.x - b.x) < 0.5 && std::abs(a.y - b.y) < 0.5 && std::abs(a.width - b.width) < 0.5
        && std::abs(a.height - b.height) < 0.5;
}

// Sizes follow the canvas's shorter side, so a layout keeps its proportions at any resolution: u
// is 1 at 1920 by 1080 and 2 at 3840 by 2160.
LayoutState LayoutEngine::frames(LayoutKind kind, Size canvas) const
{
    const double W = canvas.width;
    const double H = canvas.height;
    const double m = std::min(W, H);
    const double u = m / 1080.0;
    const double pad = m * look.padding;
    const Rect area { pad, pad, W - 2.0 * pad, H - 2.0 * pad };
    const Rect screen = look.fillFrame() ? area : aspectFit(sourceAspect, area);
    const double screenRadius = u * look.cornerRadius;

    // On a 1920 by 1080 canvas a rectangle camera of size 0.2 is 288 by 216 with a margin of 37.8,
    // so a right-hand corner puts it at x = 1594.2.
    const double ch = m * camera.size;
    const double cw = camera.shape == CameraShape::rectangle ? ch * 4.0 / 3.0 : ch;
    const double g = m * 0.035;
    Point origin;
    switch (camera.corner) {
    case CameraCorner::bottomLeft:
        origin = { g, g };
        break;
    case CameraCorner::bottomRight:
        origin = { W - g - cw, g };
        break;
    case CameraCorner::topLeft:
        origin = { g, H - g - ch };
        break;
    case CameraCorner::topRight:
        origin = { W - g - cw, H - g - ch };
        break;
    }
    const Rect bubble { origin.x, origin.y, cw, ch };
    double bubbleRadius = 0;
    switch (camera.shape) {
    case CameraShape::circle:
        bubbleRadius = std::min(cw, ch) / 2.0;
        break;
    case CameraShape::roundedSquare:
        bubbleRadius = ch * 0.22;
        break;
    case CameraShape::rectangle:
        bubbleRadius = 16.0 * u;
        break;
    }

    LayoutState s;
    // Without a camera every kind is laid out as hidden, which leaves the screen at full opacity.
    switch (hasCamera ? kind : LayoutKind::hidden) {
    case LayoutKind::bubble:
        s = { screen, 1, screenRadius, bubble, 1, bubbleRadius };
        break;
    case LayoutKind::hidden:
        // The hidden camera keeps the bubble's centre at 60% of its size and radius, so a slide
        // between the two grows or shrinks it in place while its opacity changes.
        s = { screen, 1, screenRadius, insetBy(bubble, bubble.width * 0.2, bubble.height * 0.2), 0,
            0.6 * bubbleRadius };
        break;
    case LayoutKind::cameraFull:
        s = { insetBy(screen, screen.width * 0.04, screen.height * 0.04), 0, screenRadius, area, 1,
            std::max(screenRadius, 18.0 * u) };
        break;
    case LayoutKind::split: {
        const double gap = std::max(pad / 2.0, 18.0 * u);
        const double cameraWidth = area.width * 0.36;
        // Only the size and y of this fit are used. x is recomputed below so that camera, gap and
        // screen are centred as one group, which matters when the height limits the screen and
        // leaves width over.
        const Rect fitted = aspectFit(sourceAspect,
            Rect { area.x + cameraWidth + gap, area.y, area.width - cameraWidth - gap, area.height });
        const double cameraHeight = std::max(fitted.height, area.height * 0.55);
        const double cameraX = area.x + (area.width - (cameraWidth + gap + fitted.width)) / 2.0;
        const double cameraY = midY(area) - cameraHeight / 2.0;
        const Rect screenRect { cameraX + cameraWidth + gap, fitted.y, fitted.width, fitted.height };
        s = { screenRect, 1, screenRadius, Rect { cameraX, cameraY, cameraWidth, cameraHeight }, 1,
            std::max(screenRadius, 18.0 * u) };
        break;
    }
    }
    return s;
}

// Gives the kind of the last segment started by `time`, or the default before the first. It
// switches at the segment's start, without regard to transitions or hasCamera.
LayoutKind LayoutEngine::kind(double time) const
{
    for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
        if (it->start <= time)
            return it->layout;
    }
    return camera.defaultLayout;
}

LayoutState LayoutEngine::state(double time, Size canvas) const
{
    // A transition that starts while the previous one runs starts from the state just before it, which may
    // itself be mid-transition. Walk back to the first state that is settled, then evaluate forward:
    // thousands of close segments must not each cost a stack frame.
    struct Pending {
        qsizetype index;
        double progress;
    };
    // Unfinished transitions, newest first. With 0.6 s transitions starting at 1.0 and 1.3, time
    // 1.5 stores progress 0.33 for the second, then about 0.5 for the first, and the base is the
    // default layout.
    std::vector<Pending> pending;
    LayoutState base;
    double t = time;
    // Each step looks at an earlier time, so its segment lies at or before the one found last.
    qsizetype searchEnd = segments.size();
    for (;;) {
        std::optional<qsizetype> found;
        for (qsizetype i = searchEnd; i-- > 0;) {
            if (segments[i].start <= t) {
                found = i;
                break;
            }
        }
        if (!found) {
            base = frames(camera.defaultLayout, canvas);
            break;
        }
        const qsizetype i = *found;
        const LayoutSegment &s = segments[i];
        const LayoutKind prev = i == 0 ? camera.defaultLayout : segments[i - 1].layout;
        const LayoutState target = frames(s.layout, canvas);
        // These cases have nothing to animate, so the target counts as settled and earlier
        // transitions no longer matter.
        if (prev == s.layout || s.start <= 0.001 || s.transition == LayoutTransition::cut) {
            base = target;
            break;
        }
        const double p = (t - s.start) / transition;
        if (p >= 1) {
            base = target;
            break;
        }
        pending.push_back({ i, p });
        // No segment comes before the first, so its transition leaves from the settled default
        // layout.
        if (i == 0) {
            base = frames(prev, canvas);
            break;
        }
        // Far out on the timeline the microsecond step is lost to rounding; the time must still fall
        // before this segment's start, or the walk would find the same segment for ever.
        t = s.start - stepBack;
        if (!(t < s.start))
            t = std::nextafter(s.start, -std::numeric_limits<double>::infinity());
        searchEnd = i + 1;
    }

    // Oldest first: each result is the starting state of the next transition.
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
        const LayoutSegment &s = segments[it->index];
        const LayoutState target = frames(s.layout, canvas);
        // crossFade eases its own progress, whereas slide is linear and needs it eased here. A cut
        // never gets this far, because the walk treats it as settled.
        if (s.transition == LayoutTransition::fade)
            base = LayoutState::crossFade(base, target, std::max(it->progress, 0.0));
        else
            base = LayoutState::slide(base, target, Easing::easeInOutCubic(it->progress));
    }
    return base;
}

} // namespace corvelle
