/*
 * Pins the numbers behind the timeline: where lanes sit, how seconds become points, and how drags,
 * labels, ruler and scroll bar behave at their limits. Most tests call pure functions with a
 * hand-computed result. TimeScale turns panel width, duration and zoom into points per second, and
 * the ruler picks its step from such a scale. Extreme input such as NaN, infinity or huge
 * durations must still give usable values.
 */
#include "app/state/timeline_tool.h"
#include "app/timeline/lane_metrics.h"
#include "app/timeline/timeline_assets.h"
#include "app/timeline/timeline_icons.h"
#include "core/model/project.h"
#include "core/storage/project_bundle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace corvelle;
using Lane = LaneMetrics::Lane;

TEST(LaneMetrics, PlacesLanesWithAndWithoutTheCalloutLane)
{
    const LaneMetrics plain {false, 0};
    EXPECT_EQ(plain.y(Lane::zoom), 42);
    EXPECT_EQ(plain.y(Lane::layout), 76);
    EXPECT_EQ(plain.y(Lane::speed), 110);
    EXPECT_EQ(plain.y(Lane::main), 170);
    EXPECT_EQ(plain.y(Lane::audio), 222);
    EXPECT_EQ(plain.lanesHeight(), 268);
    // The hidden callout lane answers the bottom of the audio row.
    EXPECT_EQ(plain.y(Lane::overlays), 262);
    EXPECT_EQ(LaneMetrics::lanes(false).size(), 5);

    // The callout lane moves everything below it down by 32, so main goes from 170 to 202. Each of
    // the two overlay lanes adds 40 between main and audio: 202 + 52 + 2 * 40 = 334.
    const LaneMetrics full {true, 2};
    EXPECT_EQ(full.y(Lane::overlays), 140);
    EXPECT_EQ(full.y(Lane::main), 202);
    EXPECT_EQ(full.y(Lane::audio), 334);
    EXPECT_EQ(full.lanesHeight(), 380);
    EXPECT_EQ(full.overlayLaneY(1), 202 + 52 + 40);
    EXPECT_EQ(LaneMetrics::trackHeight(Lane::main), 46);
    EXPECT_EQ(LaneMetrics::trackHeight(Lane::speed), 24);
}

TEST(TimeScale, FitsTheRecordingAtZoomZeroAndGrowsTwelveFold)
{
    const LaneMetrics metrics;
    // Of the 1082 usable points 150 stay free after the recording, so 932 points hold 60 seconds.
    // The content is 932 + 150 + 12 = 1094, exactly the viewport, so nothing scrolls.
    const TimeScale zero = TimeScale::compute(1200, 300, 60, 0, metrics);
    EXPECT_EQ(zero.usableWidth, 1082);
    EXPECT_EQ(zero.viewportWidth, 1094);
    EXPECT_NEAR(zero.pps, 932.0 / 60, 1e-9);
    EXPECT_NEAR(zero.contentWidth, 1094, 1e-9);
    const TimeScale one = TimeScale::compute(1200, 300, 60, 1, metrics);
    EXPECT_NEAR(one.pps, 932.0 / 60 * 12, 1e-9);
    // 932 * 12 + 162 = 11346: only the lanes grow with the zoom, the room around them does not.
    EXPECT_NEAR(one.contentWidth, 11346, 1e-6);
    // Out-of-range zooms are clamped.
    EXPECT_EQ(TimeScale::compute(1200, 300, 60, -0.3, metrics).pps, zero.pps);
    EXPECT_EQ(TimeScale::compute(1200, 300, 60, 1.7, metrics).pps, one.pps);
    EXPECT_EQ(TimeScale::compute(1200, 300, 60, std::nan(""), metrics).pps, zero.pps);
}

TEST(TimeScale, UnusableDurationsAndSizesStayFinite)
{
    const LaneMetrics metrics;
    for (double d : {0.0, -5.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        const TimeScale s = TimeScale::compute(1200, 300, d, 0.5, metrics);
        // An unusable duration counts as a tenth of a second, which gives 932 * 10 at zoom 0 and
        // the square root of 12 times that at 0.5.
        EXPECT_NEAR(s.pps, 932 * 10 * std::pow(12, 0.5), 1e-6) << d;
        EXPECT_TRUE(std::isfinite(s.contentWidth));
    }
    const TimeScale narrow = TimeScale::compute(200, 30, 10, 0, metrics);
    // A panel this narrow has no room left for the lanes, so they get a single point: 1 / 10
    // seconds = 0.1.
    EXPECT_NEAR(narrow.pps, 0.1, 1e-12);
    EXPECT_EQ(narrow.viewportHeight, 40);
}

TEST(TimeScale, HugeDurationsKeepTheLanesWithinTheirReach)
{
    const LaneMetrics metrics;
    for (double d : {1e5, 1e13, 1e17, 1e308, std::numeric_limits<double>::max()})
        for (double zoom : {0.0, 0.5, 1.0}) {
            const TimeScale s = TimeScale::compute(1200, 300, d, zoom, metrics);
            EXPECT_TRUE(s.pps > 0 && std::isfinite(s.pps)) << d << " " << zoom;
            // The factor allows for rounding in the product; the limit itself is maxLaneWidth.
            EXPECT_LE(d * s.pps, TimeScale::maxLaneWidth * (1 + 1e-12)) << d << " " << zoom;
            EXPECT_LE(s.contentWidth, TimeScale::addRoom + TimeScale::maxLaneWidth + 13) << d << " " << zoom;
            // At zoom 0 the whole recording still fits the width.
            if (zoom == 0) {
                EXPECT_NEAR(d * s.pps, 932, 1e-6 * 932) << d;
            }
        }
    // A day at the deepest zoom of a 1200-pt panel is not held back.
    const TimeScale day = TimeScale::compute(1200, 300, 86400, 1, metrics);
    // For long recordings the deepest zoom goes past twelve-fold, until 932 points show 20
    // seconds. At 60 seconds twelve-fold already shows only 5, so that factor stands.
    EXPECT_NEAR(day.pps, 932.0 / 20, 1e-9);
}

TEST(FormatSeconds, WholeValuesPlainOthersOneDecimal)
{
    EXPECT_EQ(formatSeconds(3), "3");
    EXPECT_EQ(formatSeconds(2.5), "2.5");
    // Not a whole value, so it keeps its decimal even though it rounds to zero; negative zero is
    // whole and loses its sign.
    EXPECT_EQ(formatSeconds(0.04), "0.0");
    EXPECT_EQ(formatSeconds(-0.0), "0");
    EXPECT_EQ(formatSeconds(-3), "-3");
    EXPECT_EQ(formatSeconds(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(formatSeconds(1e300).left(4), "1000");
}

TEST(TimelineAssets, KeyNamesBundleClipsAndDurations)
{
    Clip a;
    a.id = QUuid("{0a1b2c3d-0000-4000-8000-00000000000a}");
    a.duration = 12.5;
    Clip b;
    b.id = QUuid("{0a1b2c3d-0000-4000-8000-00000000000b}");
    b.duration = 3;
    const ProjectBundle bundle(QStringLiteral("/tmp/x.corvelle/"));
    // The key drops the trailing slash, writes ids in capitals without braces, and gives whole
    // durations a decimal, so 3 becomes 3.0.
    EXPECT_EQ(TimelineAssets::cacheKey(bundle, {a, b}),
        "/tmp/x.corvelle|0A1B2C3D-0000-4000-8000-00000000000A-12.5,0A1B2C3D-0000-4000-8000-00000000000B-3.0");

    TimelineAssets assets;
    int emptied = 0;
    QObject::connect(&assets, &TimelineAssets::thumbnailsChanged, [&] { ++emptied; });
    assets.load(bundle, {a, b});
    // Same key as the load before, so it keeps the thumbnails and sends no signal; the changed
    // duration further down makes a new key.
    assets.load(bundle, {a, b});
    EXPECT_EQ(emptied, 1);
    b.duration = 3.5;
    assets.load(bundle, {a, b});
    EXPECT_EQ(emptied, 2);
    EXPECT_FALSE(assets.thumbnail(1).has_value());
}

#include "app/timeline/timeline_controls.h"
#include "app/timeline/timeline_lanes.h"
#include "app/timeline/timeline_panel.h"

TEST(LaneRules, RulerStepsAndLabels)
{
    // The step is the smallest one that keeps ticks at least 50 points apart. At 4 points per
    // second 10 seconds would give 40, so it is 15, which gives 60.
    EXPECT_EQ(LaneRules::rulerStep(60), 1);
    EXPECT_EQ(LaneRules::rulerStep(25), 2);
    EXPECT_EQ(LaneRules::rulerStep(4), 15);
    EXPECT_EQ(LaneRules::rulerStep(0.03), 1800);
    // Past half an hour: hours, then days times 1, 2 and 5, so ticks stay 50 pt apart at any scale.
    EXPECT_EQ(LaneRules::rulerStep(0.01), 7200);
    EXPECT_EQ(LaneRules::rulerStep(0.002), 43200);
    EXPECT_EQ(LaneRules::rulerStep(60.0 / 86400 / 20), 86400 * 20);
    // Dividing by 7 lands on varying places between the steps. The widest jump is from 2 to 5, so
    // a gap stays below 50 * 2.5 points.
    for (double pps = 1e-3; pps > 1e-306; pps /= 7) {
        const double step = LaneRules::rulerStep(pps);
        EXPECT_GE(step * pps, 50) << pps;
        EXPECT_LT(step * pps, 50 * 2.5 + 0.01) << pps;
    }
    // The step needed here is beyond the range of a double, so the answer is infinity, as for a
    // scale of zero or NaN.
    EXPECT_TRUE(std::isinf(LaneRules::rulerStep(1e-320)));
    EXPECT_TRUE(std::isinf(LaneRules::rulerStep(0)));
    EXPECT_TRUE(std::isinf(LaneRules::rulerStep(std::nan(""))));
    // Minutes run on past 60 instead of turning into hours.
    EXPECT_EQ(LaneRules::rulerLabel(4500), "75:00");
    EXPECT_EQ(LaneRules::rulerLabel(-3), "00:00");
    EXPECT_EQ(LaneRules::durationText(75.9), "01:15");
    // Very long durations are capped, so both give the same text.
    EXPECT_EQ(LaneRules::durationText(1e300), LaneRules::durationText(3.0e9));
}

TEST(LaneRules, SplitPiecesIgnoreEndsAndOutliers)
{
    // Only 10 lies strictly inside the recording. A split at 0 or 30 would make an empty piece,
    // and -2 and 40 lie outside.
    const auto pieces = LaneRules::splitPieces({10, 0, 30, -2, 40}, 30);
    ASSERT_EQ(pieces.size(), 2);
    EXPECT_EQ(pieces[0].start, 0);
    EXPECT_EQ(pieces[0].end, 10);
    EXPECT_EQ(pieces[1].end, 30);
    EXPECT_EQ(LaneRules::splitPieces({}, 30).size(), 1);
}

TEST(LaneRules, DragsKeepLimits)
{
    using LaneRules::Edge;
    EXPECT_EQ(LaneRules::edgeAt(6, 12), Edge::left);
    EXPECT_EQ(LaneRules::edgeAt(50, 100), Edge::body);
    EXPECT_EQ(LaneRules::edgeAt(95, 100), Edge::right);
    ZoomSegment z;
    z.start = 5;
    z.end = 6;
    z.isAuto = true;
    // Moving the start by 2 would pass the end at 6, so it stops 0.4 seconds before it. The drag
    // returns a changed copy, so z stays at 5 to 6 for the calls below.
    EXPECT_NEAR(LaneRules::zoomDragged(z, Edge::left, 2, 30).start, 5.6, 1e-9);
    EXPECT_EQ(LaneRules::zoomDragged(z, Edge::right, 100, 30).end, 30);
    // Dragging the body keeps the length of one second at the limit, and any moved automatic
    // segment becomes a manual one.
    const ZoomSegment early = LaneRules::zoomDragged(z, Edge::body, -10, 30);
    EXPECT_EQ(early.start, 0);
    EXPECT_EQ(early.end, 1);
    EXPECT_FALSE(early.isAuto);
    const ZoomSegment late = LaneRules::zoomDragged(z, Edge::body, 100, 30);
    EXPECT_EQ(late.end, 30);
    Callout c;
    c.start = 2;
    c.end = 4;
    EXPECT_EQ(LaneRules::calloutDragged(c, Edge::right, 50, 30).end, 30);
    EXPECT_NEAR(LaneRules::calloutDragged(c, Edge::left, 5, 30).start, 3.6, 1e-9);
    EXPECT_EQ(LaneRules::layoutDraggedStart(3, -10, 30), 0);
    // A layout change must start at least 0.2 seconds before the end.
    EXPECT_NEAR(LaneRules::layoutDraggedStart(3, 100, 30), 29.8, 1e-9);
}

TEST(LaneRules, ZoomLabelByWidth)
{
    // Parts appear as the width grows: the scale by 30, the magnifier by 60, and by 90 the auto
    // text, for automatic segments only.
    const struct {
        double w;
        bool isAuto;
        bool scale, autoText, magnifier;
    } cases[] = {{20, false, false, false, false}, {30, false, true, false, false}, {60, false, true, false, true},
        {90, true, true, true, true}, {90, false, true, false, true}};
    for (const auto &c : cases) {
        const auto label = LaneRules::zoomLabel(c.w, c.isAuto);
        EXPECT_EQ(label.scale, c.scale) << c.w;
        EXPECT_EQ(label.autoText, c.autoText) << c.w;
        EXPECT_EQ(label.magnifier, c.magnifier) << c.w;
    }
}

TEST(TimelineScrollBar, GeometryAndDrag)
{
    // The track is 400 less 8 at each end. A quarter of the content is visible, so the thumb is
    // 384 / 4 = 96, and halfway through the 1500 points of scrolling it sits at (384 - 96) / 2 =
    // 144.
    const auto g = TimelineScrollBar::geometry(400, 750, 500, 2000);
    EXPECT_EQ(g.track, 384);
    EXPECT_TRUE(g.scrollable);
    EXPECT_EQ(g.thumb, 96);
    EXPECT_EQ(g.position, 144);
    // A press at 8 + 300, off the thumb, centres the thumb there.
    EXPECT_NEAR(TimelineScrollBar::offsetFor(g, 300 - 48), 1312.5, 1e-9);
    EXPECT_EQ(TimelineScrollBar::offsetFor(g, -50), 0);
    EXPECT_EQ(TimelineScrollBar::offsetFor(g, 5000), 1500);
    // One point of overflow does not count as scrollable, and the thumb fills the track.
    const auto flat = TimelineScrollBar::geometry(400, 0, 500, 501);
    EXPECT_FALSE(flat.scrollable);
    EXPECT_EQ(flat.thumb, 384);
    EXPECT_EQ(TimelineScrollBar::geometry(400, 0, 10, 1e7).thumb, 28);
}

TEST(TimelinePanel, FollowsThePlayheadOnlyWhenItLeavesTheView)
{
    EXPECT_FALSE(TimelinePanel::followScroll(500, 0, 1000, 1000.5));
    EXPECT_FALSE(TimelinePanel::followScroll(500, 0, 1000, 5000));
    // 980 is still visible but too near the right edge, so the view moves to put the playhead 100
    // points from its left. The next two targets, 4890 and -50, are held to the scroll range of 0
    // to 4000.
    EXPECT_EQ(*TimelinePanel::followScroll(980, 0, 1000, 5000), 880);
    EXPECT_EQ(*TimelinePanel::followScroll(4990, 3000, 1000, 5000), 4000);
    EXPECT_EQ(*TimelinePanel::followScroll(50, 400, 1000, 5000), 0);
}

TEST(TLZoomSlider, ValueFromPosition)
{
    // Positions just short of either end already give the full 0 or 1.
    EXPECT_EQ(TLZoomSlider::valueAt(3, 110), 0);
    EXPECT_EQ(TLZoomSlider::valueAt(106, 110), 1);
    EXPECT_NEAR(TLZoomSlider::valueAt(55, 110), 0.5, 1e-9);
}

TEST(ToolCursor, OneCursorPerTool)
{
    // Comparing addresses shows that repeated calls return the same stored cursor.
    EXPECT_EQ(&toolCursor(TimelineTool::cut), &toolCursor(TimelineTool::cut));
    EXPECT_EQ(toolCursor(TimelineTool::cut).hotSpot(), QPoint(13, 13));
}
