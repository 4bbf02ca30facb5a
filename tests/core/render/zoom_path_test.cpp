/*
 * Checks how a list of zoom segments becomes a view of the source at a given time. ZoomPath sorts
 * the usable segments and turns them into boundaries, the moments at which the view starts to move
 * to another target; state() eases between the views on each side of one. Coordinates are
 * fractions of the source, so the full view is scale 1 around (0.5, 0.5). The easing curves and
 * ZoomState are tested first because the path's expected numbers rest on them.
 */
#include "core/render/zoom_path.h"

#include "support/input_event_fixtures.h"

#include <gtest/gtest.h>

using namespace corvelle;
using namespace corvelle::fixtures;

namespace {

ZoomSegment zoom(double start, double end, double scale, Point focus, bool follow = false)
{
    ZoomSegment z(start, end, scale, focus, follow, false);
    return z;
}

void expectRect(const Rect &actual, const Rect &expected, double tolerance = 1e-12)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.width, expected.width, tolerance);
    EXPECT_NEAR(actual.height, expected.height, tolerance);
}

void expectState(const ZoomState &actual, double scale, Point center, double tolerance = 1e-12)
{
    EXPECT_NEAR(actual.scale, scale, tolerance);
    EXPECT_NEAR(actual.center.x, center.x, tolerance);
    EXPECT_NEAR(actual.center.y, center.y, tolerance);
}

} // namespace

TEST(Easing, Curves)
{
    // Below the middle the curve is 4t³, here 4 * 0.015625 = 0.0625; above it the curve mirrors
    // that, 1 - 0.0625 = 0.9375. Input outside 0 to 1 is held to the ends, and NaN counts as 0.
    EXPECT_DOUBLE_EQ(Easing::easeInOutCubic(0.25), 0.0625);
    EXPECT_DOUBLE_EQ(Easing::easeInOutCubic(0.75), 0.9375);
    EXPECT_DOUBLE_EQ(Easing::easeInOutCubic(-1), 0);
    EXPECT_DOUBLE_EQ(Easing::easeInOutCubic(std::nan("")), 0);
    EXPECT_DOUBLE_EQ(Easing::easeInOutCubic(2), 1);
    EXPECT_DOUBLE_EQ(Easing::smoother(0.5), 0.5);
    // From 6t⁵ - 15t⁴ + 10t³: 0.005859375 - 0.05859375 + 0.15625 = 0.103515625.
    EXPECT_DOUBLE_EQ(Easing::smoother(0.25), 0.103515625);
    EXPECT_DOUBLE_EQ(Easing::smoother(3), 1);
    EXPECT_DOUBLE_EQ(Easing::easeOutCubic(0.5), 0.875);
    // With `false` the curve is a straight line, still held to the range 0 to 1.
    EXPECT_DOUBLE_EQ(Easing::zoomCurve(0.25, false), 0.25);
    EXPECT_DOUBLE_EQ(Easing::zoomCurve(1.5, false), 1);
    EXPECT_DOUBLE_EQ(Easing::zoomCurve(-0.5, false), 0);
}

TEST(ZoomState, ViewportAndClamping)
{
    // The view is 1 / scale wide and centred on the point: 1 / 2 = 0.5, and 0.3 - 0.25 = 0.05 for
    // its left edge.
    expectRect(ZoomState(2, { 0.3, 0.4 }).viewport(), { 0.05, 0.15, 0.5, 0.5 });
    ZoomState narrowed(1, { 0.2, 0.5 });
    narrowed.crop = { 0.5625, 1 };
    // With a narrower crop the view is kept inside the source: 0.2 - 0.5625 / 2 would be negative,
    // so the left edge is 0.
    expectRect(narrowed.viewport(), { 0, 0, 0.5625, 1 });
    expectRect(ZoomState(2, { 0.1, 0.5 }).viewport(), { -0.15, 0.25, 0.5, 0.5 }); // full crop: not clamped

    // The scale is raised to 1 first, and at that scale the middle is the only centre that keeps
    // the view inside.
    const ZoomState clamped = ZoomState(0.5, { 0.1, 0.95 }).clamped();
    EXPECT_EQ(clamped, ZoomState(1, { 0.5, 0.5 }));
    EXPECT_EQ(ZoomState::identity(), ZoomState(1, { 0.5, 0.5 }));
}

TEST(ZoomPath, NoUsableSegmentsIsTheIdentity)
{
    // An empty list, a segment of no length and one that ends before it starts must all leave no
    // boundary behind.
    for (const QList<ZoomSegment> &segments : { QList<ZoomSegment> {},
             QList<ZoomSegment> { zoom(3, 3, 2, { 0.3, 0.3 }), zoom(5, 4, 2, { 0.3, 0.3 }) } }) {
        const ZoomPath path(segments, nullptr, 0.9);
        EXPECT_TRUE(path.boundaries.empty());
        for (double t : { -1.0, 0.0, 3.0, 4.5, 100.0 })
            EXPECT_EQ(path.state(t), ZoomState::identity()) << t;
    }
}

TEST(ZoomPath, EasesInAndOutOfOneZoom)
{
    const ZoomPath path({ zoom(2, 5, 2, { 0.3, 0.4 }) }, nullptr, 0.9);
    ASSERT_EQ(path.boundaries.size(), 2u);
    // The values are the time, the index of the segment moved to, whether to ease, and the
    // duration. An empty index, as in the next boundary, means going back to the full view.
    EXPECT_EQ(path.boundaries[0], (ZoomPath::Boundary { 2, 0, true, 0.9 }));
    EXPECT_EQ(path.boundaries[1], (ZoomPath::Boundary { 5, std::nullopt, true, 0.9 }));

    EXPECT_EQ(path.state(1.99), ZoomState::identity());
    // 0.45 s of 0.9 s is half the way. The rectangles are blended, not the scales: a width between
    // 1 and 0.5 is 0.75, hence a scale of 1 / 0.75 = 4/3 and not 1.5.
    const ZoomState half = path.state(2.45);
    expectRect(half.viewport(), { 0.025, 0.075, 0.75, 0.75 });
    expectState(half, 4.0 / 3.0, { 0.4, 0.45 });
    for (double t : { 2.9, 4.0, 4.99 }) {
        expectState(path.state(t), 2, { 0.3, 0.4 });
        expectRect(path.state(t).viewport(), { 0.05, 0.15, 0.5, 0.5 });
    }
    // The zoom out starts at the segment's end, so it is half done at 5.45 and complete at 5.9.
    expectState(path.state(5.45), 4.0 / 3.0, { 0.4, 0.45 });
    expectState(path.state(5.9), 1, { 0.5, 0.5 });
    expectState(path.state(50), 1, { 0.5, 0.5 });

    ZoomSegment linear = zoom(2, 5, 2, { 0.3, 0.4 });
    linear.ease = false;
    // 0.225 / 0.9 = 0.25 of the way in a straight line: the width is 1 - 0.25 * 0.5 = 0.875 and x
    // is 0.25 * 0.05 = 0.0125.
    expectRect(ZoomPath({ linear }, nullptr, 0.9).state(2.225).viewport(), { 0.0125, 0.0375, 0.875, 0.875 });
}

TEST(ZoomPath, EaseDurationsAreBounded)
{
    struct Case {
        std::optional<double> easeDuration;
        double expected;
    };
    // Without a value of its own the segment takes the path's 0.9. For this zoom of 3 s, 5 is cut
    // to 3 and 0 is raised to 0.1, and the result serves both the way in and the way out.
    for (const Case c : { Case { std::nullopt, 0.9 }, Case { 5, 3 }, Case { 0, 0.1 }, Case { 0.4, 0.4 } }) {
        ZoomSegment z = zoom(2, 5, 2, { 0.3, 0.4 });
        z.easeDuration = c.easeDuration;
        const ZoomPath path({ z }, nullptr, 0.9);
        EXPECT_DOUBLE_EQ(path.boundaries[0].duration, c.expected);
        EXPECT_DOUBLE_EQ(path.boundaries[1].duration, c.expected);
    }
}

TEST(ZoomPath, HandsOverBetweenCloseZooms)
{
    const ZoomSegment first = zoom(1, 3, 2, { 0.3, 0.4 });
    const ZoomSegment second = zoom(3.5, 6, 2, { 0.7, 0.6 });
    // Given in the wrong order on purpose: the index 1 expected below is the position after
    // sorting by start.
    const ZoomPath direct({ second, first }, nullptr, 0.9);
    // The gap of 0.5 s is short enough to drop the zoom out, so one boundary at 3.5 leads straight
    // from the first view to the second. With the gap of 0.7 s further down, both are kept and
    // there are four.
    ASSERT_EQ(direct.boundaries.size(), 3u);
    EXPECT_EQ(direct.boundaries[1], (ZoomPath::Boundary { 3.5, 1, true, 0.9 }));
    expectState(direct.state(3.4), 2, { 0.3, 0.4 });
    expectState(direct.state(3.95), 2, { 0.5, 0.5 }); // halfway between the two views, never zoomed out
    expectState(direct.state(4.4), 2, { 0.7, 0.6 });

    const ZoomPath outAndIn({ first, zoom(3.7, 6, 2, { 0.7, 0.6 }) }, nullptr, 0.9);
    ASSERT_EQ(outAndIn.boundaries.size(), 4u);
    // At 3.7 the zoom-out has got this far; the next zoom starts from there.
    const ZoomState frozen = ZoomState::interpolate(
        ZoomState(2, { 0.3, 0.4 }), ZoomState::identity(), Easing::smoother(0.7 / 0.9));
    EXPECT_EQ(outAndIn.state(3.7), frozen);
    EXPECT_LT(outAndIn.state(3.7).scale, 2);
    // At 4.0 the second zoom has run 0.3 s of its 0.9 s, counted from the frozen view and not from
    // the full one.
    const ZoomState turning
        = ZoomState::interpolate(frozen, ZoomState(2, { 0.7, 0.6 }), Easing::smoother(0.3 / 0.9));
    expectState(outAndIn.state(4.0), turning.scale, turning.center);
    expectState(outAndIn.state(4.6), 2, { 0.7, 0.6 });
}

TEST(ZoomPath, KeepsTheViewInsideTheSource)
{
    const ZoomPath path({ zoom(0, 5, 2, { 0.9, 0.5 }) }, nullptr, 0.9);
    // At scale 2 the view reaches 0.25 to each side, so the centre can go no further right than
    // 0.75.
    expectState(path.state(2), 2, { 0.75, 0.5 });
    const ZoomPath below({ zoom(0, 5, 0.5, { 0.9, 0.5 }) }, nullptr, 0.9);
    expectState(below.state(2), 1, { 0.5, 0.5 });
}

TEST(ZoomPath, FollowsTheCursorWithADeadZone)
{
    struct Case {
        double cursorX;
        double centerX;
    };
    // The view is 0.5 wide, and the cursor may be 0.1375 from its centre before the view moves. At
    // 0.8 the centre follows to 0.8 - 0.1375 = 0.6625, and at 0.2 to 0.3375. At 0.95 it would be
    // 0.8125, which the edge of the source limits to 0.75.
    for (const Case c : { Case { 0.6, 0.5 }, Case { 0.6375, 0.5 }, Case { 0.8, 0.6625 }, Case { 0.95, 0.75 },
             Case { 0.2, 0.3375 } }) {
        SCOPED_TRACE(c.cursorX);
        // A single move at time 0 keeps the cursor in one place, so the view has long come to rest
        // when it is read at 3 s.
        const auto cursor = std::make_shared<const CursorPath>(
            QList<InputEvent> { move(0, c.cursorX, 0.5) }, 10, 0, QList<TimeRange> {});
        const ZoomPath path({ zoom(0, 8, 2, { 0.5, 0.5 }, true) }, cursor, 0.9);
        expectState(path.state(3), 2, { c.centerX, 0.5 });
        // Without following, the focus stays.
        const ZoomPath still({ zoom(0, 8, 2, { 0.5, 0.5 }, false) }, cursor, 0.9);
        expectState(still.state(3), 2, { 0.5, 0.5 });
    }
    // A following zoom without a cursor position stays on its focus.
    const auto empty = std::make_shared<const CursorPath>(QList<InputEvent> {}, 10, 0, QList<TimeRange> {});
    expectState(ZoomPath({ zoom(0, 8, 2, { 0.5, 0.5 }, true) }, empty, 0.9).state(3), 2, { 0.5, 0.5 });
}
