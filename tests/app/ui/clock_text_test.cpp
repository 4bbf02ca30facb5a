/*
 * Checks how clockText turns a number of seconds into minutes and seconds, with or without tenths.
 * A table covers ordinary, negative, non-finite and over-range input; a separate case takes the
 * last double below 2^63.
 */
#include "app/ui/clock_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace corvelle {
namespace {

TEST(ClockText, FormatsMinutesSecondsAndTruncatedTenths)
{
    struct Case {
        double seconds;
        bool tenths;
        const char *text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Minutes are not folded into hours: 3725.5 s is 62 min 5.5 s. Tenths are cut, not rounded, so
    // 59.99 stays at 59.9 and does not carry to 01:00.0.
    const Case cases[] = {
        { -3, true, "00:00.0" },
        { std::nan(""), true, "00:00.0" },
        { inf, true, "00:00.0" },
        { -inf, true, "00:00.0" },
        { 9223372036854775808.0, true, "00:00.0" }, // 2^63
        { 1e300, false, "00:00" },
        { 59.99, true, "00:59.9" },
        { 61.25, true, "01:01.2" },
        { 3725.5, true, "62:05.5" },
        { 75, false, "01:15" },
        { 6000, true, "100:00.0" },
        { 0, true, "00:00.0" },
        { 0.09, true, "00:00.0" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(clockText(c.seconds, c.tenths), QString::fromLatin1(c.text)) << c.seconds;
}

TEST(ClockText, LargestRepresentableTimeKeepsItsMinutes)
{
    // Just under 2^63 s still converts; the text is long but exact in whole seconds.
    const double t = 9223372036854774784.0;
    // 153722867280912913 × 60 + 4 gives t back.
    const QString text = clockText(t, false);
    EXPECT_EQ(text, QStringLiteral("153722867280912913:04"));
}

} // namespace
} // namespace corvelle
