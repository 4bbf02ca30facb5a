/*
 * Checks the rules for placing clips in overlay lanes above the main recordings: where a clip
 * fits, which lane it goes to, and what happens to lanes and spare clips when it moves or leaves.
 * Most editing tests copy a project, change the copy, build the expected project by hand and
 * compare the two as a whole, so that an unwanted side effect shows up too. New ids are random, so
 * the expected project takes them over from the result before the comparison.
 */
#include "core/model/overlay_lanes.h"

#include "core/model/recording_timeline.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <limits>

namespace corvelle {
namespace {

// The folder matters beyond the file names: removing an overlay treats clips in the same folder as
// the same material.
Clip makeClip(double duration, const QString &folder)
{
    Clip clip(duration, Size { 1280, 720 }, Rect {}, SourceKind::imported, QStringLiteral("clip.mov"));
    clip.screenFile = folder + "/screen.mov";
    clip.eventsFile = folder + "/events.json";
    return clip;
}

// The single recording sets the length of the timeline, and with it the room the overlays have.
Project projectOfLength(double seconds)
{
    Project project;
    Clip main(seconds, Size { 1920, 1080 }, Rect {}, SourceKind::display, QStringLiteral("Display"));
    project.clips = { main };
    return project;
}

// The folder is derived from the start, so items with different starts do not count as sharing
// files.
OverlayItem itemAt(double start, double duration)
{
    return OverlayItem(makeClip(duration, "clips/" + QString::number(start)), start);
}

std::string json(const Project &project)
{
    return QJsonDocument(project.toJson()).toJson(QJsonDocument::Indented).toStdString();
}

// Compares with EXPECT_TRUE, so that a failure prints both projects as indented JSON instead of
// whatever the test library makes of the type.
void expectProject(const Project &actual, const Project &expected)
{
    EXPECT_TRUE(actual == expected) << "actual:\n" << json(actual) << "\nexpected:\n" << json(expected);
}

TEST(OverlaySpan, StaysInsideTheTimeline)
{
    struct Case {
        double start;
        double duration;
        double total;
        TimeRange expected;
    };
    // A start near the end is pulled back to leave half a second: 9.8 of 10 becomes 9.5. A
    // timeline shorter than that starts the item at 0. A negative start moves to 0 without costing
    // length, so -2 with 3 s gives 0 to 3. A negative duration counts as empty, and a start that
    // is not a number counts as 0.
    const Case cases[] = {
        { 9.8, 3, 10, TimeRange(9.5, 10) },
        { 5, 3, 0.3, TimeRange(0, 0.3) },
        { 5, 0.1, 0.3, TimeRange(0, 0.1) },
        { 5, 3, 0, TimeRange(0, 0) },
        { -2, 3, 10, TimeRange(0, 3) },
        { 2, -3, 10, TimeRange(2, 2) },
        { std::numeric_limits<double>::quiet_NaN(), 3, 10, TimeRange(0, 3) },
    };
    for (const Case &c : cases)
        EXPECT_EQ(span(itemAt(c.start, c.duration), c.total), c.expected) << c.start << " " << c.total;
}

TEST(OverlayFit, FindsTheNearestFreeGap)
{
    // With the timeline of 20 s used below, 4 to 6 and 10 to 20 are free.
    OverlayLane lane("Overlay 1", { itemAt(0, 4), itemAt(6, 4) });
    struct Case {
        double wish;
        double length;
        std::optional<double> expected;
    };
    // A 3 s clip wished at 3 does not fit the 2 s gap and goes to 10. Wished at 19 it moves back
    // to 17 so as to end at 20. 12 s exceeds the longest gap of 10 s. The 25 s clip would be cut
    // to the timeline's 20 s, but no gap is that long either.
    const Case cases[] = {
        { 3, 3, 10 },
        { 15, 3, 15 },
        { 19, 3, 17 },
        { 3, 12, std::nullopt },
        { -5, 2, 4 },
        { 5, 2, 4 },
        { 4.5, 2, 4 },
        { std::numeric_limits<double>::quiet_NaN(), 2, 4 },
        { 30, 25, std::nullopt },
    };
    for (const Case &c : cases)
        EXPECT_EQ(fit(lane, c.wish, c.length, 20, std::nullopt), c.expected) << c.wish << " " << c.length;

    // Exactly between two equally near gaps the earlier gap wins.
    const OverlayLane middle("Overlay 1", { itemAt(2, 6) });
    // The free starts are 0 and 8, and both are 4 s away from the wish.
    EXPECT_EQ(fit(middle, 4, 2, 10, std::nullopt), 0);

    // An item fits over its own old place only when told to ignore itself.
    const OverlayLane own("Overlay 1", { itemAt(2, 3) });
    EXPECT_EQ(fit(own, 2, 3, 10, own.items[0].id), 2);
    // With its old place at 2 to 5 still taken, the 2 s in front are too short for 3 s, so the
    // next free start is 5.
    EXPECT_EQ(fit(own, 2, 3, 10, std::nullopt), 5);

    // A clip longer than the timeline is fitted at the timeline's length.
    EXPECT_EQ(fit(OverlayLane("Overlay 1", {}), 3, 40, 20, std::nullopt), 0);
}

TEST(OverlayLanes, NamesThePlacementsAndTheNextLane)
{
    Project project = projectOfLength(10);
    EXPECT_EQ(nextOverlayName(project), "Overlay 1");
    EXPECT_FALSE(hasOverlays(project));
    EXPECT_TRUE(overlayPlacements(project).isEmpty());

    // The second item starts 0.005 s before the end, which is why its range is expected at 9.5 to
    // 10 below.
    project.overlayLanes = { OverlayLane("Overlay 1", { itemAt(1, 4), itemAt(9.995, 4) }),
        OverlayLane("Overlay 3", { itemAt(3, 4) }) };
    // The lowest unused number is taken. Counting the two lanes and adding one would give 3, which
    // is in use.
    EXPECT_EQ(nextOverlayName(project), "Overlay 2");
    EXPECT_TRUE(hasOverlays(project));

    // These references point into the project and are valid until overlayLanes is assigned again
    // further down.
    const OverlayLane &low = project.overlayLanes[0];
    const OverlayLane &high = project.overlayLanes[1];
    // Placements run from the lowest lane to the highest and carry the clamped ranges, not the
    // stored starts.
    EXPECT_EQ(overlayPlacements(project),
        (QList<OverlayPlacement> { { low.id, 0, low.items[0].id, low.items[0].clip, TimeRange(1, 5) },
            { low.id, 0, low.items[1].id, low.items[1].clip, TimeRange(9.5, 10) },
            { high.id, 1, high.items[0].id, high.items[0].clip, TimeRange(3, 7) } }));
    // At 4 s both 1 to 5 and 3 to 7 are showing.
    EXPECT_EQ(overlayPlacement(project, 4)->itemID, high.items[0].id); // the higher lane wins
    EXPECT_EQ(overlayPlacement(project, 2)->itemID, low.items[0].id);
    // The end of a range is exclusive: at exactly 7 the item of 3 to 7 is gone.
    EXPECT_EQ(overlayPlacement(project, 7), std::nullopt);

    // An item squeezed to 0.01 s or less has no placement.
    project.clips[0].duration = 0.51;
    // The item is 0.005 s long, so it stays below the limit wherever it is placed.
    project.overlayLanes = { OverlayLane("Overlay 1", { itemAt(0.5, 0.005) }) };
    EXPECT_TRUE(overlayPlacements(project).isEmpty());
}

TEST(AddOverlay, OpensALaneWhenNeeded)
{
    struct Case {
        const char *name;
        bool existingLane;
        double duration;
        double wish;
        double expectedStart;
    };
    // existingLane is false in all rows, so every call passes a random id that matches no lane,
    // and a lane has to be opened. A 4 s clip wished at 8 ends at 10 when started at 6, and a wish
    // of -3 becomes 0.
    const Case cases[] = {
        { "no lane id", false, 4, 8, 6 },
        { "no lane id, clip longer than the timeline", false, 15, 8, 0 },
        { "unknown lane id", false, 4, -3, 0 },
    };
    for (const Case &c : cases) {
        Project before = projectOfLength(10);
        const Clip clip = makeClip(c.duration, "clips/N");
        Project after = before;
        const auto [laneID, itemID] = addOverlay(
            after, clip, c.existingLane ? std::nullopt : std::optional(QUuid::createUuid()), c.wish);

        Project expected = before;
        // The 15 s clip is stored at its full length. The timeline limits where it starts, not the
        // clip itself.
        OverlayLane lane("Overlay 1", { OverlayItem(clip, c.expectedStart) });
        lane.id = laneID;
        lane.items[0].id = itemID;
        expected.overlayLanes = { lane };
        expectProject(after, expected);
    }
}

TEST(AddOverlay, FitsIntoAnExistingLaneOrFallsBackToANewOne)
{
    Project before = projectOfLength(20);
    // The items are stored out of order on purpose: the insertion must sort the whole lane, not
    // just find a place for the new item.
    before.overlayLanes = { OverlayLane("Overlay 1", { itemAt(6, 4), itemAt(0, 4) }) };
    const QUuid laneID = before.overlayLanes[0].id;

    Project after = before;
    const Clip small = makeClip(2, "clips/S");
    // The gap from 4 to 6 holds exactly 2 s, so a wish of 4.5 is moved to 4.
    const auto [intoLane, smallID] = addOverlay(after, small, laneID, 4.5);
    EXPECT_EQ(intoLane, laneID);
    Project expected = before;
    OverlayItem placed(small, 4);
    placed.id = smallID;
    // Ordered by start after the insertion.
    expected.overlayLanes[0].items
        = { before.overlayLanes[0].items[1], placed, before.overlayLanes[0].items[0] };
    expectProject(after, expected);

    const Clip large = makeClip(12, "clips/L");
    // The lane is now full from 0 to 10, and the 10 s left cannot hold a clip of 12 s. The new
    // lane is empty, so the wish of 3 is kept there.
    const auto [newLane, largeID] = addOverlay(after, large, laneID, 3);
    ASSERT_NE(newLane, laneID);
    OverlayLane opened("Overlay 2", { OverlayItem(large, 3) });
    opened.id = newLane;
    opened.items[0].id = largeID;
    // The expected project is carried over from the first step, so this also checks that the
    // existing lane was left alone.
    expected.overlayLanes.push_back(opened);
    expectProject(after, expected);
}

TEST(MoveOverlay, WithinItsLane)
{
    Project before = projectOfLength(20);
    before.overlayLanes = { OverlayLane("Overlay 1", { itemAt(0, 4), itemAt(6, 4) }) };
    const QUuid first = before.overlayLanes[0].items[0].id;

    Project after = before;
    // The item's own place does not block it. From 13 it ends at 17, inside the free stretch after
    // 10.
    ASSERT_TRUE(moveOverlay(after, first, 13));
    Project expected = before;
    // The moved item now starts last, so the lane must be sorted again and the two items change
    // places.
    expected.overlayLanes[0].items = { before.overlayLanes[0].items[1], before.overlayLanes[0].items[0] };
    expected.overlayLanes[0].items[1].start = 13;
    expectProject(after, expected);

    // No room anywhere (items of one lane can overlap after a recording was removed): nothing changes.
    Project full = projectOfLength(8);
    // Without the item itself, 2 to 8 is taken on a timeline of 8 s. That leaves 2 s for a clip of
    // 4 s.
    full.overlayLanes = { OverlayLane("Overlay 1", { itemAt(0, 4), itemAt(2, 6) }) };
    const Project fullBefore = full;
    EXPECT_FALSE(moveOverlay(full, full.overlayLanes[0].items[0].id, 5));
    expectProject(full, fullBefore);
    // An unknown item is reported with false as well.
    EXPECT_FALSE(moveOverlay(full, QUuid::createUuid(), 5));
}

TEST(MoveOverlay, ToAnotherLaneGivesANewId)
{
    Project before = projectOfLength(20);
    // In the target lane 2 to 6 is taken. The wish of 1 has 2 s of room in front of that, too
    // little for 4 s, so the item is expected at 6.
    before.overlayLanes
        = { OverlayLane("Overlay 1", { itemAt(0, 4) }), OverlayLane("Overlay 2", { itemAt(2, 4) }) };
    const OverlayItem moving = before.overlayLanes[0].items[0];
    const QUuid target = before.overlayLanes[1].id;

    Project after = before;
    ASSERT_TRUE(moveOverlay(after, moving.id, target, 1));
    ASSERT_EQ(after.overlayLanes.size(), 1); // the lane it left was empty and is gone
    const QList<OverlayItem> &items = after.overlayLanes[0].items;
    ASSERT_EQ(items.size(), 2);
    // Changing lanes creates a new item around the same clip, so an id held from before the move
    // no longer finds it.
    EXPECT_NE(items[1].id, moving.id);
    Project expected = before;
    expected.overlayLanes = { before.overlayLanes[1] };
    OverlayItem arrived(moving.clip, 6);
    arrived.id = items[1].id;
    expected.overlayLanes[0].items.push_back(arrived);
    expectProject(after, expected);

    // Its own lane: only the start changes, the id stays.
    Project same = before;
    ASSERT_TRUE(moveOverlay(same, moving.id, before.overlayLanes[0].id, 9));
    EXPECT_EQ(same.overlayLanes[0].items[0].id, moving.id);
    EXPECT_EQ(same.overlayLanes[0].items[0].start, 9);

    // No lane given: a new lane, named while the old lane still counts, then the old lane is pruned.
    Project fresh = before;
    ASSERT_TRUE(moveOverlay(fresh, moving.id, std::nullopt, 18));
    ASSERT_EQ(fresh.overlayLanes.size(), 2);
    EXPECT_EQ(fresh.overlayLanes[1].name, "Overlay 3");
    // 16 is the last start at which 4 s still end within 20.
    EXPECT_EQ(fresh.overlayLanes[1].items[0].start, 16);
}

TEST(RemoveOverlay, KeepsTheClipAsASpareOnce)
{
    Project before = projectOfLength(20);
    const OverlayItem item = itemAt(2, 4);
    before.overlayLanes = { OverlayLane("Overlay 1", { item }) };
    // The clip is a spare already, so removing the overlay must not add it a second time.
    before.spareClips = { item.clip };

    Project after = before;
    ASSERT_TRUE(removeOverlay(after, item.id));
    Project expected = before;
    // The lane held nothing else and goes away together with its item.
    expected.overlayLanes.clear();
    expected.spareClips = { item.clip };
    expectProject(after, expected);
    EXPECT_FALSE(removeOverlay(after, item.id));
}

TEST(RemoveOverlay, NoSpareWhileTheClipIsStillUsed)
{
    struct Case {
        const char *name;
        bool asRecording;
        bool sameId;
    };
    // A clip counts as still in use when a recording or another overlay has its id or its folder.
    // Each row covers one of the four combinations.
    const Case cases[] = {
        { "a recording with the same id", true, true },
        { "a recording in the same folder", true, false },
        { "another item with the same id", false, true },
        { "another item in the same folder", false, false },
    };
    for (const Case &c : cases) {
        Project project = projectOfLength(20);
        const OverlayItem item = itemAt(2, 4);
        // The copy keeps the file paths, so giving it a new id below leaves the folder as the one
        // link between the two clips.
        Clip other = item.clip;
        if (!c.sameId)
            other.id = QUuid::createUuid();
        if (c.asRecording)
            project.clips.push_back(other);
        project.overlayLanes = { OverlayLane("Overlay 1", { item }), OverlayLane("Overlay 2", {}) };
        if (!c.asRecording)
            project.overlayLanes[1].items = { OverlayItem(other, 10) };
        // Starting with the clip among the spares shows that an existing entry is taken out, and
        // not merely that none is added.
        project.spareClips = { item.clip };
        ASSERT_TRUE(removeOverlay(project, item.id)) << c.name;
        EXPECT_TRUE(project.spareClips.isEmpty()) << c.name;
    }
}

TEST(RenameOverlayLane, TrimsAndFallsBackToTheNextName)
{
    Project project = projectOfLength(10);
    project.overlayLanes = { OverlayLane("Overlay 1", { itemAt(0, 2) }) };
    const QUuid lane = project.overlayLanes[0].id;
    renameOverlayLane(project, lane, "  Webcam \n");
    EXPECT_EQ(project.overlayLanes[0].name, "Webcam");
    // Gives the lane its old name back before the blank one is tried. Its own name then counts as
    // taken, which is why the fallback is "Overlay 2" and not "Overlay 1".
    renameOverlayLane(project, lane, "Overlay 1");
    renameOverlayLane(project, lane, " \t\n");
    EXPECT_EQ(project.overlayLanes[0].name, "Overlay 2");
    const Project before = project;
    // An unknown lane id changes nothing.
    renameOverlayLane(project, QUuid::createUuid(), "Other");
    expectProject(project, before);
}

TEST(MoveRecordingToOverlay, TakesTheRecordingOutOfTheJoinedTimeline)
{
    Project before = projectOfLength(10);
    const Clip second(5, Size { 1920, 1080 }, Rect {}, SourceKind::display, QStringLiteral("Display"));
    before.clips.push_back(second);
    // The joined timeline is 15 s long and the second recording covers 10 to 15, so the first of
    // these cuts lies wholly inside it.
    before.edits.cuts = { TimeRange(11, 12), TimeRange(2, 3) };

    Project after = before;
    // The wish of 12 lies in the part being removed and falls back to 10, where that part began.
    // Only 10 s of timeline remain, so the 5 s clip has to start at 5.
    ASSERT_TRUE(moveRecordingToOverlay(after, second.id, std::nullopt, 12));

    Project expected = before;
    expected.clips = { before.clips[0] };
    expected.edits.cuts = { TimeRange(2, 3) }; // the cut in the removed recording collapsed away
    Clip shown = second;
    // An overlay has no position among the recordings to be named by, so the unnamed clip is given
    // the name of its former second place.
    shown.name = "Recording 2";
    OverlayLane lane("Overlay 1", { OverlayItem(shown, 5) });
    ASSERT_EQ(after.overlayLanes.size(), 1);
    lane.id = after.overlayLanes[0].id;
    lane.items[0].id = after.overlayLanes[0].items[0].id;
    expected.overlayLanes = { lane };
    expectProject(after, expected);

    // The only recording has to stay, since it carries the timeline.
    Project single = projectOfLength(10);
    EXPECT_FALSE(moveRecordingToOverlay(single, single.clips[0].id, std::nullopt, 0));
    EXPECT_FALSE(moveRecordingToOverlay(after, QUuid::createUuid(), std::nullopt, 0));
}

TEST(MoveRecordingToOverlay, CarriesTheWishOverTheRemovedRange)
{
    struct Case {
        double wish;
        double expectedStart;
    };
    // Recordings of 4, 3 and 5 s; the middle one (joined [4, 7]) becomes a 3 s overlay on a 9 s timeline.
    for (const Case c : { Case { 8, 5 }, Case { 5, 4 }, Case { 2, 2 }, Case { -1, 0 } }) {
        // A wish behind the removed range moves up by its length, so 8 becomes 5. One inside it
        // falls back to its start, so 5 becomes 4. One in front of it stays at 2, and -1 is raised
        // to 0.
        Project project = projectOfLength(4);
        Clip middle(3, Size { 1920, 1080 }, Rect {}, SourceKind::display, QStringLiteral("Display"));
        middle.name = "Middle";
        project.clips.push_back(middle);
        project.clips.push_back(
            Clip(5, Size { 1920, 1080 }, Rect {}, SourceKind::display, QStringLiteral("Display")));
        // This item occupies 0 to 1 in the target lane, so a wish of 0 cannot be met there.
        project.overlayLanes = { OverlayLane("Overlay 1", { itemAt(0, 1) }) };
        const QUuid lane = project.overlayLanes[0].id;
        ASSERT_TRUE(moveRecordingToOverlay(project, middle.id, lane, c.wish));
        // The call reports success but not the new item's id, so the item is looked up through its
        // clip, which keeps its id. locateOverlay() then gives the lane index and the item index.
        const std::optional<std::pair<qsizetype, qsizetype>> located = [&] {
            for (const OverlayLane &l : project.overlayLanes)
                for (const OverlayItem &item : l.items)
                    if (item.clip.id == middle.id)
                        return locateOverlay(project, item.id);
            return std::optional<std::pair<qsizetype, qsizetype>>();
        }();
        ASSERT_TRUE(located.has_value());
        const OverlayItem &placed = project.overlayLanes[located->first].items[located->second];
        EXPECT_EQ(placed.clip.name, "Middle");
        // From 1 on the lane is free, so these wishes are met exactly.
        if (c.expectedStart >= 1) {
            EXPECT_EQ(located->first, 0) << c.wish; // fitted into the given lane, after its item
            EXPECT_EQ(placed.start, c.expectedStart) << c.wish;
        } else {
            EXPECT_EQ(placed.start, 1) << c.wish; // nearest free place in that lane
        }
    }
}

} // namespace
} // namespace corvelle
