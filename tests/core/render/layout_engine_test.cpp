/*
 * Checks where the layout engine puts the screen and the camera on a 1920 by 1080 canvas, and how
 * it moves between layouts over time. Single layouts are held against worked-out numbers; the
 * transition tests then take those same frames as the end points of slides and fades. Overlapping
 * transitions are compared with a plain recursive form of the rule. The numbers rest on the
 * default look and camera style and on a transition of 0.6 s, so changing those defaults moves the
 * expectations here.
 */
#include "core/render/layout_engine.h"

#include "core/render/zoom_path.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace corvelle;

namespace {

const Size canvas { 1920, 1080 };

void expectRect(const Rect &actual, const Rect &expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.width, expected.width, tolerance);
    EXPECT_NEAR(actual.height, expected.height, tolerance);
}

// Allows 1e-9 for states whose progress is rounded differently: (2.3 - 2) / 0.6 comes out just
// below the 0.5 a test writes. Tests that use EXPECT_EQ on a state ask for equal doubles instead.
void expectState(const LayoutState &actual, const LayoutState &expected)
{
    expectRect(actual.screenFrame, expected.screenFrame);
    EXPECT_NEAR(actual.screenAlpha, expected.screenAlpha, 1e-9);
    EXPECT_NEAR(actual.screenRadius, expected.screenRadius, 1e-9);
    expectRect(actual.cameraFrame, expected.cameraFrame);
    EXPECT_NEAR(actual.cameraAlpha, expected.cameraAlpha, 1e-9);
    EXPECT_NEAR(actual.cameraRadius, expected.cameraRadius, 1e-9);
}

LayoutEngine engine(QList<LayoutSegment> segments = {}, bool hasCamera = true)
{
    return LayoutEngine(Look(), CameraStyle(), segments, 16.0 / 9.0, hasCamera);
}

// The layout state as the recursive definition gives it, to hold the iterative engine against.
LayoutState recursiveState(const LayoutEngine &e, double t, Size size)
{
    // Goes from the back so that the latest segment already started wins, which needs the segments
    // sorted by start. A start equal to t counts as started.
    for (qsizetype i = e.segments.size() - 1; i >= 0; --i) {
        const LayoutSegment &s = e.segments[i];
        if (s.start > t)
            continue;
        const LayoutKind prev = i == 0 ? e.camera.defaultLayout : e.segments[i - 1].layout;
        const LayoutState target = e.frames(s.layout, size);
        // Nothing moves when the layout stays the same, on a cut, or when the segment starts
        // within the first millisecond.
        if (prev == s.layout || s.start <= 0.001 || s.transition == LayoutTransition::cut)
            return target;
        const double p = (t - s.start) / e.transition;
        if (p >= 1)
            return target;
        // The change starts from what was on screen a microsecond earlier, which may itself be
        // halfway through a transition. The subtraction must give a smaller double: if it rounded
        // back to the start, the call would find the same segment again and never end.
        const LayoutState from = i == 0 ? e.frames(prev, size) : recursiveState(e, s.start - 0.000001, size);
        if (s.transition == LayoutTransition::fade)
            return LayoutState::crossFade(from, target, std::max(p, 0.0));
        return LayoutState::slide(from, target, Easing::easeInOutCubic(p));
    }
    return e.frames(e.camera.defaultLayout, size);
}

} // namespace

TEST(LayoutEngine, FramesOfEveryLayout)
{
    const LayoutEngine e = engine();
    const LayoutState bubble = e.frames(LayoutKind::bubble, canvas);
    // The margin is 0.07 * 1080 = 75.6, which leaves 1768.8 by 928.8. A 16:9 picture is limited by
    // the height there: 928.8 * 16 / 9 = 1651.2 wide, centred at (1920 - 1651.2) / 2 = 134.4.
    expectRect(bubble.screenFrame, { 134.4, 75.6, 1651.2, 928.8 });
    EXPECT_DOUBLE_EQ(bubble.screenRadius, 14);
    EXPECT_DOUBLE_EQ(bubble.screenAlpha, 1);
    // The side is 0.26 * 1080 = 280.8, set in by half the margin. A radius of half the side makes
    // it a circle.
    expectRect(bubble.cameraFrame, { 37.8, 37.8, 280.8, 280.8 });
    EXPECT_NEAR(bubble.cameraRadius, 140.4, 1e-9);
    EXPECT_DOUBLE_EQ(bubble.cameraAlpha, 1);

    const LayoutState split = e.frames(LayoutKind::split, canvas);
    // The camera takes 0.36 of the 1768.8 available, 636.768. After a gap of 37.8 the screen gets
    // the remaining 1094.232, and its 16:9 height of 615.5055 sets the height of both.
    expectRect(split.cameraFrame, { 75.6, 232.24725, 636.768, 615.5055 });
    expectRect(split.screenFrame, { 750.168, 232.24725, 1094.232, 615.5055 });
    EXPECT_DOUBLE_EQ(split.cameraAlpha, 1);
    EXPECT_DOUBLE_EQ(split.screenAlpha, 1);
    EXPECT_DOUBLE_EQ(split.cameraRadius, 18);

    const LayoutState full = e.frames(LayoutKind::cameraFull, canvas);
    expectRect(full.cameraFrame, { 75.6, 75.6, 1768.8, 928.8 });
    EXPECT_DOUBLE_EQ(full.cameraRadius, 18);
    // The invisible screen still has a frame: the bubble layout's, shrunk to 0.92 about its centre
    // (1651.2 * 0.92 = 1519.104).
    expectRect(full.screenFrame, { 200.448, 112.752, 1519.104, 854.496 });
    EXPECT_DOUBLE_EQ(full.screenAlpha, 0);

    const LayoutState hidden = e.frames(LayoutKind::hidden, canvas);
    // The hidden camera is the bubble shrunk to 0.6 about its centre: 280.8 * 0.6 = 168.48, and
    // 37.8 + 280.8 * 0.2 = 93.96.
    expectRect(hidden.cameraFrame, { 93.96, 93.96, 168.48, 168.48 });
    EXPECT_DOUBLE_EQ(hidden.cameraAlpha, 0);
    EXPECT_NEAR(hidden.cameraRadius, 84.24, 1e-9);
    expectRect(hidden.screenFrame, bubble.screenFrame);
}

TEST(LayoutEngine, CameraShapesCornersAndFillFrame)
{
    LayoutEngine e = engine();
    e.camera.shape = CameraShape::rectangle;
    e.camera.corner = CameraCorner::topRight;
    LayoutState s = e.frames(LayoutKind::bubble, canvas);
    // The rectangle is 4:3 at the same height, 280.8 * 4 / 3 = 374.4. Here y counts upwards from
    // the bottom edge, so a top corner has the large y and a bottom corner has 37.8.
    expectRect(s.cameraFrame, { 1920 - 37.8 - 374.4, 1080 - 37.8 - 280.8, 374.4, 280.8 });
    EXPECT_DOUBLE_EQ(s.cameraRadius, 16);
    e.camera.shape = CameraShape::roundedSquare;
    e.camera.corner = CameraCorner::bottomRight;
    s = e.frames(LayoutKind::bubble, canvas);
    expectRect(s.cameraFrame, { 1920 - 37.8 - 280.8, 37.8, 280.8, 280.8 });
    EXPECT_NEAR(s.cameraRadius, 280.8 * 0.22, 1e-9);
    e.camera.corner = CameraCorner::topLeft;
    expectRect(e.frames(LayoutKind::bubble, canvas).cameraFrame, { 37.8, 1080 - 37.8 - 280.8, 280.8, 280.8 });
    e.look.setFillFrame(true);
    // Filling the frame drops the 16:9 fit: the screen takes the whole area inside the margin.
    expectRect(e.frames(LayoutKind::bubble, canvas).screenFrame, { 75.6, 75.6, 1768.8, 928.8 });
}

TEST(LayoutEngine, WithoutCameraEveryLayoutIsHidden)
{
    const LayoutEngine e = engine({ LayoutSegment(2, LayoutKind::split, LayoutTransition::slide) }, false);
    const LayoutState hidden = e.frames(LayoutKind::hidden, canvas);
    for (LayoutKind kind : { LayoutKind::bubble, LayoutKind::split, LayoutKind::cameraFull })
        EXPECT_EQ(e.frames(kind, canvas), hidden);
    // The missing camera changes only the frames; the kind still follows the segments. At 2.3 the
    // slide therefore runs from hidden to hidden and shows no movement.
    EXPECT_EQ(e.kind(3), LayoutKind::split);
    EXPECT_EQ(e.kind(1), LayoutKind::bubble);
    EXPECT_EQ(e.state(2.3, canvas), hidden);
}

TEST(LayoutEngine, TransitionsBetweenLayouts)
{
    const LayoutEngine e = engine();
    const LayoutState bubble = e.frames(LayoutKind::bubble, canvas);
    const LayoutState split = e.frames(LayoutKind::split, canvas);
    const LayoutState hidden = e.frames(LayoutKind::hidden, canvas);
    const LayoutState full = e.frames(LayoutKind::cameraFull, canvas);
    // So far out that a microsecond before a start rounds back to the start itself.
    const double far = 1e11;
    const double farNext = far + 0.1;
    // Doubles near 1e11 lie about 0.000015 apart, so taking off a microsecond changes nothing. The
    // expected starting point is the next lower double instead, still within the first slide.
    const double beforeFarNext = std::nextafter(farNext, 0.0);

    struct Case {
        const char *name;
        QList<LayoutSegment> segments;
        double t;
        LayoutState expected;
    };
    // Progress is the time since the start over 0.6 s, then eased. At 2.15 it is 0.15 / 0.6 =
    // 0.25, and the cubic gives 4 * 0.25^3 = 0.0625; at 2.3 it is 0.5, which the easing leaves at
    // 0.5.
    const std::vector<Case> cases = {
        { "before any segment", { LayoutSegment(2, LayoutKind::split, LayoutTransition::slide) }, 1.9,
            bubble },
        { "slide halfway", { LayoutSegment(2, LayoutKind::split, LayoutTransition::slide) }, 2.3,
            LayoutState::slide(bubble, split, 0.5) },
        { "slide at 0.15 s", { LayoutSegment(2, LayoutKind::split, LayoutTransition::slide) }, 2.15,
            LayoutState::slide(bubble, split, 0.0625) },
        { "slide arrived", { LayoutSegment(2, LayoutKind::split, LayoutTransition::slide) }, 2.6, split },
        { "a cut applies at once", { LayoutSegment(2, LayoutKind::split, LayoutTransition::cut) }, 2.1,
            split },
        { "at the start, no transition", { LayoutSegment(0.001, LayoutKind::split, LayoutTransition::slide) },
            0.1, split },
        { "same layout twice",
            { LayoutSegment(0, LayoutKind::split, LayoutTransition::cut),
                LayoutSegment(2, LayoutKind::split, LayoutTransition::fade) },
            2.1, split },
        { "same as the default", { LayoutSegment(2, LayoutKind::bubble, LayoutTransition::slide) }, 2.1,
            bubble },
        { "a change during a slide far out on the timeline",
            { LayoutSegment(far, LayoutKind::split, LayoutTransition::slide),
                LayoutSegment(farNext, LayoutKind::cameraFull, LayoutTransition::slide) },
            far + 0.2,
            LayoutState::slide(
                LayoutState::slide(bubble, split, Easing::easeInOutCubic((beforeFarNext - far) / 0.6)), full,
                Easing::easeInOutCubic((far + 0.2 - farNext) / 0.6)) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectState(engine(c.segments).state(c.t, canvas), c.expected);
    }

    // A fade to hidden leaves the screen alone and fades the camera out in place, then in at its corner.
    const LayoutEngine fade = engine({ LayoutSegment(2, LayoutKind::hidden, LayoutTransition::fade) });
    // A quarter of the way through, the camera is still in the bubble's place. The factor 2 makes
    // its alpha reach 0 at the halfway point.
    const LayoutState early = fade.state(2.15, canvas);
    EXPECT_EQ(early.screenFrame, hidden.screenFrame);
    EXPECT_DOUBLE_EQ(early.screenAlpha, 1);
    EXPECT_EQ(early.cameraFrame, bubble.cameraFrame);
    EXPECT_NEAR(early.cameraAlpha, 1 - 2 * Easing::smoother(0.25), 1e-12);
    const LayoutState late = fade.state(2.45, canvas);
    EXPECT_EQ(late.cameraFrame, hidden.cameraFrame);
    EXPECT_DOUBLE_EQ(late.cameraAlpha, 0);
}

TEST(LayoutEngine, ChangeDuringATransitionStartsWhereItHadGot)
{
    const LayoutEngine e = engine({ LayoutSegment(2, LayoutKind::split, LayoutTransition::slide),
        LayoutSegment(2.2, LayoutKind::cameraFull, LayoutTransition::slide) });
    // The second slide begins after 0.2 s of the first, at about a third of its progress, so its
    // starting point is neither the bubble nor the split layout.
    const LayoutState reached = e.state(2.2 - 0.000001, canvas);
    EXPECT_EQ(reached,
        LayoutState::slide(e.frames(LayoutKind::bubble, canvas), e.frames(LayoutKind::split, canvas),
            Easing::easeInOutCubic((2.2 - 0.000001 - 2) / 0.6)));
    expectState(e.state(2.5, canvas),
        LayoutState::slide(reached, e.frames(LayoutKind::cameraFull, canvas), Easing::easeInOutCubic(0.5)));
    EXPECT_EQ(e.kind(2.1), LayoutKind::split);
    EXPECT_EQ(e.kind(2.2), LayoutKind::cameraFull);
}

TEST(LayoutEngine, ThousandsOfCloseSegmentsGiveTheSameNumbers)
{
    // Alternating layouts 0.01 s apart: every transition is still running when the next begins.
    QList<LayoutSegment> segments;
    const LayoutKind kinds[]
        = { LayoutKind::split, LayoutKind::cameraFull, LayoutKind::hidden, LayoutKind::bubble };
    for (int i = 0; i < 400; ++i)
        segments.push_back(LayoutSegment(
            1.0 + 0.01 * i, kinds[i % 4], i % 3 == 0 ? LayoutTransition::fade : LayoutTransition::slide));
    const LayoutEngine e = engine(segments);
    // The times fall before the first segment, among the overlapping ones, and after the last
    // transition has ended at 5.59. Equality is exact, so reordering the engine's arithmetic can
    // fail this even when the picture looks the same.
    for (double t : { 0.5, 1.0, 1.005, 2.337, 4.99, 5.2, 6.0 })
        EXPECT_EQ(e.state(t, canvas), recursiveState(e, t, canvas)) << t;

    // Far more than a recursion could take.
    segments.clear();
    for (int i = 0; i < 300000; ++i)
        segments.push_back(LayoutSegment(1.0 + 0.0001 * i, kinds[i % 2], LayoutTransition::slide));
    const LayoutEngine deep = engine(segments);
    // The last segment starts at 30.9999 and 0.0001 s is far below 0.6 s, so the chain of
    // unfinished slides reaches back to the first segment. The check is mainly that the call
    // returns.
    const LayoutState s = deep.state(31.0, canvas);
    EXPECT_GT(s.screenFrame.width, 0);
}

TEST(LayoutEngine, AspectFit)
{
    // A wide picture is limited by the width: 1000 * 9 / 16 = 562.5, centred at (1000 - 562.5) / 2
    // = 218.75.
    expectRect(LayoutEngine::aspectFit(16.0 / 9.0, { 0, 0, 1000, 1000 }), { 0, 218.75, 1000, 562.5 });
    expectRect(LayoutEngine::aspectFit(0.5, { 0, 0, 1000, 1000 }), { 250, 0, 500, 1000 });
    const Rect r { 10, 20, 300, 400 };
    // A zero aspect or an empty rectangle gives no ratio to fit, so the rectangle comes back
    // unchanged.
    EXPECT_EQ(LayoutEngine::aspectFit(0, r), r);
    EXPECT_EQ(LayoutEngine::aspectFit(1.5, Rect { 0, 0, 0, 100 }), (Rect { 0, 0, 0, 100 }));
}
