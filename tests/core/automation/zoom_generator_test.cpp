/*
 * Checks how ZoomGenerator turns input events into zoom segments. Clicks and counted key presses
 * that lie close together form a cluster, and a cluster becomes a segment from 0.9 s before its
 * first event to 1.8 s after its last. Neighbouring segments are then merged if they aim at nearly
 * the same place, or the earlier one is cut where the later begins. What ends up shorter than a
 * second is dropped. Many of the expected times below follow from these two offsets.
 */
#include "core/automation/zoom_generator.h"

#include "support/input_event_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace corvelle;
using namespace corvelle::fixtures;

namespace {

InputEvent scroll(double t, double x, double y)
{
    return pointer(InputEventType::scroll, t, x, y);
}

} // namespace

TEST(ZoomGenerator, NoActivityGivesNothing)
{
    // Moving, dragging, scrolling and releasing don't start a zoom; that takes a click.
    const ZoomGenerator generator;
    EXPECT_TRUE(generator.generate({}, 60).empty());
    EXPECT_TRUE(generator
                    .generate({ move(1, 0.2, 0.2), pointer(InputEventType::drag, 2, 0.3, 0.3),
                                  scroll(3, 0.5, 0.5), up(4, 0.5, 0.5) },
                        60)
                    .empty());
}

TEST(ZoomGenerator, SingleClickPushesInAroundIt)
{
    const auto zooms = ZoomGenerator().generate({ down(0.5, 0.3, 0.6) }, 60);
    ASSERT_EQ(zooms.size(), 1u);
    const ZoomSegment &z = zooms.front();
    // 0.5 - 0.9 would be negative, so the start is held at 0. The end is 0.5 + 1.8.
    EXPECT_DOUBLE_EQ(z.start, 0.0);
    EXPECT_DOUBLE_EQ(z.end, 2.3);
    EXPECT_DOUBLE_EQ(z.scale, 2.0);
    EXPECT_EQ(z.focus, (Point { 0.3, 0.6 }));
    EXPECT_TRUE(z.followCursor);
    EXPECT_TRUE(z.isAuto);
    EXPECT_TRUE(z.ease);
    EXPECT_FALSE(z.easeDuration.has_value());
    EXPECT_FALSE(z.id.isNull());
}

TEST(ZoomGenerator, ClickNeedsAPointInsideThePicture)
{
    InputEvent noY = down(1, 0.5, 0.5);
    noY.y.reset();
    // The borders belong to the picture: 1.0 and 0.0 count, while a hair beyond does not.
    EXPECT_EQ(ZoomGenerator().generate({ down(1, 1.0, 0.0) }, 60).size(), 1u);
    EXPECT_TRUE(ZoomGenerator().generate({ down(1, 1.0001, 0.5) }, 60).empty());
    EXPECT_TRUE(ZoomGenerator().generate({ down(1, 0.5, -0.0001) }, 60).empty());
    EXPECT_TRUE(ZoomGenerator().generate({ noY }, 60).empty());
}

// A counted key press extends the cluster of the click at 1 s (end 2.0 + 1.8); an ignored one leaves it
// ending at 2.8.
TEST(ZoomGenerator, WhichKeyPressesCount)
{
    struct Case {
        const char *name;
        QList<InputEvent> events;
        std::vector<std::pair<double, double>> expected;
    };
    // A key counts for less than 15 s after a click, the limit itself excluded. The one at 15.9
    // counts but comes too late to extend the click's cluster, so it gets a segment of its own,
    // from 15.9 - 0.9 to 15.9 + 1.8.
    const std::vector<Case> cases = {
        { "plain key", { down(1, 0.5, 0.5), key(2, 0, "a") }, { { 0.1, 3.8 } } },
        { "opt and shift count", { down(1, 0.5, 0.5), key(2, 0, "a", { "shift", "opt" }) },
            { { 0.1, 3.8 } } },
        { "cmd is ignored", { down(1, 0.5, 0.5), key(2, 1, "s", { "cmd" }) }, { { 0.1, 2.8 } } },
        { "ctrl is ignored", { down(1, 0.5, 0.5), key(2, 1, "s", { "ctrl" }) }, { { 0.1, 2.8 } } },
        { "before any click", { key(0.5, 0, "a"), down(1, 0.5, 0.5) }, { { 0.1, 2.8 } } },
        { "15 s after the click", { down(1, 0.5, 0.5), key(16, 0, "a") }, { { 0.1, 2.8 } } },
        { "14.9 s after the click", { down(1, 0.5, 0.5), key(15.9, 0, "a") },
            { { 0.1, 2.8 }, { 15.0, 17.7 } } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto zooms = ZoomGenerator().generate(c.events, 60);
        ASSERT_EQ(zooms.size(), c.expected.size());
        for (qsizetype i = 0; i < zooms.size(); ++i) {
            EXPECT_NEAR(zooms[i].start, c.expected[i].first, 1e-12);
            EXPECT_NEAR(zooms[i].end, c.expected[i].second, 1e-12);
        }
    }
}

TEST(ZoomGenerator, ScaleFollowsTheClusterSpread)
{
    // A portrait picture shrinks distances, so clicks half the picture apart still form one cluster.
    ZoomGenerator generator;
    generator.aspect = 0.4;
    auto zooms = generator.generate({ down(1, 0.25, 0.5), down(1.5, 0.75, 0.55) }, 60);
    ASSERT_EQ(zooms.size(), 1u);
    // The scale is the inverse of the share of the picture to show: clicks 0.5 apart ask for 0.68,
    // which gives about 1.47. The focus is the midpoint of the two clicks.
    EXPECT_NEAR(zooms[0].scale, 1.0 / 0.68, 1e-12);
    EXPECT_NEAR(zooms[0].focus.x, 0.5, 1e-12);
    EXPECT_NEAR(zooms[0].focus.y, 0.525, 1e-12);

    generator.aspect = 0.3;
    zooms = generator.generate({ down(1, 0.2, 0.5), down(1.5, 0.8, 0.5) }, 60);
    ASSERT_EQ(zooms.size(), 1u);
    // With the clicks 0.6 apart the scale stops at its lower limit.
    EXPECT_DOUBLE_EQ(zooms[0].scale, 1.3);
}

TEST(ZoomGenerator, DistantOverlappingZoomsCutTheEarlierOne)
{
    const auto zooms = ZoomGenerator().generate({ down(1.0, 0.25, 0.5), down(1.1, 0.75, 0.5) }, 60);
    // On their own these would run from 0.1 to 2.8 and from 0.2 to 2.9. Cutting the first where
    // the second starts leaves it 0.1 s, so it is dropped.
    ASSERT_EQ(zooms.size(), 1u);
    EXPECT_EQ(zooms[0].focus, (Point { 0.75, 0.5 }));
    EXPECT_NEAR(zooms[0].start, 0.2, 1e-12);
    EXPECT_NEAR(zooms[0].end, 2.9, 1e-12);

    // Far enough apart in time that the earlier one keeps more than a second.
    const auto both = ZoomGenerator().generate({ down(1.0, 0.25, 0.5), down(3.0, 0.75, 0.5) }, 60);
    ASSERT_EQ(both.size(), 2u);
    // The second starts at 3.0 - 0.9 = 2.1, which leaves the first one 2 s, enough to stay.
    EXPECT_NEAR(both[0].end, both[1].start, 1e-12);
}

TEST(ZoomGenerator, NearbyZoomsMerge)
{
    // 3.5 s apart: two clusters, whose segments lie 0.8 s apart and aim 0.1 apart.
    const auto zooms = ZoomGenerator().generate({ down(1.0, 0.5, 0.5), down(4.5, 0.6, 0.4) }, 60);
    ASSERT_EQ(zooms.size(), 1u);
    EXPECT_NEAR(zooms[0].start, 0.1, 1e-12);
    EXPECT_NEAR(zooms[0].end, 6.3, 1e-12);
    // The merged focus is weighted by segment length. Both last 2.7 s, so it lands halfway.
    EXPECT_NEAR(zooms[0].focus.x, 0.55, 1e-12);
    EXPECT_NEAR(zooms[0].focus.y, 0.45, 1e-12);
    EXPECT_DOUBLE_EQ(zooms[0].scale, 2.0);

    // The merged zoom keeps the earlier start and takes the smaller scale, here the later one's: on a
    // portrait picture clicks half the width apart still form one cluster.
    ZoomGenerator portrait;
    portrait.aspect = 0.4;
    const auto wide
        = portrait.generate({ down(1.0, 0.5, 0.5), down(4.5, 0.25, 0.5), down(5.0, 0.75, 0.55) }, 60);
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_NEAR(wide[0].start, 0.1, 1e-12);
    EXPECT_NEAR(wide[0].end, 6.8, 1e-12);
    EXPECT_NEAR(wide[0].scale, 1.0 / 0.68, 1e-12);
    // The segments last 2.7 s (0.1 to 2.8) and 3.2 s (3.6 to 6.8), so w is about 0.458 and the
    // merged focus y about 0.514.
    const double w = 2.7 / (2.7 + 3.2);
    EXPECT_NEAR(wide[0].focus.y, 0.5 * w + 0.525 * (1 - w), 1e-12);
}

TEST(ZoomGenerator, PointerTravellingAwayEndsTheHold)
{
    struct Case {
        double moveAfter;
        double expectedEnd;
    };
    // Click at 1 s at the centre; the pointer moves 0.5 to the right.
    for (const Case c : { Case { 1.0, 2.0 }, Case { 0.2, 2.8 }, Case { 0.4, 1.6 }, Case { 1.85, 2.8 } }) {
        SCOPED_TRACE(c.moveAfter);
        const auto zooms
            = ZoomGenerator().generate({ down(1, 0.5, 0.5), move(1 + c.moveAfter, 1.0, 0.5) }, 60);
        ASSERT_EQ(zooms.size(), 1u);
        EXPECT_NEAR(zooms[0].end, c.expectedEnd, 1e-12);
    }
}

TEST(ZoomGenerator, SegmentsStayInsideTheRecording)
{
    auto zooms = ZoomGenerator().generate({ down(1, 0.5, 0.5) }, 2.0);
    ASSERT_EQ(zooms.size(), 1u);
    EXPECT_DOUBLE_EQ(zooms[0].end, 2.0);
    zooms = ZoomGenerator().generate({ down(1, 0.5, 0.5) }, 1.0);
    EXPECT_TRUE(zooms.empty()); // 0.1 .. 1.0 is shorter than a second
    EXPECT_TRUE(ZoomGenerator().generate({ down(10, 0.5, 0.5) }, 5.0).empty());
}

TEST(ZoomGenerator, EventOrderDoesNotMatter)
{
    // Listed latest first, so the reversed list is in time order. The move has to be set against
    // the click at 1.0 in both cases.
    QList<InputEvent> events { down(4.5, 0.6, 0.4), move(2.0, 0.9, 0.9), down(1.0, 0.5, 0.5) };
    const auto zooms = ZoomGenerator().generate(events, 60);
    std::reverse(events.begin(), events.end());
    const auto again = ZoomGenerator().generate(events, 60);
    ASSERT_EQ(zooms.size(), again.size());
    for (qsizetype i = 0; i < zooms.size(); ++i) {
        EXPECT_EQ(zooms[i].start, again[i].start);
        EXPECT_EQ(zooms[i].end, again[i].end);
    }
}

TEST(ZoomGenerator, TenMinuteSessionGivesSoundSegments)
{
    const double duration = 600;
    const auto events = syntheticSession(duration, 42);
    const ZoomGenerator generator(2.0, 16.0 / 9.0);
    const auto zooms = generator.generate(events, duration);
    ASSERT_GT(zooms.size(), 20u);
    for (qsizetype i = 0; i < zooms.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(zooms[i].start, 0.0);
        EXPECT_LE(zooms[i].end, duration);
        EXPECT_GE(zooms[i].end - zooms[i].start, 1.0);
        EXPECT_GE(zooms[i].scale, 1.3);
        EXPECT_LE(zooms[i].scale, 2.0);
        if (i > 0) {
            EXPECT_GE(zooms[i].start, zooms[i - 1].start);
            // Touching is allowed, since a cut zoom ends exactly where the next one starts.
            EXPECT_GE(zooms[i].start, zooms[i - 1].end);
        }
    }
    auto again = generator.generate(events, duration);
    ASSERT_EQ(again.size(), zooms.size());
    for (qsizetype i = 0; i < zooms.size(); ++i) {
        // Each run hands out new ids, so they are checked to differ and then copied over; the
        // comparison after that covers the remaining fields.
        EXPECT_NE(again[i].id, zooms[i].id);
        again[i].id = zooms[i].id;
        EXPECT_EQ(again[i], zooms[i]);
    }
}
