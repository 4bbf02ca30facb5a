/*
 * Tests the mapping between source time and output time after trims, cuts and speed changes. A map
 * is built once from a duration, the edits and the automatic speeds, and holds a list of pieces
 * that the queries read in both directions. Hand-worked tables pin down the building rules and the
 * edge cases, and the mute test derives silent output ranges from a finished map. Last, random
 * edits are checked against a much simpler model that decides each quarter second on its own.
 */
#include "core/model/timeline_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace corvelle {
namespace {

SpeedSegment speedSegment(double start, double end, double speed, bool muteAudio = false)
{
    SpeedSegment segment;
    segment.start = start;
    segment.end = end;
    segment.speed = speed;
    segment.muteAudio = muteAudio;
    return segment;
}

// Expected pieces give the source bounds, the speed and the output start; the output end is not
// listed because it follows from these.
TimelinePiece piece(
    double sourceStart, double sourceEnd, double speed, double outputStart, bool isAuto = false)
{
    return { sourceStart, sourceEnd, speed, outputStart, isAuto };
}

// The defaults describe a ten second recording without edits, so a row names just what it changes.
// Designated initializers must follow the declaration order, so reordering these fields breaks the
// table.
struct MapCase {
    std::string name;
    double duration = 10;
    double trimStart = 0;
    std::optional<double> trimEnd;
    QList<TimeRange> cuts;
    QList<SpeedSegment> speeds;
    QList<SpeedSegment> autoSpeeds;
    QList<TimelinePiece> expected;
};

// The automatic speeds go to the map beside the edits, not inside them, which is how the map can
// tell them from manual ones.
TimelineMap build(const MapCase &c)
{
    Edits edits;
    edits.trimStart = c.trimStart;
    edits.trimEnd = c.trimEnd;
    edits.cuts = c.cuts;
    edits.speeds = c.speeds;
    return TimelineMap(c.duration, edits, c.autoSpeeds);
}

TEST(TimelineMap, BuildsPiecesFromTrimsCutsAndSpeeds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A piece starts in the output where the one before ends, which is its output start plus
    // source length divided by speed. In the overlap row, 2 to 6 at speed 2 lasts 2 seconds, so
    // the next piece starts at 4; 6 to 8 at speed 4 lasts 0.5, so the last starts at 4.5. Two
    // tolerances show as well: a gap of 5e-7 is merged away while 3e-6 splits, and a piece only
    // 5e-5 long is dropped without leaving a gap in the output.
    const MapCase cases[] = {
        { .name = "default edits", .expected = { piece(0, 10, 1, 0) } },
        { .name = "zero length", .duration = 0 },
        { .name = "negative length", .duration = -5 },
        { .name = "NaN length", .duration = nan },
        { .name = "trim start past trim end", .trimStart = 6, .trimEnd = 4 },
        { .name = "trim start at trim end", .trimStart = 5, .trimEnd = 5 },
        { .name = "cut over the whole kept range", .trimStart = 2, .trimEnd = 8, .cuts = { { 1, 9 } } },
        { .name = "trim end beyond the length", .trimEnd = 20, .expected = { piece(0, 10, 1, 0) } },
        { .name = "negative trim start", .trimStart = -3, .expected = { piece(0, 10, 1, 0) } },
        { .name = "trims", .trimStart = 1, .trimEnd = 9, .expected = { piece(1, 9, 1, 0) } },
        { .name = "NaN trims read as untrimmed",
            .trimStart = nan,
            .trimEnd = nan,
            .expected = { piece(0, 10, 1, 0) } },
        { .name = "one cut", .cuts = { { 2, 3 } }, .expected = { piece(0, 2, 1, 0), piece(3, 10, 1, 2) } },
        { .name = "reversed cut",
            .cuts = { TimeRange::unordered(3, 2) },
            .expected = { piece(0, 2, 1, 0), piece(3, 10, 1, 2) } },
        { .name = "NaN cut ignored",
            .cuts = { TimeRange::unordered(nan, 3), TimeRange::unordered(2, nan) },
            .expected = { piece(0, 10, 1, 0) } },
        { .name = "cuts out of order",
            .cuts = { { 6, 7 }, { 2, 3 } },
            .expected = { piece(0, 2, 1, 0), piece(3, 6, 1, 2), piece(7, 10, 1, 5) } },
        { .name = "cut shorter than an instant merges the sides",
            .cuts = { { 2, 2 + 5e-7 } },
            .expected = { piece(0, 10, 1, 0) } },
        { .name = "cut of a few instants splits",
            .cuts = { { 2, 2 + 3e-6 } },
            .expected = { piece(0, 2, 1, 0), piece(2 + 3e-6, 10, 1, 2) } },
        { .name = "kept sliver dropped", .cuts = { { 0, 5 }, { 5.00005, 10 } } },
        { .name = "manual speed",
            .speeds = { speedSegment(2, 4, 2) },
            .expected = { piece(0, 2, 1, 0), piece(2, 4, 2, 2), piece(4, 10, 1, 3) } },
        { .name = "overlapping manual speeds: the earlier start rules",
            .speeds = { speedSegment(4, 8, 4), speedSegment(2, 6, 2) },
            .expected = { piece(0, 2, 1, 0), piece(2, 6, 2, 2), piece(6, 8, 4, 4), piece(8, 10, 1, 4.5) } },
        { .name = "equal starts: the one stored first rules",
            .speeds = { speedSegment(2, 6, 2), speedSegment(2, 4, 3) },
            .expected = { piece(0, 2, 1, 0), piece(2, 6, 2, 2), piece(6, 10, 1, 4) } },
        { .name = "automatic speed cut back around a manual one",
            .speeds = { speedSegment(2, 4, 2) },
            .autoSpeeds = { speedSegment(1, 5, 4) },
            .expected = { piece(0, 1, 1, 0), piece(1, 2, 4, 1, true), piece(2, 4, 2, 1.25),
                piece(4, 5, 4, 2.25, true), piece(5, 10, 1, 2.5) } },
        { .name = "automatic remainder of a sliver vanishes",
            .speeds = { speedSegment(2, 4, 2) },
            .autoSpeeds = { speedSegment(2, 4.00005, 4) },
            .expected = { piece(0, 2, 1, 0), piece(2, 4, 2, 2), piece(4, 10, 1, 3) } },
        { .name = "adjacent automatic and manual with one speed stay apart",
            .speeds = { speedSegment(2, 4, 2) },
            .autoSpeeds = { speedSegment(4, 6, 2) },
            .expected
            = { piece(0, 2, 1, 0), piece(2, 4, 2, 2), piece(4, 6, 2, 3, true), piece(6, 10, 1, 4) } },
        { .name = "adjacent manual speeds with one speed merge",
            .speeds = { speedSegment(2, 4, 2), speedSegment(4, 6, 2) },
            .expected = { piece(0, 2, 1, 0), piece(2, 6, 2, 2), piece(6, 10, 1, 4) } },
        { .name = "unusable speeds ignored",
            .speeds = { speedSegment(2, 4, 0), speedSegment(2, 4, -1), speedSegment(4, 4, 2),
                speedSegment(5, 3, 2), speedSegment(2, 4, nan), speedSegment(nan, 4, 2) },
            .autoSpeeds = { speedSegment(6, 5, 3), speedSegment(6, 8, 0) },
            .expected = { piece(0, 10, 1, 0) } },
        { .name = "speeds across a cut",
            .cuts = { { 3, 5 } },
            .speeds = { speedSegment(2, 6, 2) },
            .expected = { piece(0, 2, 1, 0), piece(2, 3, 2, 2), piece(5, 6, 2, 2.5), piece(6, 10, 1, 3) } },
        { .name = "breakpoints closer than the shortest piece leave a sliver out",
            .speeds = { speedSegment(2, 4, 2), speedSegment(4.00005, 6, 4) },
            .expected = { piece(0, 2, 1, 0), piece(2, 4, 2, 2), piece(4.00005, 6, 4, 3),
                piece(6, 10, 1, 3 + (6 - 4.00005) / 4) } },
    };
    for (const MapCase &c : cases) {
        const TimelineMap map = build(c);
        EXPECT_EQ(map.pieces, c.expected) << c.name;
        // NaN is unequal even to itself, so the row with a NaN length can check nothing but its
        // pieces.
        if (!std::isnan(c.duration)) {
            EXPECT_EQ(map.sourceDuration, c.duration) << c.name;
        }
    }
}

TEST(TimelineMap, EmptyMapAnswersEveryQuery)
{
    // With no pieces, the source and clamped queries fall back to 0, while the exact output query
    // and the piece lookup return nothing, so callers must test those two before use.
    const TimelineMap map(0, Edits {}, {});
    EXPECT_TRUE(map.pieces.empty());
    EXPECT_EQ(map.outputDuration(), 0);
    EXPECT_EQ(map.sourceTime(3), 0);
    EXPECT_EQ(map.outputTime(0), std::nullopt);
    EXPECT_EQ(map.outputTimeClamped(3), 0);
    EXPECT_EQ(map.piece(0), std::nullopt);
}

TEST(TimelineMap, QueriesAcrossACut)
{
    MapCase c { .cuts = { { 2, 3 } } };
    // The pieces are 0 to 2 and 3 to 10, the second starting at output 2, for a total of 2 + 7 =
    // 9.
    const TimelineMap map = build(c);
    EXPECT_EQ(map.outputDuration(), 9);
    // A removed source time has no output time; the clamped query moves it to the joint where
    // playback jumps over the cut.
    EXPECT_EQ(map.outputTime(2.5), std::nullopt);
    EXPECT_EQ(map.outputTimeClamped(2.5), 2);
    // Both edges of the cut still count as kept, and they share one output time.
    EXPECT_EQ(map.outputTime(2), 2);
    EXPECT_EQ(map.outputTime(3), 2);
    EXPECT_EQ(map.sourceTime(2), 3); // the later piece answers at a joint
    EXPECT_EQ(map.sourceTime(1.5), 1.5);
    EXPECT_EQ(map.sourceTime(-4), 0);
    EXPECT_EQ(map.sourceTime(50), 10);
    EXPECT_EQ(map.outputTimeClamped(-1), 0);
    EXPECT_EQ(map.outputTimeClamped(11), 9);
    EXPECT_EQ(map.piece(2), piece(3, 10, 1, 2));
    // Piece lookup clamps too: times before the start give the first piece, and the total length
    // itself gives the last.
    EXPECT_EQ(map.piece(-1), piece(0, 2, 1, 0));
    EXPECT_EQ(map.piece(9), piece(3, 10, 1, 2));
}

TEST(TimelineMap, QueriesInsideASpeedChangeAndTrims)
{
    MapCase c { .trimStart = 1, .trimEnd = 9, .speeds = { speedSegment(2, 4, 2) } };
    // The pieces are 1 to 2 at normal speed, 2 to 4 at double and 4 to 9 at normal, starting at
    // outputs 0, 1 and 2. The total is 1 + 1 + 5 = 7, and source 3 lies at 1 + (3 - 2) / 2 = 1.5.
    const TimelineMap map = build(c);
    EXPECT_EQ(map.outputDuration(), 7);
    EXPECT_EQ(map.outputTime(3), 1.5);
    EXPECT_EQ(map.outputTime(4), 2); // earlier piece at a touching source time; same instant
    EXPECT_EQ(map.sourceTime(1.5), 3);
    EXPECT_EQ(map.piece(2), piece(4, 9, 1, 2));
    EXPECT_EQ(map.outputTime(0.5), std::nullopt);
    EXPECT_EQ(map.outputTimeClamped(0.5), 0);
    EXPECT_EQ(map.outputTime(9.5), std::nullopt);
    EXPECT_EQ(map.outputTimeClamped(9.5), 7);
    // Containment tolerance at the kept edges.
    EXPECT_TRUE(map.outputTime(1 - 5e-10).has_value());
    // The tolerance lies between 5e-10 and 5e-9, enough to absorb rounding at an edge without
    // letting trimmed material back in.
    EXPECT_EQ(map.outputTime(1 - 5e-9), std::nullopt);
}

TEST(SpeedMute, SilencesSpedUpUserSegments)
{
    struct MuteCase {
        std::string name;
        QList<SpeedSegment> speeds;
        QList<TimeRange> expected;
    };
    // Results are output times, not source times. In the merging row, 2 to 4 at speed 2 fills
    // output 2 to 3 and 4 to 6 at speed 4 fills 3 to 3.5, giving one range. In the last row the
    // unchanged stretch from 2 to 6 pushes the second range to 5.5. Speeds of 1 and below are not
    // silenced even when the segment asks for it.
    const MuteCase cases[] = {
        { "muted speed-up", { speedSegment(2, 4, 2, true) }, { { 2, 3 } } },
        { "unmuted speed-up", { speedSegment(2, 4, 2) }, {} },
        { "two muted segments meeting merge", { speedSegment(2, 4, 2, true), speedSegment(4, 6, 4, true) },
            { { 2, 3.5 } } },
        { "muted normal speed", { speedSegment(2, 4, 1, true) }, {} },
        { "muted slow-down", { speedSegment(2, 4, 0.5, true) }, {} },
        { "apart muted segments", { speedSegment(1, 2, 2, true), speedSegment(6, 8, 2, true) },
            { { 1, 1.5 }, { 5.5, 6.5 } } },
    };
    for (const MuteCase &c : cases) {
        Edits edits;
        edits.speeds = c.speeds;
        const TimelineMap map(10, edits, {});
        const QList<TimeRange> muted = SpeedMute::ranges(map, c.speeds);
        EXPECT_EQ(muted, c.expected) << c.name;
    }
    // A muting segment never silences an automatic speed-up over the same source.
    const TimelineMap automatic(10, Edits {}, { speedSegment(2, 4, 2) });
    EXPECT_TRUE(SpeedMute::ranges(automatic, { speedSegment(2, 4, 2, true) }).empty());
}

// An independent model of the build on a grid of quarter seconds: each cell is either removed or
// played at the speed the rules give its midpoint. With every bound on the grid no sliver can arise, so
// the map must agree with it cell by cell.
struct GridModel {
    // A quarter is exact in binary, so grid times carry no rounding error, and it is far larger
    // than the map's merging and dropping tolerances.
    static constexpr double step = 0.25;
    std::vector<std::optional<double>> cellSpeed; // absent: removed

    // The first pass settles trims, cuts and manual speeds for each cell; the second lets
    // automatic speeds replace the normal speed where no manual segment lies.
    GridModel(double duration, const Edits &edits, const QList<SpeedSegment> &autos)
    {
        const int cells = std::max(0, int(std::lround(duration / step)));
        // The upper limit is kept at zero or more because std::clamp is undefined when its limits
        // are reversed.
        const double start = std::clamp(edits.trimStart, 0.0, std::max(duration, 0.0));
        // An end before the start is raised to the start, so trims of 6 and 4 keep nothing.
        const double end = std::max(std::min(edits.trimEnd.value_or(duration), duration), start);
        QList<bool> manualCell(cells, false);
        for (int i = 0; i < cells; ++i) {
            // Bounds fall on multiples of the step and midpoints do not, so no comparison is ever
            // a tie: cell 3 spans 0.75 to 1 and is judged at 0.875.
            const double mid = (i + 0.5) * step;
            bool kept = start <= mid && mid < end;
            for (const TimeRange &cut : edits.cuts)
                kept = kept && !(std::min(cut.start, cut.end) <= mid && mid < std::max(cut.start, cut.end));
            std::optional<double> speed;
            // Manual: the earliest start wins, then the stored order.
            std::optional<double> bestStart;
            for (const SpeedSegment &s : edits.speeds) {
                // The strict comparison keeps the segment stored first when two start together.
                if (s.speed > 0 && s.start <= mid && mid < s.end && (!bestStart || s.start < *bestStart)) {
                    bestStart = s.start;
                    speed = s.speed;
                }
            }
            // Set from the segment alone, even at speed 1 or in a removed cell, so a manual
            // segment at normal speed still shuts automatic ones out.
            manualCell[i] = speed.has_value();
            cellSpeed.push_back(kept ? std::optional<double>(speed.value_or(1)) : std::nullopt);
        }
        // Automatic: only outside manual cells; the remainder starting earliest wins, then the given order.
        for (int i = 0; i < cells; ++i) {
            if (manualCell[i] || !cellSpeed[i])
                continue;
            const double mid = (i + 0.5) * step;
            std::optional<double> bestStart;
            for (const SpeedSegment &a : autos) {
                if (!(a.speed > 0 && a.start <= mid && mid < a.end))
                    continue;
                // Walks left to where this stretch of the automatic segment begins after manual
                // cells are taken out. For a segment from 1 to 5 with a manual one from 2 to 4,
                // the cell at 4.5 walks back to cell 16, so its remainder starts at 4. Ranking by
                // the original start instead would pick the wrong winner when two segments are cut
                // back to the same point. Removed cells do not stop the walk unless they are
                // manual.
                int first = i;
                while (first > 0 && !manualCell[first - 1] && (first - 1 + 0.5) * step > a.start)
                    --first;
                const double remainderStart = std::max(a.start, first * step);
                if (!bestStart || remainderStart < *bestStart) {
                    bestStart = remainderStart;
                    cellSpeed[i] = a.speed;
                }
            }
        }
    }

    double outputDuration() const
    {
        double total = 0;
        // A played cell lasts step divided by speed, 0.125 seconds at double speed, and a removed
        // one adds nothing.
        for (const std::optional<double> &speed : cellSpeed)
            total += speed ? step / *speed : 0;
        return total;
    }
};

TEST(TimelineMap, AgreesWithAGridModelOverRandomEdits)
{
    // The fixed seed repeats the same rounds on every run with a given standard library, so a
    // failing round number can be looked up again.
    std::mt19937 random(20261221);
    const auto gridTime
        = [&](int cells) { return std::uniform_int_distribution<int>(0, cells)(random) * 0.25; };
    const double speedChoices[] = { 0.5, 1, 1.5, 2, 3, 4 };
    const auto randomSpeed = [&] { return speedChoices[std::uniform_int_distribution<int>(0, 5)(random)]; };
    const auto count = [&](int most) { return std::uniform_int_distribution<int>(0, most)(random); };
    // Sample points stay off the ends of a piece, where its neighbour could answer instead.
    std::uniform_real_distribution<double> fraction(0.01, 0.99);

    for (int round = 0; round < 400; ++round) {
        // Zero cells is possible, so empty recordings are part of the run.
        const int cells = count(80);
        const double duration = cells * 0.25;
        Edits edits;
        // Starts range from half a second before the recording to half a second past its end, and
        // may also land after the trim end.
        edits.trimStart = gridTime(cells + 4) - 0.5;
        if (count(1))
            edits.trimEnd = gridTime(cells + 4);
        QList<TimeRange> cuts;
        for (int i = count(4); i > 0; --i) {
            // The two ends are drawn independently, so a cut may come out reversed or empty.
            const double a = gridTime(cells);
            cuts.push_back(TimeRange::unordered(a, gridTime(cells)));
        }
        edits.cuts = cuts;
        QList<SpeedSegment> speeds;
        for (int i = count(4); i > 0; --i) {
            const double a = gridTime(cells);
            // Lengths run from 0 to 3 seconds, so a segment can be empty, overlap others or reach
            // past the end of the recording.
            speeds.push_back(speedSegment(a, a + gridTime(12), randomSpeed()));
        }
        edits.speeds = speeds;
        QList<SpeedSegment> autos;
        for (int i = count(3); i > 0; --i) {
            const double a = gridTime(cells);
            autos.push_back(speedSegment(a, a + gridTime(16), randomSpeed()));
        }

        const TimelineMap map(duration, edits, autos);
        const GridModel model(duration, edits, autos);
        SCOPED_TRACE("round " + std::to_string(round));

        // A tolerance is needed because speeds such as 3 give inexact quotients, which the two
        // sides add up in different groupings.
        ASSERT_NEAR(map.outputDuration(), model.outputDuration(), 1e-9);
        for (qsizetype i = 0; i < map.pieces.size(); ++i) {
            const TimelinePiece &p = map.pieces[i];
            ASSERT_GT(p.sourceEnd, p.sourceStart);
            ASSERT_GT(p.speed, 0);
            // Exact on purpose: each piece has to begin at the very value the previous one ends
            // on, so no output time falls between them.
            ASSERT_EQ(p.outputStart, i == 0 ? 0.0 : map.pieces[i - 1].outputEnd())
                << "output gap before piece " << i;
            if (i > 0) {
                const TimelinePiece &prev = map.pieces[i - 1];
                // Source times may jump forward at a cut but must not go back or overlap.
                ASSERT_LE(prev.sourceEnd, p.sourceStart);
                // Touching pieces that agree in both speed and origin should have been joined; an
                // automatic and a manual piece may stay apart at equal speed.
                ASSERT_FALSE(std::abs(prev.sourceEnd - p.sourceStart) < 1e-6 && prev.speed == p.speed
                    && prev.isAutoSpeed == p.isAutoSpeed)
                    << "unmerged neighbours at piece " << i;
            }
            for (int k = 0; k < 3; ++k) {
                // Goes from source to output and back, then the other way round, at points
                // strictly inside the piece.
                const double s = p.sourceStart + fraction(random) * p.sourceDuration();
                const std::optional<double> t = map.outputTime(s);
                ASSERT_TRUE(t.has_value());
                ASSERT_NEAR(map.sourceTime(*t), s, 1e-9);
                const double u = p.outputStart + fraction(random) * p.outputDuration();
                ASSERT_NEAR(*map.outputTime(map.sourceTime(u)), u, 1e-9);
                ASSERT_EQ(map.piece(u), p);
            }
        }
        // The checks above start from the map's pieces, so this loop starts from the model,
        // catching material wrongly kept or removed even when the total length happens to match.
        for (size_t cell = 0; cell < model.cellSpeed.size(); ++cell) {
            const double mid = (cell + 0.5) * GridModel::step;
            const std::optional<double> t = map.outputTime(mid);
            ASSERT_EQ(t.has_value(), model.cellSpeed[cell].has_value()) << "cell " << cell;
            if (t) {
                ASSERT_EQ(map.piece(*t)->speed, *model.cellSpeed[cell]) << "cell " << cell;
            }
        }
    }
}

} // namespace
} // namespace corvelle
