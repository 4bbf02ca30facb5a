/*
 * Checks how a RecordingClock turns host time into media time: nothing before the start, paused
 * stretches cut out, and a new start that counts from zero again.
 */
#include "app/recording/recording_clock.h"

#include <gtest/gtest.h>

#include <optional>

using corvelle::RecordingClock;

TEST(RecordingClock, MapsNothingBeforeTheStart)
{
    RecordingClock clock;
    EXPECT_EQ(clock.mediaTime(0), std::nullopt);
    EXPECT_EQ(clock.mediaTime(1e9), std::nullopt);
    EXPECT_EQ(clock.now(), 0);
    clock.pause(5); // no effect before the start
    clock.start(10);
    EXPECT_FALSE(clock.isPaused());
    EXPECT_EQ(clock.mediaTime(10), 0.0);
    EXPECT_EQ(clock.mediaTime(9.999), std::nullopt);
}

TEST(RecordingClock, CutsClosedPausesOut)
{
    RecordingClock clock;
    clock.start(0);
    clock.pause(10);
    clock.pause(11); // already paused: ignored
    clock.endPause(12);
    clock.endPause(13); // not paused: ignored
    clock.pause(20);
    clock.endPause(25);
    // Closed pauses that ended earlier are subtracted: host 19 gives 19 - 2 = 17, and 30 gives 30
    // - 2 - 5 = 23. A pause includes its first instant but not its end, so 20 maps to nothing and
    // 25 to 18.
    const struct {
        double host;
        std::optional<double> media;
    } cases[] = {{9, 9}, {11, std::nullopt}, {12, 10}, {19, 17}, {20, std::nullopt}, {25, 18}, {30, 23}};
    for (const auto &c : cases)
        EXPECT_EQ(clock.mediaTime(c.host), c.media) << "host " << c.host;
}

TEST(RecordingClock, OpenPauseHoldsNow)
{
    RecordingClock clock;
    clock.start(0);
    clock.pause(40);
    EXPECT_EQ(clock.mediaTime(39.5), 39.5);
    EXPECT_EQ(clock.mediaTime(40), std::nullopt);
    EXPECT_EQ(clock.mediaTime(41), std::nullopt);
    // The instant of the pause has no media time, so now() stops 0.000001 short of 40.
    EXPECT_DOUBLE_EQ(clock.now(), 39.999999);
}

TEST(RecordingClock, RestartForgetsPauses)
{
    RecordingClock clock;
    clock.start(0);
    clock.pause(1);
    clock.endPause(3);
    clock.pause(4);
    clock.start(100);
    EXPECT_FALSE(clock.isPaused());
    EXPECT_EQ(clock.mediaTime(105), 5.0);
}
