/*
 * Compares what parse makes of whole command lines with the expected Options, or with nullopt
 * where the line is refused.
 */
#include "app/devtools/rec_test.h"

#include <QDir>

#include <gtest/gtest.h>

using corvelle::RecTest::Options;
using corvelle::RecTest::parse;

TEST(RecTest, ParsesTheScheduleOrRefusesIt)
{
    // The first row gives a relative path and expects it made absolute against the current folder.
    const QString out = QDir::current().absoluteFilePath("out.txt");
    // The three numbers after the path are required: a missing, negative, infinite or non-numeric
    // one, or "6 " with its space, refuses the line. The fourth is optional, and "soon" or "-3"
    // there only leaves it unset. -withcam may come before -rectest and sets the last field.
    const struct {
        QStringList arguments;
        std::optional<Options> expected;
    } cases[] = {
        {{"corvelle", "-rectest", "out.txt", "8", "2", "1"}, Options{out, 8, 2, 1, std::nullopt, false}},
        {{"corvelle", "-withcam", "-rectest", "/tmp/o", "6", "2", "1", "3"}, Options{"/tmp/o", 6, 2, 1, 3.0, true}},
        {{"corvelle", "-rectest", "/tmp/o", "6", "2", "1", "soon"}, Options{"/tmp/o", 6, 2, 1, std::nullopt, false}},
        {{"corvelle", "-rectest", "/tmp/o", "6", "2", "1", "-3"}, Options{"/tmp/o", 6, 2, 1, std::nullopt, false}},
        {{"corvelle", "-rectest", "/tmp/o", "6", "2"}, std::nullopt},
        {{"corvelle", "-rectest", "/tmp/o", "6", "two", "1"}, std::nullopt},
        {{"corvelle", "-rectest", "/tmp/o", "6", "-2", "1"}, std::nullopt},
        {{"corvelle", "-rectest", "/tmp/o", "inf", "2", "1"}, std::nullopt},
        {{"corvelle", "-rectest", "/tmp/o", "6", "2", "nan"}, std::nullopt},
        {{"corvelle", "-rectest", "/tmp/o", "6 ", "2", "1"}, std::nullopt},
        {{"corvelle", "-export", "a", "b"}, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parse(c.arguments), c.expected) << c.arguments.join(' ').toStdString();
}
