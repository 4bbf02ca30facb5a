/*
 * Runs text through the timecode parser and compares the seconds it returns, with an empty
 * optional standing for rejected input. One table covers colon, unit and plain number forms; the
 * other covers input that must not turn into a non-finite number.
 */
#include "core/model/timecode.h"

#include <gtest/gtest.h>

#include <optional>

namespace corvelle {
namespace {

struct TimecodeCase {
    QString text;
    std::optional<double> seconds;
};

TEST(Timecode, ParsesClockUnitAndPlainForms)
{
    // Fields are not limited to 59, so "1:75" is 60 + 75 = 135, and an empty field counts as zero,
    // so "1::5" is 3600 + 0 + 5. A bare number after a unit adds seconds: "2m30" is 120 + 30.
    const TimecodeCase cases[] = {
        { "90", 90 },
        { "1:30", 90 },
        { "1:02:03", 3723 },
        { "1:75", 135 },
        { "1:2:3:4", std::nullopt },
        { ":30", 30 },
        { "1:", 60 },
        { "1::5", 3605 },
        { "1: 30", std::nullopt },
        { "1e2", 100 },
        { "-5", std::nullopt },
        { "", std::nullopt },
        { "   ", std::nullopt },
        { " \t90\t ", 90 },
        { "1h 30m", 5400 },
        { "1H30M", 5400 },
        { "90s", 90 },
        { "1.5m", 90 },
        { "2m30", 150 },
        { "5 m", 300 },
        { "3.5", 3.5 },
        { "m5", std::nullopt },
        { "1.2.3s", std::nullopt },
        { "1:30s", std::nullopt },
        { "1,5s", std::nullopt },
        { "1h\t30m", std::nullopt },
        { "90\n", std::nullopt },
        { "5ms", std::nullopt },
        { "0x10", 16 },
        { "1:-0", 60 },
    };
    for (const TimecodeCase &c : cases)
        EXPECT_EQ(Timecode::parse(c.text), c.seconds) << c.text.toStdString();
}

TEST(Timecode, NeverGivesInfinityOrNaN)
{
    // 400 nines exceed the largest double, about 1.8e308.
    const QString huge(400, QLatin1Char('9'));
    const QString cases[] = {
        "inf",
        "infinity",
        "nan",
        "-nan",
        "1e999",
        huge,
        huge + "s",
        huge + ":0",
        // Each part is finite; only the sum overflows.
        QString(308, QLatin1Char('9')) + "h",
        "1e308:0:0",
    };
    for (const QString &text : cases)
        EXPECT_EQ(Timecode::parse(text), std::nullopt) << text.toStdString();
    // Leading zeros make a long number, not a large one.
    EXPECT_EQ(Timecode::parse(QString(400, QLatin1Char('0')) + "7"), 7.0);
}

} // namespace
} // namespace corvelle
