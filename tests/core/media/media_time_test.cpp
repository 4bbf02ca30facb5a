#include "core/media/composition.h"
#include "core/media/media_time.h"

#include <gtest/gtest.h>

namespace corvelle {
namespace {

TEST(MediaTime, SecondsRoundToTheNearestTickAt60000)
{
    EXPECT_EQ(MediaTime::fromSeconds(8.0).value, 480000);
    EXPECT_EQ(MediaTime::fromSeconds(1.0 / 3.0).value, 20000);
    EXPECT_EQ(MediaTime::fromSeconds(0.0000083).value, 0); // 0.498 ticks
    EXPECT_EQ(MediaTime::fromSeconds(0.0000084).value, 1); // 0.504 ticks
    EXPECT_EQ(MediaTime::fromSeconds(-0.0000084).value, -1);
    EXPECT_EQ(MediaTime::fromSeconds(2.5, 600).value, 1500);
}

TEST(MediaTime, ComparesAddsAndSubtractsExactlyAcrossTimeScales)
{
    // 1/3 s at 60000 and 1/3 s at 3 are the same instant; 1/44100 s is finer than one 60000 tick.
    EXPECT_EQ(MediaTime(20000, 60000), MediaTime(1, 3));
    EXPECT_LT(MediaTime(1, 44100), MediaTime(2, 60000));
    EXPECT_GT(MediaTime(2, 44100), MediaTime(2, 60000));

    const MediaTime sum = MediaTime(1, 44100) + MediaTime(1, 60000);
    // Expressed in lcm(44100, 60000) = 8820000: 200 + 147 ticks.
    EXPECT_EQ(sum.timeScale, 8820000);
    EXPECT_EQ(sum.value, 347);
    EXPECT_EQ(sum - MediaTime(1, 60000), MediaTime(1, 44100));

    // Large values stay exact: ten hours at 60000 against the same at 90000.
    const MediaTime a(int64_t(36000) * 60000, 60000);
    const MediaTime b(int64_t(36000) * 90000 + 1, 90000);
    EXPECT_LT(a, b);
    EXPECT_EQ(b - a, MediaTime(1, 90000));
}

TEST(MediaTime, ScalingAndIntersection)
{
    EXPECT_EQ(MediaTime(600000, 60000).scaled(MediaTime(5, 1), MediaTime(10, 1)), MediaTime(300000, 60000));
    const MediaTimeRange a(MediaTime(0, 600), MediaTime(6000, 600)); // 0..10 s
    const MediaTimeRange b(MediaTime::fromSeconds(8), MediaTime::fromSeconds(5));
    const MediaTimeRange i = a.intersection(b);
    EXPECT_EQ(i.start, MediaTime::fromSeconds(8));
    EXPECT_EQ(i.duration, MediaTime::fromSeconds(2));
    EXPECT_TRUE(
        a.intersection(MediaTimeRange(MediaTime::fromSeconds(12), MediaTime::fromSeconds(1))).isEmpty());
}

AssetTrack fakeVideo(double seconds)
{
    AssetTrack track;
    track.path = QStringLiteral("/nowhere/screen.mov");
    track.streamIndex = 0;
    track.trackID = 1;
    track.type = MediaType::video;
    track.timeRange = MediaTimeRange(MediaTime(0, 15360), MediaTime::fromSeconds(seconds, 15360));
    return track;
}

TEST(CompositionTrack, InsertsGapsAndScalesLikeAnEditingFramework)
{
    Composition composition;
    CompositionTrack *track = composition.addTrack(MediaType::video);
    ASSERT_EQ(track->trackID(), 1);
    EXPECT_EQ(composition.addTrack(MediaType::audio)->trackID(), 2);
    EXPECT_EQ(composition.addTrack(MediaType::audio, 2), nullptr);

    const AssetTrack source = fakeVideo(10);
    const auto t = [](double s) { return MediaTime::fromSeconds(s); };
    // 0..2 of the source, then 3..5 of it played at double speed, then a gap of 1 s.
    ASSERT_TRUE(track->insertTimeRange(MediaTimeRange(t(0), t(2)), source, t(0)));
    ASSERT_TRUE(track->insertTimeRange(MediaTimeRange(t(3), t(2)), source, t(2)));
    track->scaleTimeRange(MediaTimeRange(t(2), t(2)), t(1));
    track->insertEmptyTimeRange(MediaTimeRange(t(3), t(1)));
    EXPECT_EQ(track->end(), t(4));
    ASSERT_EQ(track->segments().size(), 3);
    EXPECT_EQ(track->segments()[1].targetRange, MediaTimeRange(t(2), t(1)));
    EXPECT_TRUE(track->segments()[2].isEmpty());
    EXPECT_EQ(track->segment(t(2.5))->sourceTime(t(2.5)), t(4));
    EXPECT_EQ(track->segment(t(4)), nullptr);

    // Inserting in the middle pushes the rest on; a range beyond the source fails and changes nothing.
    track->insertEmptyTimeRange(MediaTimeRange(t(1), t(0.5)));
    EXPECT_EQ(track->end(), t(4.5));
    EXPECT_EQ(track->segment(t(0.5))->sourceTime(t(0.5)), t(0.5));
    EXPECT_TRUE(track->segment(t(1.2))->isEmpty());
    EXPECT_EQ(track->segment(t(1.7))->sourceTime(t(1.7)), t(1.2));
    EXPECT_FALSE(track->insertTimeRange(MediaTimeRange(t(9), t(2)), source, t(0)));
    EXPECT_EQ(track->end(), t(4.5));

    // Inserting past the end fills the space with a gap first.
    ASSERT_TRUE(track->insertTimeRange(MediaTimeRange(t(0), t(1)), source, t(6)));
    EXPECT_TRUE(track->segment(t(5))->isEmpty());
    EXPECT_EQ(composition.duration(), t(7));
}

} // namespace
} // namespace corvelle
