/*
 * Checks how timed words become caption cues, how a cue is looked up by time, and how edited
 * caption text is written back to the words. Most inputs come from sentence(), whose evenly spaced
 * words make the expected times easy to work out by hand. Grouping is tested by text first and by
 * times afterwards, since the two follow separate rules. The last test feeds crowded, unordered
 * random words through both ways of making cues and checks only what must hold for any input:
 * order, no overlap and no lost word.
 */
#include "core/automation/caption_grouper.h"
#include "core/automation/transcript_edit.h"

#include "support/input_event_fixtures.h"

#include <gtest/gtest.h>

#include <random>

using namespace corvelle;
using namespace corvelle::fixtures;

namespace {

// Words of the given texts, each 0.2 s long with `gap` seconds between them, from 1 s on.
QList<TranscriptWord> sentence(const QStringList &texts, double gap = 0.1, double start = 1.0)
{
    // With the defaults a word starts every 0.3 s: 1.0, 1.3, 1.6, 1.9, and the third ends at 1.8.
    // The expected times in the tests below rest on these numbers.
    QList<TranscriptWord> words;
    double t = start;
    for (const QString &text : texts) {
        words.push_back(word(text, t, 0.2));
        t += 0.2 + gap;
    }
    return words;
}

// Keeps the text and drops the times, so that the grouping cases can compare lines alone.
std::vector<QStringList> linesOf(const QList<CaptionCue> &cues)
{
    std::vector<QStringList> lines;
    for (const CaptionCue &cue : cues)
        lines.push_back(cue.lines);
    return lines;
}

} // namespace

TEST(CaptionGrouper, GroupsWordsIntoCues)
{
    struct Case {
        const char *name;
        QList<TranscriptWord> words;
        int lines;
        std::vector<QStringList> expected;
    };
    QList<TranscriptWord> paused = sentence({ "one", "two" });
    // The first word ends at 1.2, so the second starts at 1.99 here and at 2.01 in `split`: one on
    // each side of the pause that parts cues.
    paused[1].start = paused[0].start + paused[0].duration + 0.79;
    QList<TranscriptWord> split = paused;
    split[1].start = split[0].start + split[0].duration + 0.81;
    // Without the blanks, 0.7 s lie between the end of "one" at 1.2 and the start of "two" at 1.9,
    // still short enough to keep them in one cue.
    QList<TranscriptWord> blanks = sentence({ "one", "  ", "\t", "two" });
    QList<TranscriptWord> longSpan;
    // Only the six-second limit can split these words: the gaps are 0.1 s, and all thirteen make
    // just 25 characters. The twelfth ends at 6.9, which is 5.9 s after the start.
    for (int k = 0; k < 12; ++k)
        longSpan.push_back(word("a", 1.0 + 0.5 * k, 0.4));
    longSpan.push_back(word("b", 7.0, 0.01)); // ends 6.01 s after the cue began
    // The lengths count the joining spaces. "Hello world." has 12 characters and does not close
    // its cue, while "Hello there, world." has 19 and does. Three words of 20 make 62, less than
    // two lines of 38 hold, yet any split leaves a line of 41, so the third starts a new cue. On
    // one line, 26 + 1 + 12 = 39 is one too many. A word of 40 is never broken: it gets a cue of
    // its own and runs past the limit.
    const std::vector<Case> cases = {
        { "a short sentence runs on", sentence({ "Hello", "world.", "Next" }), 1,
            { { "Hello world. Next" } } },
        { "a sentence of 19 characters closes", sentence({ "Hello", "there,", "world.", "Next" }), 1,
            { { "Hello there, world." }, { "Next" } } },
        { "pause of 0.79 s keeps", paused, 1, { { "one two" } } },
        { "pause of 0.81 s splits", split, 1, { { "one" }, { "two" } } },
        { "blank words vanish", blanks, 1, { { "one two" } } },
        { "longer than six seconds", longSpan, 1, { { "a a a a a a a a a a a a" }, { "b" } } },
        { "25 characters stay on one line", sentence({ "abcdefghijkl", "abcdefghijkl" }), 2,
            { { "abcdefghijkl abcdefghijkl" } } },
        { "29 characters balance on two lines", sentence({ "abcdefghi", "abcd", "abcdefghi", "abcd" }), 2,
            { { "abcdefghi abcd", "abcdefghi abcd" } } },
        { "60 characters on two lines",
            sentence({ "abcdefghijklmnopqrstuvwxyz", "abc", "abcdefghijklmnopqrstuvwxyz", "ab" }), 2,
            { { "abcdefghijklmnopqrstuvwxyz abc", "abcdefghijklmnopqrstuvwxyz ab" } } },
        { "no split fits: close earlier",
            sentence({ QString(20, QLatin1Char('x')), QString(20, QLatin1Char('y')),
                QString(20, QLatin1Char('z')) }),
            2,
            { { QString(20, QLatin1Char('x')), QString(20, QLatin1Char('y')) },
                { QString(20, QLatin1Char('z')) } } },
        { "one line full: close", sentence({ "abcdefghijklmnopqrstuvwxyz", "abcdefghijkl" }), 1,
            { { "abcdefghijklmnopqrstuvwxyz" }, { "abcdefghijkl" } } },
        { "a word over 38 characters", sentence({ "a", QString(40, QLatin1Char('x')), "b" }), 1,
            { { "a" }, { QString(40, QLatin1Char('x')) }, { "b" } } },
        { "no words", {}, 1, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // 38 is the most characters a line may hold; c.lines is how many lines a cue may have.
        EXPECT_EQ(linesOf(CaptionGrouper::cues(c.words, c.lines, 38)), c.expected);
    }
}

// A cue stays up for 0.35 s after its last word unless the next cue starts sooner. The last one
// has nothing after it and gets the full hold: 1.9 + 0.2 + 0.35 = 2.45.
TEST(CaptionGrouper, CueTimesHoldAndNeverOverlap)
{
    const auto cues = CaptionGrouper::cues(sentence({ "Hello", "there,", "world.", "Next" }), 1, 38);
    ASSERT_EQ(cues.size(), 2u);
    EXPECT_DOUBLE_EQ(cues[0].start, 1.0);
    EXPECT_DOUBLE_EQ(cues[0].end, cues[1].start); // 1.8 + 0.35 passes the next start at 1.9
    EXPECT_NEAR(cues[1].end, 1.9 + 0.2 + 0.35, 1e-12);

    // The next cue starts 0.01 s after this one: cut back to it even below 0.05 s, and keep both.
    QList<TranscriptWord> crowded { word(QString(40, QLatin1Char('x')), 1.0, 0.2), word("b", 1.01, 0.2) };
    // The word of 40 characters forces a break, so two cues arise although the words overlap in
    // time: the first is spoken until 1.2, the second starts at 1.01.
    const auto tight = CaptionGrouper::cues(crowded, 1, 38);
    ASSERT_EQ(tight.size(), 2u);
    EXPECT_DOUBLE_EQ(tight[0].end, 1.01);
    EXPECT_EQ(CaptionGrouper::cue(1.005, tight)->lines, QStringList { QString(40, QLatin1Char('x')) });
    // Where two cues touch, the moment belongs to the later one.
    EXPECT_EQ(CaptionGrouper::cue(1.01, tight)->lines, QStringList { "b" });
}

TEST(CaptionGrouper, WordCues)
{
    // The words start at 1.0, 1.3, 1.6 (blank) and 1.9. The second cue keeps its full hold to
    // 1.85; had the blank counted, it would have ended at 1.6.
    const auto cues = CaptionGrouper::wordCues(sentence({ "one", "two", " ", "three" }));
    ASSERT_EQ(cues.size(), 3u);
    EXPECT_EQ(cues[0].lines, QStringList { "one" });
    EXPECT_DOUBLE_EQ(cues[0].end, cues[1].start); // 0.2 + 0.35 passes the next start
    EXPECT_NEAR(cues[1].end, 1.3 + 0.2 + 0.35, 1e-12); // the blank word does not cut it
    EXPECT_NEAR(cues[2].end, cues[2].start + 0.2 + 0.35, 1e-12);

    // Words closer than 0.05 s: the minimum length gives way to the next word, and no cue is lost.
    const auto crowded
        = CaptionGrouper::wordCues({ word("a", 1.0, 0.01), word("b", 1.02, 0.01), word("c", 1.04, 0.01) });
    ASSERT_EQ(crowded.size(), 3u);
    EXPECT_DOUBLE_EQ(crowded[0].end, 1.02);
    EXPECT_DOUBLE_EQ(crowded[1].end, 1.04);
    struct Case {
        double t;
        const char *line;
    };
    // At 1.01 the word "a" is over but its cue stays until "b" starts; 1.02 and 1.04 are shared
    // borders and go to the later word.
    for (const Case c :
        { Case { 1.0, "a" }, Case { 1.01, "a" }, Case { 1.02, "b" }, Case { 1.03, "b" }, Case { 1.04, "c" } })
        EXPECT_EQ(CaptionGrouper::cue(c.t, crowded)->lines, QStringList { c.line }) << c.t;
}

TEST(CaptionGrouper, CueLookup)
{
    const QList<CaptionCue> cues { { 1, 2, { "a" } }, { 2, 3, { "b" } }, { 4, 5, { "c" } } };
    struct Case {
        double t;
        std::optional<QString> line;
    };
    // A cue includes its start and excludes its end: 2 gives "b", while 3 and 5 give nothing. The
    // times 3 to 4 test the gap between cues.
    for (const Case &c : { Case { 0.5, {} }, Case { 1, "a" }, Case { 1.99, "a" }, Case { 2, "b" },
             Case { 3, {} }, Case { 3.5, {} }, Case { 4, "c" }, Case { 5, {} } }) {
        // find points into the list it is given, or is null when no cue covers the time; cue gives
        // an optional instead.
        const CaptionCue *found = CaptionGrouper::find(c.t, cues);
        EXPECT_EQ(found ? std::optional(found->lines.front()) : std::nullopt, c.line) << c.t;
    }
    EXPECT_FALSE(CaptionGrouper::cue(1, {}).has_value());
    EXPECT_EQ((CaptionCue { 0, 1, { "top", "bottom" } }).text(), QStringLiteral("top\nbottom"));
}

TEST(TranscriptEdit, ReplaceRewritesTheWordsOfACue)
{
    // The fourth argument marks "uh" as inferred. It lies inside "two", which runs from 1.5 to
    // 1.9, so it is within every range edited below.
    const QList<TranscriptWord> words { word("one", 1.0, 0.4), word("two", 1.5, 0.4),
        word("uh", 1.7, 0.1, true), word("three", 2.0, 0.5), word("four", 3.0, 0.4) };
    // "three" ends at exactly 2.5, and the small margin keeps rounding from leaving it out. "four"
    // starts at 3.0 and stays outside.
    const double end = 2.5 + 0.001; // the cue's end minus the hold plus the tolerance

    // Three new words meet three spoken ones, so only the texts change and each word keeps its
    // time. The line break parts words as a space does.
    const auto same = TranscriptEdit::replace(words, 1.0, end, "Won too\nthree!");
    ASSERT_EQ(same.size(), words.size());
    EXPECT_EQ(same[0].text, QStringLiteral("Won"));
    EXPECT_EQ(same[1].text, QStringLiteral("too"));
    EXPECT_EQ(same[2], words[2]);
    EXPECT_EQ(same[3].text, QStringLiteral("three!"));
    EXPECT_EQ(same[3].start, 2.0);
    EXPECT_EQ(same[4], words[4]);

    // Two words replace three, so the old times no longer fit: the span from 1.0 to 2.5 is shared
    // equally, 0.75 s each.
    const auto fewer = TranscriptEdit::replace(words, 1.0, end, "  first   second ");
    ASSERT_EQ(fewer.size(), 4u);
    EXPECT_EQ(fewer[0], word("first", 1.0, 0.75));
    EXPECT_EQ(fewer[1], words[2]); // the inferred word stays, sorted among the new ones
    EXPECT_EQ(fewer[2], word("second", 1.75, 0.75));
    EXPECT_EQ(fewer[3], words[4]);

    // Empty text removes the spoken words of the range, but not the inferred one.
    const auto removed = TranscriptEdit::replace(words, 1.0, end, "");
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[0], words[2]);
    EXPECT_EQ(removed[1], words[4]);

    // No word lies in this range, so there is nothing to replace and the new text is dropped.
    EXPECT_EQ(TranscriptEdit::replace(words, 10, 11, "ignored"), words);
}

TEST(CaptionGrouper, CrowdedUnorderedWordsGiveSortedDisjointCues)
{
    // The fixed seed makes a failure repeatable.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    QList<TranscriptWord> words;
    // 400 words within 60 s start 0.15 s apart on average and last up to 0.4 s, so many overlap.
    // They come in no order, and some are blank or have no length.
    for (int i = 0; i < 400; ++i) {
        const QString text = unit(rng) < 0.05
            ? QStringLiteral(" \t")
            : QStringLiteral("w%1%2").arg(i).arg(unit(rng) < 0.2 ? "." : "");
        words.push_back(word(text, 60 * unit(rng), unit(rng) < 0.1 ? 0 : 0.4 * unit(rng)));
    }
    // The words that are not blank; every way of making cues must show exactly this many.
    qsizetype shown = 0;
    for (const TranscriptWord &w : words)
        shown += w.text.trimmed().isEmpty() ? 0 : 1;

    const auto check = [&](const QList<CaptionCue> &cues, bool oneWordEach) {
        qsizetype wordsInCues = 0;
        for (qsizetype i = 0; i < cues.size(); ++i) {
            // No generated word contains a space unless it is blank, so splitting the lines at
            // spaces counts the words again.
            for (const QString &line : cues[i].lines)
                wordsInCues += line.split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
            if (oneWordEach) {
                EXPECT_EQ(cues[i].lines.size(), 1);
            }
            if (i + 1 < cues.size()) {
                EXPECT_LE(cues[i].start, cues[i + 1].start);
                EXPECT_LE(cues[i].end, cues[i + 1].start);
            }
            // Crowding can leave a cue with no length, which no time falls into, so the lookup is
            // checked only for the others. Comparing addresses shows that find returns this very
            // cue and not an equal one.
            if (cues[i].start < cues[i].end) {
                EXPECT_EQ(CaptionGrouper::find(cues[i].start, cues), &cues[i]);
            }
        }
        EXPECT_EQ(wordsInCues, shown); // no word, and so no cue, is lost
    };
    check(CaptionGrouper::cues(words, 1, 38), false);
    check(CaptionGrouper::cues(words, 2, 38), false);
    const auto single = CaptionGrouper::wordCues(words);
    EXPECT_EQ(single.size(), shown);
    check(single, true);
}
