/*
 * Checks how a time range treats reversed bounds and its own edges. The constructor sorts its two
 * arguments, while the unordered factory and JSON decoding keep them as given, so a reversed range
 * survives a round trip.
 */
#include "core/model/json_coder.h"
#include "core/model/time_range.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace corvelle;

TEST(TimeRange, ConstructorOrdersButStoredRangesStayAsWritten)
{
    const TimeRange ordered(5, 2);
    EXPECT_EQ(ordered.start, 2);
    EXPECT_EQ(ordered.end, 5);
    const TimeRange stored = TimeRange::fromJson(QJsonObject { { "start", 5 }, { "end", 2 } });
    EXPECT_EQ(stored, TimeRange::unordered(5, 2));
    // Duration is end minus start without clamping, here 2 - 5, so code that reads stored ranges
    // has to cope with negative lengths.
    EXPECT_EQ(stored.duration(), -3);
    EXPECT_EQ(TimeRange::fromJson(stored.toJson()), stored);
    EXPECT_THROW(TimeRange::fromJson(QJsonObject { { "start", 1 } }), DecodeError);
    // An explicit null fails just as a missing key does.
    EXPECT_THROW(TimeRange::fromJson(QJsonObject { { "start", 1 }, { "end", QJsonValue() } }), DecodeError);
}

TEST(TimeRange, ContainsIsHalfOpenAndTouchingIsNoOverlap)
{
    const TimeRange r(1, 2);
    EXPECT_TRUE(r.contains(1));
    EXPECT_TRUE(r.contains(1.5));
    EXPECT_FALSE(r.contains(2));
    EXPECT_FALSE(r.contains(0.999));
    EXPECT_FALSE(TimeRange(2, 2).contains(2));
    EXPECT_FALSE(TimeRange(0, 1).overlaps(TimeRange(1, 2)));
    EXPECT_FALSE(TimeRange(1, 2).overlaps(TimeRange(0, 1)));
    EXPECT_TRUE(TimeRange(0, 1).overlaps(TimeRange(0.5, 2)));
    EXPECT_TRUE(TimeRange(0, 10).overlaps(TimeRange(4, 5)));
}
