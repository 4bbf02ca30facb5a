/*
 * Pins down how speaker notes are cut into lines and how the index of the current line moves
 * through them. The index runs from 0 to the line count inclusive, where the count itself means
 * that the last line has been passed.
 */
#include "core/automation/speaker_notes.h"

#include <gtest/gtest.h>

using namespace corvelle;
using State = SpeakerNotes::LineState;

namespace {

TEST(SpeakerNotesTest, SplitsIntoTrimmedNonBlankLines)
{
    const struct {
        QString text;
        QStringList lines;
    } cases[] = {
        {QStringLiteral("\n\n Hello \r\n\tWorld\t\n   "), {QStringLiteral("Hello"), QStringLiteral("World")}},
        {QString(), {}},
        {QStringLiteral("  \n\t\r\n \u2028 "), {}},
        {QStringLiteral("one\u2028two\u2029three\u0085four\vfive\fsix\rseven"),
         {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"), QStringLiteral("four"),
          QStringLiteral("five"), QStringLiteral("six"), QStringLiteral("seven")}},
        {QStringLiteral("  keep  inner  spaces "), {QStringLiteral("keep  inner  spaces")}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SpeakerNotes::lines(c.text), c.lines) << c.text.toStdString();
}

TEST(SpeakerNotesTest, StatesAroundTheCurrentLine)
{
    EXPECT_EQ(SpeakerNotes::state(0, 1), State::read);
    EXPECT_EQ(SpeakerNotes::state(1, 1), State::current);
    EXPECT_EQ(SpeakerNotes::state(2, 1), State::upcoming);
}

TEST(SpeakerNotesTest, TapsAndSteps)
{
    EXPECT_EQ(SpeakerNotes::afterTap(1, 1, 3), 2);
    EXPECT_EQ(SpeakerNotes::afterTap(0, 1, 3), 0);
    EXPECT_EQ(SpeakerNotes::afterTap(2, 2, 3), 3);
    EXPECT_EQ(SpeakerNotes::afterTap(0, 0, 0), 0);
    EXPECT_EQ(SpeakerNotes::afterTap(7, 1, 3), 3);
    // Steps stop at both ends instead of wrapping: +5 from 0 gives 3.
    EXPECT_EQ(SpeakerNotes::step(+1, 3, 3), 3);
    EXPECT_EQ(SpeakerNotes::step(-1, 0, 3), 0);
    EXPECT_EQ(SpeakerNotes::step(+5, 0, 3), 3);
    EXPECT_EQ(SpeakerNotes::step(-1, 2, 3), 1);
}

} // namespace
