/*
 * Drives the document's editing calls on small bundles and compares the resulting project,
 * selection and undo count with worked values. Most tests build a fixture, open a document on it,
 * edit, and read the project back, so defaults such as the 10 s length and the bubble layout enter
 * the expected numbers. Undo counts matter as much as the values: an edit that changes nothing
 * must leave no step behind. The last test mixes these edits at random and walks the history back
 * and forward against states recorded on the way.
 */
#include "document_fixture.h"

#include "core/model/recording_timeline.h"

#include "support/storage_fixtures.h"

#include <QRandomGenerator>

using namespace corvelle;
using namespace corvelle::test;

namespace {

QList<std::pair<double, double>> spans(const QList<ZoomSegment> &zooms)
{
    QList<std::pair<double, double>> result;
    for (const ZoomSegment &zoom : zooms)
        result.append({ zoom.start, zoom.end });
    return result;
}

QList<std::pair<double, double>> spans(const QList<TimeRange> &ranges)
{
    QList<std::pair<double, double>> result;
    for (const TimeRange &range : ranges)
        result.append({ range.start, range.end });
    return result;
}

// A size mismatch returns from this helper before the loop can index past the shorter list. It
// doesn't stop the calling test, which goes on with its next check.
void expectSpans(const QList<std::pair<double, double>> &actual, const QList<std::pair<double, double>> &expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].first, expected[i].first, 1e-9) << i;
        EXPECT_NEAR(actual[i].second, expected[i].second, 1e-9) << i;
    }
}

void addManualZoom(ProjectDocument &document, double start, double end)
{
    document.mutate(std::nullopt, [=](Project &p) {
        p.edits.zooms.append(ZoomSegment(start, end, 2, Point { 0.5, 0.5 }, true, false));
    });
}

} // namespace

TEST(DocumentEdits, AddZoomPlacesThreeSecondsAroundThePlayheadAsTwoSteps)
{
    struct Case {
        double at;
        QList<std::pair<double, double>> zooms;
    };
    // At 5 the zoom runs from 0.2 s before the playhead to 3 s after it, 4.8 to 8.0. At 0.1 the
    // start is held at 0 and the length stays 3.2 s. At 9.5 and 9.9 too little of the 10 s project
    // is left, so nothing is added.
    for (const Case &c : QList<Case> { { 5, { { 4.8, 8.0 } } }, { 0.1, { { 0, 3.2 } } }, { 9.9, {} }, { 9.5, {} } }) {
        SCOPED_TRACE(c.at);
        BundleFixture fixture;
        ProjectDocument document(fixture.bundle);
        document.addZoom(c.at);
        expectSpans(spans(document.project().edits.zooms), c.zooms);
        if (c.zooms.isEmpty()) {
            EXPECT_FALSE(document.canUndo());
            EXPECT_FALSE(document.selection());
            continue;
        }
        const ZoomSegment &zoom = document.project().edits.zooms.first();
        EXPECT_EQ(document.selection(), TimelineSelection::zoom(zoom.id));
        EXPECT_FALSE(zoom.isAuto);
        EXPECT_EQ(zoom.scale, fixture.project.edits.autoZoom.defaultScale);
        EXPECT_EQ(document.undoCount(), 2);
        document.undo();
        // Undoing once takes back only the 0.2 s lead, so the first case returns from 4.8 to 5.0.
        // The second undo removes the zoom itself.
        EXPECT_NEAR(document.project().edits.zooms.first().start, c.zooms.first().first + 0.2, 1e-9);
        document.undo();
        EXPECT_TRUE(document.project().edits.zooms.isEmpty());
    }
}

TEST(DocumentEdits, AddZoomTrimsOrDropsTheZoomsItOverlaps)
{
    BundleFixture fixture;
    ProjectDocument document(fixture.bundle);
    addManualZoom(document, 4, 6);
    document.addZoom(5);
    // The older zoom is trimmed at the playhead, 5, and not at 4.8. The new zoom's lead is added
    // afterwards, so the two overlap by 0.2 s.
    expectSpans(spans(document.project().edits.zooms), { { 4, 5 }, { 4.8, 8.0 } });

    BundleFixture second;
    ProjectDocument other(second.bundle);
    addManualZoom(other, 5.2, 5.5);
    other.addZoom(5);
    // The zoom from 5.2 to 5.5 lies wholly inside the new one, so trimming would leave nothing and
    // it is dropped.
    expectSpans(spans(other.project().edits.zooms), { { 4.8, 8.0 } });
}

TEST(DocumentEdits, LayoutChangeTogglesTheLayoutInForceAndReplacesCloseChanges)
{
    BundleFixture fixture;
    ProjectDocument document(fixture.bundle);
    document.addLayoutChange(2); // bubble by default
    ASSERT_EQ(document.project().edits.layouts.size(), 1);
    EXPECT_EQ(document.project().edits.layouts[0].layout, LayoutKind::split);
    EXPECT_EQ(document.selection(), TimelineSelection::layout(document.project().edits.layouts[0].id));

    document.insertLayoutSegment(LayoutKind::hidden, 2.25); // 0.25 s away: replaces
    ASSERT_EQ(document.project().edits.layouts.size(), 1);
    EXPECT_EQ(document.project().edits.layouts[0].layout, LayoutKind::hidden);
    document.insertLayoutSegment(LayoutKind::bubble, 2.75); // 0.5 s away: stays
    EXPECT_EQ(document.project().edits.layouts.size(), 2);
    // The toggle looks at the layout in force at the given time, not at the default or the first
    // entry. Here that is the bubble set at 2.75, so split is added.
    document.addLayoutChange(5); // bubble in force from 2.75
    EXPECT_EQ(document.project().edits.layouts.last().layout, LayoutKind::split);
}

TEST(DocumentEdits, SpeedChangesClampToTheProjectAndSplitWhatTheyCover)
{
    {
        BundleFixture fixture;
        ProjectDocument document(fixture.bundle);
        // Only 0.2 s remains after 9.8, so the start is moved back to 9.4 and the segment keeps
        // 0.6 s up to the end at 10.
        document.addSpeedChange(9.8, 2, 3);
        ASSERT_EQ(document.project().edits.speeds.size(), 1);
        EXPECT_NEAR(document.project().edits.speeds[0].start, 9.4, 1e-9);
        EXPECT_NEAR(document.project().edits.speeds[0].end, 10, 1e-9);
    }
    {
        // A 0.2 s project can't hold even that shortest segment, so the call does nothing and
        // leaves no undo step.
        BundleFixture fixture(0.2);
        ProjectDocument document(fixture.bundle);
        document.addSpeedChange(0, 2, 3);
        EXPECT_FALSE(document.canUndo());
    }
    BundleFixture fixture;
    ProjectDocument document(fixture.bundle);
    document.addSpeedSegment(2, 8, 2);
    const QUuid original = document.project().edits.speeds[0].id;
    // Normal speed is stored as the absence of a segment. Setting 1 on 4 to 5 therefore punches a
    // hole in 2 to 8 and leaves 2 to 4 and 5 to 8, both still at speed 2.
    document.addSpeedSegment(4, 5, 1);
    const QList<SpeedSegment> &speeds = document.project().edits.speeds;
    ASSERT_EQ(speeds.size(), 2);
    EXPECT_EQ(std::pair(speeds[0].start, speeds[0].end), std::pair(2.0, 4.0));
    EXPECT_EQ(std::pair(speeds[1].start, speeds[1].end), std::pair(5.0, 8.0));
    for (const SpeedSegment &speed : speeds) {
        EXPECT_EQ(speed.speed, 2);
        // Both pieces get fresh ids, so nothing that still holds the old id can mean one of them
        // by accident.
        EXPECT_NE(speed.id, original);
    }
    EXPECT_NE(speeds[0].id, speeds[1].id);
    EXPECT_FALSE(document.selection());
}

TEST(DocumentEdits, CutsMergeAndShortRangesAreIgnored)
{
    // The first range only touches its neighbours at 2 and 3, the second overlaps them. Both must
    // join 1 to 2 and 3 to 4 into the single cut 1 to 4, although the cuts were added out of
    // order.
    for (const auto &added : QList<std::pair<double, double>> { { 2, 3 }, { 1.5, 3.5 } }) {
        BundleFixture fixture;
        ProjectDocument document(fixture.bundle);
        document.addCut(3, 4);
        document.addCut(1, 2);
        document.addCut(added.first, added.second);
        expectSpans(spans(document.project().edits.cuts), { { 1, 4 } });
    }
    BundleFixture fixture;
    ProjectDocument document(fixture.bundle);
    document.setSelection(TimelineSelection::screen());
    // Ranges of 0.05 s and 0.01 s are both too short to cut. With nothing left to apply, the call
    // makes no undo step and keeps the selection.
    document.cutRanges({ TimeRange(0, 0.05), TimeRange(2, 2.01) });
    EXPECT_FALSE(document.canUndo());
    EXPECT_EQ(document.selection(), TimelineSelection::screen());
    // The 0.02 s range is dropped, and 5 to 6 merges with 5.5 to 7. A call that does cut something
    // also clears the selection.
    document.cutRanges({ TimeRange(5, 6), TimeRange(1, 1.02), TimeRange(5.5, 7) });
    expectSpans(spans(document.project().edits.cuts), { { 5, 7 } });
    EXPECT_FALSE(document.selection());
}

TEST(DocumentEdits, DeleteSelectionActsByKind)
{
    BundleFixture fixture;
    ProjectDocument document(fixture.bundle);
    document.addCut(3.5, 6);
    document.setSelection(TimelineSelection::range(TimeRange(3, 4)));
    document.deleteSelection();
    // Deleting a selected range appends the cut as it is, without the merging addCut does, so 3.5
    // to 6 and 3 to 4 stay separate although they overlap.
    expectSpans(spans(document.project().edits.cuts), { { 3.5, 6 }, { 3, 4 } });
    EXPECT_FALSE(document.selection());

    // A selected cut is found by its range. Removing it brings back that cut's time alone, and 3
    // to 4 stays cut.
    document.setSelection(TimelineSelection::cut(TimeRange(3.5, 6)));
    document.deleteSelection();
    expectSpans(spans(document.project().edits.cuts), { { 3, 4 } });

    const qsizetype steps = document.undoCount();
    document.setSelection(TimelineSelection::screen());
    // The screen track can't be deleted, so the selection is dropped without an undo step.
    document.deleteSelection();
    EXPECT_FALSE(document.selection());
    EXPECT_EQ(document.undoCount(), steps);

    // Inserting a zoom also selects it, so the deletion below needs no setSelection call of its
    // own.
    document.insertZoomSegment(1, 3);
    document.deleteSelection();
    EXPECT_TRUE(document.project().edits.zooms.isEmpty());
}

TEST(DocumentEdits, SplitsKeepTheirDistance)
{
    BundleFixture fixture;
    ProjectDocument document(fixture.bundle);
    document.addSplit(5.0);
    // A split 0.05 s from an existing one is ignored, while 0.2 s is far enough. The list is kept
    // in time order, so 1.0 comes first although it is added last.
    document.addSplit(5.05);
    EXPECT_EQ(document.project().edits.splits, QList<double>({ 5.0 }));
    document.addSplit(5.2);
    document.addSplit(1.0);
    EXPECT_EQ(document.project().edits.splits, QList<double>({ 1.0, 5.0, 5.2 }));
    // Removal allows a small distance, so 5.0005 still finds the split at 5.0.
    document.removeSplit(5.0005);
    EXPECT_EQ(document.project().edits.splits, QList<double>({ 1.0, 5.2 }));
}

TEST(DocumentEdits, DragTrimKeepsHalfASecondAndStaysInsideTheProject)
{
    struct Case {
        bool startHandle;
        double start, end, delta, duration;
        double trimStart;
        std::optional<double> trimEnd;
    };
    // In the first case the start would go to 12 but stops at 10 - 0.5 = 9.5. In the second the
    // end would go to 10 - 9 = 1 but stops at 2 + 0.5 = 2.5.
    const QList<Case> cases {
        { true, 0, 10, 12, 10, 9.5, std::nullopt },
        { false, 2, 10, -9, 10, 0, 2.5 },
        // Under half a second the rule alone would give -0.2 and 0.5 past a 0.3 s project.
        { true, 0, 0.3, -1, 0.3, 0, std::nullopt },
        { false, 0, 0.3, 0, 0.3, 0, 0.3 },
    };
    for (const Case &c : cases) {
        BundleFixture fixture(c.duration);
        ProjectDocument document(fixture.bundle);
        // The start and end are the caller's values from the beginning of the drag, and the
        // document's own trim is still unset. Only the dragged handle is written: in the second
        // case trimStart stays 0 although 2 is passed in.
        document.dragTrim(c.startHandle, c.start, c.end, c.delta, c.duration);
        EXPECT_NEAR(document.project().edits.trimStart, c.trimStart, 1e-9);
        EXPECT_EQ(document.project().edits.trimEnd.has_value(), c.trimEnd.has_value());
        if (c.trimEnd && document.project().edits.trimEnd) {
            EXPECT_NEAR(*document.project().edits.trimEnd, *c.trimEnd, 1e-9);
        }
    }
}

TEST(DocumentEdits, DeadAirTrimFollowsTheSpeech)
{
    struct Case {
        const char *name;
        QList<TimeRange> speech;
        double padding;
        bool result;
        double trimStart;
        std::optional<double> trimEnd;
    };
    // Speech from 2 to 8 with 0.5 s of padding gives 1.5 to 8.5. Speech from 0.3 to 9.8 would give
    // -0.2 to 10.3, so the start is held at 0 and no end is stored. The last case would keep just
    // 0.2 s, so no trim is applied.
    const QList<Case> cases {
        { "inner speech", { TimeRange(2, 8) }, 0.5, true, 1.5, 8.5 },
        { "speech to the edges", { TimeRange(0.3, 9.8) }, 0.5, true, 0, std::nullopt },
        { "too short", { TimeRange(5.0, 5.2) }, 0, false, 0, std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BundleFixture fixture(10, [&c](Project &p) {
            p.clips[0].voiceRanges = c.speech;
            p.edits.deadAir.padding = c.padding;
        });
        ProjectDocument document(fixture.bundle);
        EXPECT_EQ(document.setDeadAirTrim(true), c.result);
        // The setting is switched on even when the call returns false. The result tells whether a
        // trim was applied, not whether the switch moved.
        EXPECT_TRUE(document.project().edits.deadAir.enabled);
        EXPECT_NEAR(document.project().edits.trimStart, c.trimStart, 1e-9);
        EXPECT_EQ(document.project().edits.trimEnd, c.trimEnd);
        EXPECT_TRUE(document.setDeadAirTrim(false));
        EXPECT_FALSE(document.project().edits.deadAir.enabled);
        EXPECT_EQ(document.project().edits.trimStart, 0);
        EXPECT_FALSE(document.project().edits.trimEnd);
    }
}

TEST(DocumentEdits, DeadAirTrimWaitsForEveryRecordingWithAMicrophone)
{
    // The second recording has a microphone file but no voice ranges yet: trimming from the first one's
    // speech alone would cut the second's away. The third has no microphone and never gets ranges.
    const auto adjust = [](Project &p) {
        p.clips[0].voiceRanges = QList<TimeRange> { TimeRange(2, 8) };
        Clip second = plainClip(10);
        second.micFile = QStringLiteral("second.m4a");
        p.clips.append(second);
        p.clips.append(plainClip(5));
    };
    for (const bool analysed : { false, true }) {
        SCOPED_TRACE(analysed);
        BundleFixture fixture(10, adjust);
        // The scripted detector below doesn't read the file, so its content doesn't matter.
        writeFile(fixture.file(QStringLiteral("second.m4a")), "not audio");
        DocumentOptions options;
        options.detectVoice = [analysed](const QString &, const CancelToken &) {
            return analysed ? VoiceDetection { VoiceDetection::Status::found, { TimeRange(1, 9) }, {} }
                            : VoiceDetection { VoiceDetection::Status::readFailed, {}, QStringLiteral("broken") };
        };
        ProjectDocument document(fixture.bundle, options);
        // The detector's result reaches the project through the event loop, so the loop has to run
        // before the ranges are checked.
        spin(100);
        ASSERT_EQ(document.project().clips[1].voiceRanges.has_value(), analysed);
        EXPECT_EQ(document.setDeadAirTrim(true), analysed);
        EXPECT_TRUE(document.project().edits.deadAir.enabled);
        if (analysed) {
            EXPECT_NEAR(document.project().edits.trimStart, 1.5, 1e-9);
            // Times are on the joined timeline. The second recording starts at 10, so its speech
            // from 1 to 9 ends at 19, and 0.5 s of padding gives 19.5. The silent third recording,
            // from 20 to 25, falls outside the trim.
            EXPECT_NEAR(document.project().edits.trimEnd.value_or(-1), 19.5, 1e-9);
        } else {
            EXPECT_EQ(document.project().edits.trimStart, 0);
        }
    }
}

TEST(DocumentEdits, RecordingEdits)
{
    BundleFixture fixture;
    ProjectDocument document(fixture.bundle);
    const QUuid main = document.project().clips[0].id;
    document.renameRecording(main, QStringLiteral("Intro"));
    EXPECT_EQ(document.project().clips[0].name, QStringLiteral("Intro"));
    // An empty name clears the stored one instead of saving an empty string.
    document.renameRecording(main, QString());
    EXPECT_FALSE(document.project().clips[0].name);
    const qsizetype steps = document.undoCount();
    document.renameRecording(QUuid::createUuid(), QStringLiteral("Nobody"));
    EXPECT_EQ(document.undoCount(), steps);

    // A recording that is already in the project isn't added twice and leaves no undo step.
    document.addRecording(document.project().clips[0]);
    EXPECT_EQ(document.undoCount(), steps);

    const Clip spare = plainClip(4);
    document.mutate(std::nullopt, [&spare](Project &p) { p.spareClips.append(spare); });
    // Adding a spare recording moves it: it keeps its id, leaves the spare list and extends the
    // timeline from 10 to 14 s.
    document.addRecording(spare);
    ASSERT_EQ(document.project().clips.size(), 2);
    EXPECT_EQ(document.project().clips[1].id, spare.id);
    EXPECT_TRUE(document.project().spareClips.isEmpty());
    EXPECT_NEAR(combinedDuration(document.project()), 14, 1e-9);

    EXPECT_TRUE(document.removeRecording(spare.id));
    EXPECT_FALSE(document.removeRecording(main)); // the last recording stays
}

TEST(DocumentEdits, SliderDragIsOneStepAndDemoMicrophoneNeedsAClip)
{
    BundleFixture fixture;
    ProjectDocument document(fixture.bundle);
    // Ten changes in quick succession share one key and merge into one step. The last value, 59
    // percent, is stored as the fraction 0.59.
    for (int i = 0; i < 10; ++i)
        document.setMicVolume(50 + i);
    EXPECT_EQ(document.undoCount(), 1);
    EXPECT_DOUBLE_EQ(document.project().audio.micVolume, 0.59);

    BundleFixture empty(0, [](Project &p) { p.clips.clear(); });
    ProjectDocument bare(empty.bundle);
    bare.demoSetMicFile();
    EXPECT_FALSE(bare.canUndo());
    EXPECT_TRUE(bare.project().clips.isEmpty());
}

TEST(DocumentEdits, SeededEditStreamUndoesAndRedoesToEveryRecordedState)
{
    BundleFixture fixture(60);
    ManualClock clock;
    DocumentOptions options;
    options.clock = clock.clock();
    ProjectDocument document(fixture.bundle, options);
    // The fixed seed makes a failure repeatable. The expected states are recorded during the same
    // run, so no stored results depend on the stream.
    QRandomGenerator random(20261226);
    const auto time = [&random] { return random.bounded(600) / 10.0; };
    // One entry per undo step: the state the step ended in. Keyed edits within 1.2 s of the last
    // recorded edit with the same key join its step.
    QList<QByteArray> states { json(document.project()) };
    std::optional<QString> lastKey;
    double now = 0;
    double lastTime = -100;
    for (int i = 0; i < 300; ++i) {
        // Steps of 0, 0.7 or 1.4 s fall on both sides of the 1.2 s window. One pause of 0.7 s
        // still joins the previous step, while 1.4 s starts a new one.
        const double step = random.bounded(3) * 0.7;
        clock.advance(step);
        now += step;
        const QByteArray previous = json(document.project());
        std::optional<QString> key;
        int steps = 1;
        switch (random.bounded(12)) {
        case 0: document.addZoom(time()); steps = 2; break;
        case 1: document.addCut(time(), time()); break;
        case 2: document.addSpeedSegment(time(), time() + 2, 1 + random.bounded(3)); break;
        case 3: document.addLayoutChange(time()); break;
        case 4: document.addSplit(time()); break;
        case 5: document.setMicVolume(random.bounded(100)); key = QStringLiteral("micv"); break;
        case 6: document.dragTrim(random.bounded(2) == 0, 0, 60, time() - 30, 60); key = QStringLiteral("trim"); break;
        case 7:
            document.editCursor(QStringLiteral("cursor.size"), [&](CursorStyle &c) { c.size = 1 + random.bounded(20) / 10.0; });
            key = QStringLiteral("cursor.size");
            break;
        case 8: document.setSelection(TimelineSelection::range(TimeRange(time(), time()))); document.deleteSelection(); break;
        case 9: document.insertZoomSegment(time()); break;
        case 10: document.setCanvasAspect(allCases<CanvasAspect>()[random.bounded(4)]); break;
        default: document.renameProject(QStringLiteral("Take %1").arg(i)); break;
        }
        // An edit without effect, such as a split too close to another, adds no state. It also
        // leaves lastKey and lastTime alone, so it neither breaks nor prolongs a run of merging
        // edits.
        const QByteArray current = json(document.project());
        if (current == previous)
            continue;
        // The test for a key comes first because two empty optionals compare equal, which would
        // merge edits that have no key. Each merged edit moves lastTime on, so a run can last
        // longer than 1.2 s in total.
        if (key && lastKey == key && now - lastTime < 1.2) {
            states.last() = current;
        } else {
            for (int k = 1; k < steps; ++k)
                states.append(QByteArray()); // addZoom's inner step, checked by its own test
            states.append(current);
        }
        lastKey = key;
        lastTime = now;
    }
    ASSERT_LE(document.undoCount(), ProjectDocument::undoLimit);
    const QByteArray last = json(document.project());
    const qsizetype steps = document.undoCount();
    // The undo limit can drop the oldest steps, so the walk stops at the oldest state still
    // reachable. With 251 states and 200 steps that is index 50, and the loop from 249 down to 50
    // makes exactly 200 undos.
    const qsizetype oldest = states.size() - 1 - steps;
    for (qsizetype k = states.size() - 2; k >= oldest; --k) {
        document.undo();
        // An empty entry marks the state between addZoom's two steps. The undo is still made, so
        // the indexes stay in line, but there is nothing to compare.
        if (!states[k].isEmpty()) {
            ASSERT_EQ(json(document.project()), states[k]) << k;
        }
    }
    EXPECT_FALSE(document.canUndo());
    while (document.canRedo())
        document.redo();
    EXPECT_EQ(json(document.project()), last);
}
