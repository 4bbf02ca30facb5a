/*
 * Checks how filler words in a transcript become time ranges to cut. Words are normalized and
 * matched against a core list, chosen extras and the inferred flag, then the ranges are padded and
 * merged. reconcile takes out the ranges applied before and puts in a new set, and voicedGaps
 * searches a loudness envelope for sounds between words, returning them as inferred words, which
 * ranges cuts whatever their text.
 */
#include "core/automation/filler_words.h"

#include "support/input_event_fixtures.h"

#include <gtest/gtest.h>

using namespace corvelle;
using namespace corvelle::fixtures;

namespace {

// Words 0.3 s long, 0.5 s apart from 1 s on.
QList<TranscriptWord> spoken(const QStringList &texts)
{
    QList<TranscriptWord> words;
    for (qsizetype i = 0; i < texts.size(); ++i)
        words.push_back(word(texts[i], 1.0 + 0.5 * double(i), 0.3));
    return words;
}

void expectRanges(const QList<TimeRange> &actual, const QList<TimeRange> &expected)
{
    // A size mismatch returns here, before the loop could index past the shorter list.
    ASSERT_EQ(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].start, expected[i].start, 1e-12) << i;
        EXPECT_NEAR(actual[i].end, expected[i].end, 1e-12) << i;
    }
}

} // namespace

TEST(FillerWords, Normalize)
{
    struct Case {
        QString in;
        QString out;
    };
    // Letters, digits and the straight apostrophe stay; the curly apostrophe, spaces and other
    // punctuation go. That is why "You're" keeps its mark while the other contraction loses it.
    for (const Case &c : { Case { "Um,", "um" }, Case { "You're", "you're" }, Case { "\u2026hmm?", "hmm" },
             Case { "don\u2019t", "dont" }, Case { "\u00C9T\u00C9 2", "\u00E9t\u00e92" }, Case { "--", "" } })
        EXPECT_EQ(FillerWords::normalize(c.in), c.out) << c.in.toStdString();
    EXPECT_EQ(FillerWords::core().size(), 12);
    EXPECT_EQ(FillerWords::optional(), (QStringList { "like", "you know", "so" }));
}

TEST(FillerWords, MatchesCoreWordsInferredWordsAndPhrases)
{
    struct Case {
        const char *name;
        QList<TranscriptWord> words;
        QStringList alsoCut;
        QList<TimeRange> expected; // without pad
    };
    QList<TranscriptWord> withInferred = spoken({ "So", "this", "works" });
    withInferred[1].inferred = true;
    // Word i runs from 1.0 + 0.5 * i for 0.3 s, so the second covers 1.5 to 1.8. A phrase is cut
    // from the start of its first word to the end of its last, pause included: 1.0 to 1.8 for two
    // words.
    const std::vector<Case> cases = {
        { "core and extra", spoken({ "So", "um,", "like", "this" }), { "like" },
            { { 1.5, 1.8 }, { 2.0, 2.3 } } },
        { "so only when chosen", spoken({ "So", "um,", "like", "this" }), { "like", "so" },
            { { 1.0, 1.3 }, { 1.5, 1.8 }, { 2.0, 2.3 } } },
        { "a phrase covers both words", spoken({ "You", "know.", "it" }), { "you know" }, { { 1.0, 1.8 } } },
        { "the longer phrase wins", spoken({ "you", "know", "you", "see" }), { "you", "you know" },
            { { 1.0, 1.8 }, { 2.0, 2.3 } } },
        { "inferred whatever its text", withInferred, {}, { { 1.5, 1.8 } } },
        { "extra entries split at spaces", spoken({ "sort", "of", "fine" }), { "  sort  of " },
            { { 1.0, 1.8 } } },
        { "blank entries are ignored", spoken({ "fine" }), { " ", "" }, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectRanges(FillerWords::ranges(c.words, c.alsoCut, 0, -1), c.expected);
    }
    // A phrase counts once: "you know", "um" and the last "you" make three.
    EXPECT_EQ(FillerWords::count(spoken({ "You", "know.", "um", "you" }), { "you know", "you" }), 3);
}

TEST(FillerWords, PadsAndMerges)
{
    // Padding comes before the merge test. The words are 0.1 s apart, more than 0.08, but padded
    // by 0.03 on each side they are 0.04 apart and join. In the second pair 0.14 remains, so they
    // stay separate.
    const auto close = QList<TranscriptWord> { word("um", 1.0, 0.2), word("uh", 1.3, 0.2) };
    expectRanges(FillerWords::ranges(close, {}, 0.03, 0.08), { { 0.97, 1.53 } });
    const auto apart = QList<TranscriptWord> { word("um", 1.0, 0.2), word("uh", 1.4, 0.2) };
    expectRanges(FillerWords::ranges(apart, {}, 0.03, 0.08), { { 0.97, 1.23 }, { 1.37, 1.63 } });
    // The padded start would be -0.02 and is clamped to 0.
    expectRanges(FillerWords::ranges({ word("um", 0.01, 0.2) }, {}, 0.03, 0.08), { { 0, 0.24 } });
}

TEST(FillerWords, ReconcileSwapsAppliedCutsForNewOnes)
{
    struct Case {
        const char *name;
        QList<TimeRange> cuts, applied, fresh, expected;
    };
    // Applied ranges are subtracted first, then the fresh ones are added and merged. Taking 2..3
    // out of 1..5 leaves 1..2 and 3..5, and adding it again closes the hole. A leftover of 0.00005
    // s is dropped, and cuts that merely touch an applied range are not trimmed.
    const std::vector<Case> cases = {
        { "applied out, new in", { { 2, 3 }, { 10, 12 } }, { { 10, 12 } }, { { 20, 21 } },
            { { 2, 3 }, { 20, 21 } } },
        { "new merges into a cut", { { 2, 3 }, { 10, 12 } }, {}, { { 2.5, 4 } }, { { 2, 4 }, { 10, 12 } } },
        { "a sliver disappears", { { 1, 2.00005 } }, { { 1, 2 } }, {}, {} },
        { "opens the user's cut inside, closes again", { { 1, 5 } }, { { 2, 3 } }, { { 2, 3 } },
            { { 1, 5 } } },
        { "touching cuts are kept whole", { { 1, 2 }, { 3, 4 } }, { { 2, 3 } }, {}, { { 1, 2 }, { 3, 4 } } },
        { "touching new ranges merge", { { 1, 2 } }, {}, { { 2, 3 } }, { { 1, 3 } } },
        { "turning removal off", { { 1, 2 }, { 5, 6 } }, { { 5, 6 } }, {}, { { 1, 2 } } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectRanges(FillerWords::reconcile(c.cuts, c.applied, c.fresh), c.expected);
    }
}

TEST(FillerWords, VoicedGapsFindHesitationsBetweenWords)
{
    const double frame = 0.02;
    // 3 s of quiet (0.01) with two words of speech (1.0) and a voiced run between them.
    const auto envelopeWith = [&](int runFrames) {
        QList<float> envelope(150, 0.01f);
        for (int k = 10; k < 30; ++k)
            envelope[std::size_t(k)] = 1.0f; // word at 0.2 .. 0.6
        for (int k = 100; k < 120; ++k)
            envelope[std::size_t(k)] = 1.0f; // word at 2.0 .. 2.4
        for (int k = 60; k < 60 + runFrames; ++k)
            envelope[std::size_t(k)] = 0.8f;
        return envelope;
    };
    const QList<TranscriptWord> words { word("open", 0.2, 0.39), word("it", 2.0, 0.39) };
    // Five frames last 0.1 s, under the minimum of 0.12; seven last 0.14 s and are reported. The
    // run starts at frame 60, which is 1.2 s.
    EXPECT_TRUE(FillerWords::voicedGaps(words, envelopeWith(5), frame, 0.12, 1.0, 0.06).empty());
    const auto found = FillerWords::voicedGaps(words, envelopeWith(7), frame, 0.12, 1.0, 0.06);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].text, QStringLiteral("uh"));
    EXPECT_TRUE(found[0].inferred);
    EXPECT_NEAR(found[0].start, 1.2, 1e-9);
    EXPECT_NEAR(found[0].duration, 0.14, 1e-9);

    // Too little contrast between speech and the noise floor.
    QList<float> flat(150, 1.0f);
    // Speech at 1.4 over a background of 1.0 is too close to tell a voiced gap from noise, so
    // nothing is found.
    for (int k = 10; k < 30; ++k)
        flat[std::size_t(k)] = 1.4f;
    EXPECT_TRUE(FillerWords::voicedGaps({ word("open", 0.2, 0.39) }, flat, frame, 0.12, 1.0, 0.06).empty());
    // An empty envelope or a frame length of zero gives no result.
    EXPECT_TRUE(FillerWords::voicedGaps(words, {}, frame, 0.12, 1.0, 0.06).empty());
    EXPECT_TRUE(FillerWords::voicedGaps(words, envelopeWith(7), 0, 0.12, 1.0, 0.06).empty());
}
