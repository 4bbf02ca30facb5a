#include "app/state/timeline_tool.h"
#include "app/timeline/lane_metrics.h"
#include "app/timeline/timeline_assets.h"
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
    const TimeScale zero = TimeScale::compute(1200, 300, 60, 0, metrics);
    EXPECT_EQ(zero.usableWidth, 1082);
    EXPECT_EQ(zero.viewportWidth, 1094);
    EXPECT_NEAR(zero.pps, 932.0 / 60, 1e-9);
    EXPECT_NEAR(zero.contentWidth, 1094, 1e-9);
    const TimeScale one = TimeScale::compute(1200, 300, 60, 1, metrics);
    EXPECT_NEAR(one.pps, 932.0 / 60 * 12, 1e-9);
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
        EXPECT_NEAR(s.pps, 932 * 10 * std::pow(12, 0.5), 1e-6) << d;
        EXPECT_TRUE(std::isfinite(s.contentWidth));
    }
    const TimeScale narrow = TimeScale::compute(200, 30, 10, 0, metrics);
    EXPECT_NEAR(narrow.pps, 0.1, 1e-12);
    EXPECT_EQ(narrow.viewportHeight, 40);
}

TEST(FormatSeconds, WholeValuesPlainOthersOneDecimal)
{
    EXPECT_EQ(formatSeconds(3), "3");
    EXPECT_EQ(formatSeconds(2.5), "2.5");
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
    EXPECT_EQ(TimelineAssets::cacheKey(bundle, {a, b}),
        "/tmp/x.corvelle|0A1B2C3D-0000-4000-8000-00000000000A-12.5,0A1B2C3D-0000-4000-8000-00000000000B-3.0");

    TimelineAssets assets;
    int emptied = 0;
    QObject::connect(&assets, &TimelineAssets::thumbnailsChanged, [&] { ++emptied; });
    assets.load(bundle, {a, b});
    assets.load(bundle, {a, b});
    EXPECT_EQ(emptied, 1);
    b.duration = 3.5;
    assets.load(bundle, {a, b});
    EXPECT_EQ(emptied, 2);
    EXPECT_FALSE(assets.thumbnail(1).has_value());
}
