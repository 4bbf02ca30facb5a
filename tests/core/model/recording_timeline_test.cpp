/*
 * Exercises the single timeline formed by laying a project's recordings end to end, and the
 * operations that append, remove or reorder recordings. RecordingTimeline converts between global
 * time and a time inside one recording, and the edit operations use the same picture to carry
 * cuts, zooms, speeds, splits, layouts and overlays along with their footage. Tests of these
 * operations mostly copy a project, run the operation on the copy, and compare it with an expected
 * project worked out by hand. TwoRecordings supplies the usual setup, with A at 0–10 s and B at
 * 10–15 s.
 */
#include "core/model/recording_timeline.h"

#include "core/model/overlay_lanes.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <random>

namespace corvelle {
namespace {

// Without a folder the clip keeps the file names its constructor gives it. With one, the screen
// and event files lie inside that folder, which lets clips be told apart, or matched, by where
// their files are.
Clip makeClip(double duration, const QString &folder = {})
{
    Clip clip(duration, Size { 1920, 1080 }, Rect {}, SourceKind::display, QStringLiteral("Display"));
    if (!folder.isEmpty()) {
        clip.screenFile = folder + "/screen.mov";
        clip.eventsFile = folder + "/events.json";
    }
    return clip;
}

// Two recordings: A of 10 s at the bundle root, then B of 5 s staged in its own folder.
struct TwoRecordings {
    // The project receives copies of these two clips. They stay as they were while a test changes
    // the project, so they can be used to build the expected result.
    Clip a = makeClip(10);
    Clip b = makeClip(5, "clips/" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    Project project;

    TwoRecordings() { project.clips = { a, b }; }
};

std::string json(const Project &project)
{
    return QJsonDocument(project.toJson()).toJson(QJsonDocument::Indented).toStdString();
}

// Compares whole projects, so a field that an operation should have left alone also fails the
// test. The JSON of both sides is printed only on a mismatch.
void expectProject(const Project &actual, const Project &expected)
{
    EXPECT_TRUE(actual == expected) << "actual:\n" << json(actual) << "\nexpected:\n" << json(expected);
}

using Local = std::pair<qsizetype, double>;

SpeedSegment speed(double start, double end, double factor)
{
    SpeedSegment segment(start, end, factor, false, true);
    return segment;
}

// Each segment has an id of its own, and equality covers it. Expected results therefore copy the
// original segment and change its times, or copy its id, instead of calling this helper again.
ZoomSegment zoom(double start, double end)
{
    return ZoomSegment(start, end, 2, Point { 0.5, 0.5 }, false, false);
}

TEST(RecordingTimeline, PlacesRecordingsEndToEnd)
{
    const TwoRecordings r;
    const RecordingTimeline timeline = recordings(r.project);
    // The values of a span are the recording's id, its index, its global start and its duration. B
    // starts at 10 because A lasts 10 s.
    EXPECT_EQ(timeline.spans, (QList<RecordingSpan> { { r.a.id, 0, 0, 10 }, { r.b.id, 1, 10, 5 } }));
    EXPECT_EQ(timeline.count(), 2);
    EXPECT_EQ(timeline.totalDuration(), 15);
    EXPECT_EQ(combinedDuration(r.project), 15);
    EXPECT_TRUE(hasMultipleRecordings(r.project));

    // A joint belongs to the recording that starts there, so 10 is in B while 9.999 is still in A.
    // Times before the start or past the end go to the first or last recording.
    EXPECT_EQ(timeline.index(10), 1);
    EXPECT_EQ(timeline.index(9.999), 0);
    EXPECT_EQ(timeline.index(-3), 0);
    EXPECT_EQ(timeline.index(99), 1);
    // Global 12 is 2 s into B, since 12 - 10 = 2. A time outside the timeline is clamped to its
    // nearest end: 99 becomes B's end at 5, and -2 becomes A's start.
    EXPECT_EQ(timeline.local(12), Local(1, 2));
    EXPECT_EQ(timeline.local(99), Local(1, 5));
    EXPECT_EQ(timeline.local(-2), Local(0, 0));
    EXPECT_EQ(timeline.global(1, 2), 12);
    // With an index that names no recording there is no start to add, so the time comes back
    // unchanged.
    EXPECT_EQ(timeline.global(2, 2), 2);
    EXPECT_EQ(timeline.global(-1, 2), 2);
    // Only inner joints are boundaries; the timeline's own start at 0 and end at 15 are left out.
    EXPECT_EQ(timeline.boundaries(), QList<double> { 10 });
    // A slice holds the recording's index, the range in its local time, then the same range in
    // global time. 8–12 is divided at the joint, and the part in B is 0–2 locally and 10–12
    // globally.
    EXPECT_EQ(timeline.slices(TimeRange(8, 12)),
        (QList<RecordingSlice> {
            { 0, TimeRange(8, 10), TimeRange(8, 10) }, { 1, TimeRange(0, 2), TimeRange(10, 12) } }));
    EXPECT_TRUE(timeline.slices(TimeRange(10, 10)).isEmpty());
    EXPECT_EQ(timeline.slices(TimeRange(-5, 30)).size(), 2);

    // A timeline without recordings still answers: the index is 0 and the local time is the global
    // time unchanged, so callers need no special case.
    const RecordingTimeline empty;
    EXPECT_EQ(empty.totalDuration(), 0);
    EXPECT_EQ(empty.index(4), 0);
    EXPECT_EQ(empty.local(4), Local(0, 4));
    EXPECT_TRUE(empty.boundaries().isEmpty());
}

TEST(RecordingTimeline, NegativeDurationsCountAsNothing)
{
    const QUuid ids[] = { QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid() };
    // A negative or NaN duration becomes 0 and does not move what follows, which is why both later
    // spans start at 4. Adding -3 would pull them back to 1, and a NaN would spread to every later
    // start.
    const RecordingTimeline timeline(
        { ids[0], ids[1], ids[2] }, { 4, -3, std::numeric_limits<double>::quiet_NaN() });
    EXPECT_EQ(timeline.spans,
        (QList<RecordingSpan> { { ids[0], 0, 0, 4 }, { ids[1], 1, 4, 0 }, { ids[2], 2, 4, 0 } }));
    // Extra ids are ignored; too few ids give null ones rather than reading past the list.
    EXPECT_EQ(RecordingTimeline({ ids[0], ids[1] }, { 1 }).count(), 1);
    EXPECT_EQ(RecordingTimeline({ ids[0] }, { 1, 2 }).spans[1].id, QUuid());

    Project project;
    project.clips = { makeClip(-3), makeClip(5) };
    EXPECT_EQ(combinedDuration(project), 5);
}

TEST(RecordingTimeline, JoinsVoiceRangesAndNamesRecordings)
{
    // Local ranges become global by adding the start of their recording, so 0.5–1 in B becomes
    // 10.5–11. The reversed range 3, 2 becomes 13, 12 and stays reversed.
    TwoRecordings r;
    r.project.clips[0].voiceRanges = QList<TimeRange> { TimeRange(1, 2) };
    r.project.clips[1].voiceRanges = QList<TimeRange> { TimeRange(0.5, 1), TimeRange::unordered(3, 2) };
    EXPECT_EQ(combinedVoiceRanges(r.project),
        (QList<TimeRange> { TimeRange(1, 2), TimeRange(10.5, 11), TimeRange::unordered(13, 12) }));

    Clip clip = makeClip(1);
    // The index counts from zero and the shown number from one, so index 2 gives 3. Spaces and
    // tabs are trimmed at both ends, and a name that is empty afterwards counts as no name. A
    // newline is not trimmed, as the last case shows.
    EXPECT_EQ(displayName(clip, 2), "Recording 3");
    clip.name = " \t ";
    EXPECT_EQ(displayName(clip, 2), "Recording 3");
    clip.name = "\tIntro  ";
    EXPECT_EQ(displayName(clip, 0), "Intro");
    clip.name = "Intro\n";
    EXPECT_EQ(displayName(clip, 0), "Intro\n");
}

TEST(RecordingTimeline, OrderMovesOneIndex)
{
    // Each entry is the old index of the recording that ends up at that position. Moving 0 to 2
    // among three puts old 1 first, old 2 next and old 0 last. An index outside the list gives the
    // unchanged order.
    EXPECT_EQ(recordingOrder(0, 2, 3), (QList<qsizetype> { 1, 2, 0 }));
    EXPECT_EQ(recordingOrder(2, 0, 3), (QList<qsizetype> { 2, 0, 1 }));
    EXPECT_EQ(recordingOrder(3, 0, 3), (QList<qsizetype> { 0, 1, 2 }));
    EXPECT_EQ(recordingOrder(-1, 0, 3), (QList<qsizetype> { 0, 1, 2 }));
}

TEST(AppendRecording, KeepsTheTrimmedTailRemoved)
{
    // A trim end hides the tail of the last recording. Once another clip follows, that trim would
    // hide the new clip too, so it is cleared and the tail becomes a cut: with a trim end of 8 on
    // 10 s, the cut is 8–10. At 9.9995 the tail is just 0.5 ms, too short to be worth a cut, and
    // is dropped.
    struct Case {
        double trimEnd;
        QList<TimeRange> cuts;
    };
    for (const Case &c :
        { Case { 8, { TimeRange(1, 2), TimeRange(8, 10) } }, Case { 9.9995, { TimeRange(1, 2) } } }) {
        Project before;
        before.clips = { makeClip(10) };
        before.edits.cuts = { TimeRange(1, 2) };
        before.edits.trimEnd = c.trimEnd;
        const Clip added = makeClip(5, "clips/B");

        Project after = before;
        appendRecording(after, added);
        Project expected = before;
        expected.clips.push_back(added);
        expected.edits.cuts = c.cuts;
        expected.edits.trimEnd.reset();
        expectProject(after, expected);
    }
}

TEST(AppendRecording, FirstClipSetsTheCanvasAspect)
{
    Project project;
    Clip portrait = makeClip(3);
    portrait.pixelSize = Size { 1080, 1920 };
    appendRecording(project, portrait);
    EXPECT_EQ(project.look.canvasAspect, CanvasAspect::vertical);
    appendRecording(project, makeClip(3)); // a later clip leaves it
    EXPECT_EQ(project.look.canvasAspect, CanvasAspect::vertical);
}

TEST(RemoveRecording, RipplesEditsAndOverlaysAndKeepsTheClipAsSpare)
{
    TwoRecordings r;
    Project &before = r.project;
    // Removing A deletes 0–10 from the timeline. Later times move back by 10 and times inside
    // collapse to 0, so the trim start of 3 becomes 0, cut 12–13 becomes 2–3, and 9–11 becomes
    // 0–1. The speed at 4–6 and the split at 5 lie wholly inside and vanish. The cuts stay in the
    // order in which they were listed.
    before.edits.trimStart = 3;
    before.edits.cuts = { TimeRange(12, 13), TimeRange(9, 11) };
    before.edits.speeds = { speed(4, 6, 2), speed(11, 14, 3) };
    before.edits.splits = { 5, 12 };
    before.spareClips = { r.a }; // an older copy of the same clip is replaced, not doubled
    const Clip overlayClip = makeClip(2, "clips/O");
    before.overlayLanes
        = { OverlayLane("Overlay 1", { OverlayItem(overlayClip, 12), OverlayItem(overlayClip, 3) }) };

    Project after = before;
    ASSERT_TRUE(removeRecording(after, r.a.id));

    Project expected = before;
    expected.clips = { r.b };
    expected.edits.trimStart = 0;
    expected.edits.cuts = { TimeRange(2, 3), TimeRange(0, 1) };
    expected.edits.speeds = { speed(1, 4, 3) };
    expected.edits.speeds[0].id = before.edits.speeds[1].id;
    expected.edits.splits = { 2 };
    expected.spareClips = { r.a };
    // 12 moves back by the removed 10 s; 3 lay inside the removed range and collapses onto its start.
    expected.overlayLanes[0].items[0].start = 2;
    expected.overlayLanes[0].items[1].start = 0;
    expectProject(after, expected);
}

TEST(RemoveRecording, RefusesTheLastOrAnUnknownRecording)
{
    // A project must keep at least one recording, so removing the sole one is refused. A refusal
    // must also leave the project exactly as it was, which the full comparison checks.
    Project single;
    single.clips = { makeClip(10) };
    Project after = single;
    EXPECT_FALSE(removeRecording(after, single.clips[0].id));
    expectProject(after, single);

    TwoRecordings r;
    after = r.project;
    EXPECT_FALSE(removeRecording(after, QUuid::createUuid()));
    expectProject(after, r.project);
}

TEST(RemoveRecording, NoSpareForAClipAnOverlayStillShows)
{
    struct Case {
        const char *name;
        bool sameId;
    };
    for (const Case c : { Case { "same clip id", true }, Case { "same clip folder", false } }) {
        TwoRecordings r;
        Clip shown = r.b;
        // The copy still points to the same files as B, so an overlay that shares just the folder
        // must count as using the clip too.
        if (!c.sameId)
            shown.id = QUuid::createUuid();
        // B starts out as a spare, so the test also requires that removal takes an existing entry
        // out, not merely that it adds none.
        r.project.spareClips = { r.b };
        r.project.overlayLanes = { OverlayLane("Overlay 1", { OverlayItem(shown, 1) }) };
        ASSERT_TRUE(removeRecording(r.project, r.b.id)) << c.name;
        EXPECT_TRUE(r.project.spareClips.isEmpty()) << c.name;
        EXPECT_EQ(r.project.overlayLanes.size(), 1) << c.name;
    }
}

TEST(RemoveRecording, ClampsOverlaysToTheShorterTimeline)
{
    TwoRecordings r;
    const Clip overlayClip = makeClip(4, "clips/O");
    r.project.overlayLanes = { OverlayLane("Overlay 1", { OverlayItem(overlayClip, 14) }) };
    ASSERT_TRUE(removeRecording(r.project, r.a.id));
    // 14 ripples to 4, then clamps so the 4 s clip ends with the 5 s timeline.
    EXPECT_EQ(r.project.overlayLanes[0].items[0].start, 1);
}

TEST(MoveRecording, EditsFollowTheirRecording)
{
    // Moving A behind B puts B at 0–5 and A at 5–15, so times in A gain 5 and times in B lose 10.
    // The zoom at 2–4 becomes 7–9 and the one at 11–13 becomes 1–3. The lists come back ordered by
    // start, which is why the first two zooms change places.
    TwoRecordings r;
    Project &before = r.project;
    before.edits.trimStart = 1;
    before.edits.zooms = { zoom(2, 4), zoom(11, 13), zoom(8, 12) };
    before.edits.splits = { 10, 3, 12 };
    before.edits.cuts = { TimeRange(2, 3) };
    before.edits.speeds = { speed(5, 7, 2) };
    // This item is not adjusted in the expected project: overlays keep their global time when
    // recordings are reordered, so it stays at 3.
    before.overlayLanes = { OverlayLane("Overlay 1", { OverlayItem(makeClip(2, "clips/O"), 3) }) };

    Project after = before;
    ASSERT_TRUE(moveRecording(after, 0, 1));

    Project expected = before;
    expected.clips = { r.b, r.a };
    // A trim start hides the head of whichever recording comes first, so it cannot stay once B
    // leads. The hidden 0–1 of A becomes a cut, now at 5–6.
    expected.edits.trimStart = 0;
    expected.edits.cuts = { TimeRange(5, 6), TimeRange(7, 8) };
    expected.edits.speeds = { before.edits.speeds[0] };
    expected.edits.speeds[0].start = 10;
    expected.edits.speeds[0].end = 12;
    expected.edits.zooms = { before.edits.zooms[1], before.edits.zooms[0], before.edits.zooms[2] };
    expected.edits.zooms[0].start = 1, expected.edits.zooms[0].end = 3;
    expected.edits.zooms[1].start = 7, expected.edits.zooms[1].end = 9;
    // The zoom that crossed the joint keeps only its part in A.
    expected.edits.zooms[2].start = 13, expected.edits.zooms[2].end = 15;
    // The split on the old joint disappears.
    expected.edits.splits = { 2, 8 };
    expectProject(after, expected);
}

// Moving a recording and moving it back restores every edit that lies inside one recording, whatever
// the number of recordings: the shifts of the two moves must cancel exactly.
TEST(MoveRecording, MovingBackRestoresTheEdits)
{
    // A fixed seed repeats the same projects on each run with the same standard library, so a
    // failing round can be reproduced.
    std::mt19937 random(1221);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (int round = 0; round < 200; ++round) {
        Project before;
        const int count = pick(2, 5);
        // Durations run from 0.5 s to 10 s in quarter seconds. Quarters are exact in binary, so
        // adding and subtracting starts brings back the very same doubles and the comparison needs
        // no tolerance.
        for (int i = 0; i < count; ++i)
            before.clips.push_back(makeClip(pick(2, 40) * 0.25, "clips/" + QString::number(i)));
        const RecordingTimeline timeline = recordings(before);
        // Items start and end strictly inside a recording, on a quarter-second grid.
        const auto inside = [&](double &start, double &end) {
            const RecordingSpan &span = timeline.spans[pick(0, count - 1)];
            const int cells = int(span.duration / 0.25);
            // A start lies at least one cell after the beginning of its recording, and an end may
            // reach the recording's end. With the shortest recording of two cells, the start is
            // cell 1 and the end is cell 2, so no range is empty or crosses a joint.
            const int a = pick(1, std::max(1, cells - 2));
            start = span.start + a * 0.25;
            end = std::min(span.start + pick(a + 1, cells) * 0.25, span.end());
        };
        for (int i = pick(0, 4); i > 0; --i) {
            double start = 0, end = 0;
            inside(start, end);
            if (end - start > 0.04) {
                before.edits.zooms.push_back(zoom(start, end));
                before.edits.cuts.push_back(TimeRange(start, end));
            }
            inside(start, end);
            if (end - start > 0.04) {
                before.edits.speeds.push_back(speed(start, end, 2));
                before.edits.splits.push_back(start);
            }
        }
        // A move returns its lists ordered by start, so the input has to be in that order already
        // or the round trip would differ in order alone. The stable sort keeps items with equal
        // starts in the order they were added.
        const auto byStart = [](const auto &a, const auto &b) { return a.start < b.start; };
        std::stable_sort(before.edits.zooms.begin(), before.edits.zooms.end(), byStart);
        std::stable_sort(before.edits.cuts.begin(), before.edits.cuts.end(), byStart);
        std::stable_sort(before.edits.speeds.begin(), before.edits.speeds.end(), byStart);
        std::sort(before.edits.splits.begin(), before.edits.splits.end());
        // Two picks can land on the same cell. Duplicates are removed so that the comparison does
        // not depend on what a move does with equal splits.
        before.edits.splits.erase(
            std::unique(before.edits.splits.begin(), before.edits.splits.end()), before.edits.splits.end());

        const qsizetype from = pick(0, count - 1);
        // Picks from one value fewer and steps over the source, so the target is another valid
        // index. With three recordings and a source of 1, a pick of 0 stays 0 and a pick of 1
        // becomes 2. This needs at least two recordings, which the count ensures.
        qsizetype to = pick(0, count - 2);
        if (to >= from)
            ++to;
        Project after = before;
        ASSERT_TRUE(moveRecording(after, from, to));
        EXPECT_EQ(combinedDuration(after), combinedDuration(before));
        EXPECT_EQ(after.clips[to], before.clips[from]);
        ASSERT_TRUE(moveRecording(after, to, from));
        SCOPED_TRACE("round " + std::to_string(round));
        expectProject(after, before);
    }
}

TEST(MoveRecording, RefusesInvalidMoves)
{
    TwoRecordings r;
    struct Case {
        qsizetype from;
        qsizetype to;
    };
    // With two recordings the valid indices are 0 and 1. A move to the same place is refused as
    // well, so a true result means that the order really changed.
    for (const Case c : { Case { 0, 0 }, Case { 0, 2 }, Case { -1, 0 }, Case { 1, -1 } }) {
        Project after = r.project;
        EXPECT_FALSE(moveRecording(after, c.from, c.to)) << c.from << "→" << c.to;
        expectProject(after, r.project);
    }
}

TEST(MoveRecording, TrimmedTailStaysRemovedAndLayoutsMove)
{
    TwoRecordings r;
    // The tail from 13 to 15 is 3–5 in B's own time. B moves to the front, so the cut is 3–5
    // globally too, and the trim end is cleared because A now follows. The layout at 11 moves to 1
    // and the one at 0 moves to 5, which swaps their order.
    r.project.edits.trimEnd = 13;
    r.project.edits.layouts = { LayoutSegment(0, LayoutKind::bubble, LayoutTransition::slide),
        LayoutSegment(11, LayoutKind::cameraFull, LayoutTransition::cut) };
    const Edits moved = reordering(r.project.edits, recordings(r.project), { 1, 0 });
    EXPECT_EQ(moved.trimEnd, std::nullopt);
    EXPECT_EQ(moved.cuts, QList<TimeRange> { TimeRange(3, 5) });
    ASSERT_EQ(moved.layouts.size(), 2);
    EXPECT_EQ(moved.layouts[0].start, 1);
    EXPECT_EQ(moved.layouts[0].layout, LayoutKind::cameraFull);
    EXPECT_EQ(moved.layouts[1].start, 5);
}

TEST(MoveRecording, ReorderingNeedsAPermutation)
{
    TwoRecordings r;
    r.project.clips.push_back(makeClip(3, "clips/C"));
    r.project.edits.zooms = { zoom(2, 4) };
    const RecordingTimeline old = recordings(r.project);
    // These orders fail in different ways: one repeats an index, one is too short, and one names a
    // recording that does not exist. Following any of them would lose or duplicate footage, so the
    // edits come back unchanged.
    for (const QList<qsizetype> &order :
        { QList<qsizetype> { 0, 0, 1 }, QList<qsizetype> { 0, 1 }, QList<qsizetype> { 2, 1, 3 } })
        EXPECT_EQ(reordering(r.project.edits, old, order), r.project.edits);
}

TEST(RippleDeleting, CollapsesTimesInsideTheRange)
{
    Edits edits;
    edits.trimEnd = 9;
    edits.callouts = { Callout() };
    edits.callouts[0].start = 6;
    edits.callouts[0].end = 8;
    edits.layouts = { LayoutSegment(3, LayoutKind::bubble, LayoutTransition::slide),
        LayoutSegment(2.5, LayoutKind::cameraFull, LayoutTransition::cut),
        LayoutSegment(7, LayoutKind::hidden, LayoutTransition::cut) };
    // Deleting 2–4 takes 2 s off every later time, so 9 becomes 7 and the callout at 6–8 becomes
    // 4–6. The layouts at 3 and 2.5 both collapse to 2, where only one can apply. The one that
    // started at 3 wins, although it comes first in the list.
    const Edits rippled = rippleDeleting(edits, TimeRange(2, 4));
    EXPECT_EQ(rippled.trimEnd, 7);
    EXPECT_EQ(rippled.callouts[0].start, 4);
    EXPECT_EQ(rippled.callouts[0].end, 6);
    // Both layouts inside the range land on 2; the later one in start order wins.
    ASSERT_EQ(rippled.layouts.size(), 2);
    EXPECT_EQ(rippled.layouts[0].id, edits.layouts[0].id);
    EXPECT_EQ(rippled.layouts[0].start, 2);
    EXPECT_EQ(rippled.layouts[1].start, 5);

    // A reversed range covers nothing, so there is nothing to delete and the edits must come back
    // equal.
    EXPECT_EQ(rippleDeleting(edits, TimeRange::unordered(4, 2)), edits);
}

TEST(OverlayFollowers, RippleAndClamp)
{
    TwoRecordings r;
    const Clip clip = makeClip(2, "clips/O");
    r.project.overlayLanes
        = { OverlayLane("Overlay 1", { OverlayItem(clip, 1), OverlayItem(clip, 3), OverlayItem(clip, 7) }) };
    // Removing 2–5 leaves the item at 1 alone, pulls the one at 3 to the start of the range, and
    // moves the one at 7 back by 3 s to 4.
    rippleOverlays(r.project, TimeRange(2, 5));
    const QList<OverlayItem> &items = r.project.overlayLanes[0].items;
    EXPECT_EQ(
        (QList<double> { items[0].start, items[1].start, items[2].start }), (QList<double> { 1, 2, 4 }));

    Project shortProject;
    shortProject.clips = { makeClip(0.6) };
    shortProject.overlayLanes = { OverlayLane("Overlay 1", { OverlayItem(clip, 5) }) };
    // The 2 s clip cannot end with a 0.6 s timeline without starting before zero, so its start
    // stops at 0 and the item is kept.
    clampOverlays(shortProject);
    EXPECT_EQ(shortProject.overlayLanes[0].items[0].start, 0);

    // At 0.5 s the timeline is too short to hold overlays: the items are dropped, and lanes go
    // too, including the one that was empty from the start. Items in two lanes show the same clip,
    // which must still become a single spare.
    shortProject.clips = { makeClip(0.5) };
    shortProject.overlayLanes.push_back(OverlayLane("Overlay 2", {}));
    shortProject.overlayLanes.push_back(OverlayLane("Overlay 3", { OverlayItem(clip, 0) }));
    // An item showing the project's own recording: still in use, so no spare.
    shortProject.overlayLanes.push_back(OverlayLane("Overlay 4", { OverlayItem(shortProject.clips[0], 0) }));
    clampOverlays(shortProject);
    EXPECT_TRUE(shortProject.overlayLanes.isEmpty());
    // The removed items' clip stays known to the project, once.
    EXPECT_EQ(shortProject.spareClips, QList<Clip> { clip });
}

} // namespace
} // namespace corvelle
