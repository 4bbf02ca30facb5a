// The timeline panel on a real document and player over the generated media fixture: painting,
// clicks and drags with their document edits and undo steps, the tools, the header controls.
#include "app/document/player_controller.h"
#include "app/document/project_document.h"
#include "app/state/app_state.h"
#include "app/state/produce_ui.h"
#include "app/timeline/add_recording_picker.h"
#include "app/timeline/lane_metrics.h"
#include "app/ui/styled_button.h"
#include "app/ui/theme.h"
#include "app/timeline/timeline_assets.h"
#include "app/timeline/timeline_controls.h"
#include "app/timeline/timeline_lanes.h"
#include "app/timeline/timeline_panel.h"
#include "core/model/recording_timeline.h"
#include "core/render/render_scene.h"
#include "core/storage/clip_library.h"
#include "core/storage/project_library.h"
#include "tests/support/media_fixture.h"
#include "tests/support/wait_until.h"
#include "tests/support/widget_probe.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPaintEngine>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <limits>
#include <mutex>
#include <thread>

using namespace corvelle;
using Lane = LaneMetrics::Lane;

namespace {

// Fixture for the panel tests: each test gets its own temporary bundle with ten seconds of media,
// an AppState that opened it and a shown TimelinePanel. Tests send mouse, key or help events to
// the lanes or the header, let the event loop run with settle(), and then read the result from the
// document, the player or the painted pixels.
class TimelinePanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString folder = m_dir.filePath(QStringLiteral("Demo.corvelle"));
        test::MediaFixtureOptions options;
        options.seconds = 10;
        ASSERT_TRUE(test::writeMediaBundle(folder, options));
        app = std::make_unique<AppState>(AppServices {});
        app->open(ProjectBundle(folder));
        ASSERT_NE(app->document(), nullptr);
        // The document is there as soon as open() returns, but the player learns the length of its
        // media later. Seeks are clamped to that length, so no test starts before it is known. The
        // bound is 9 and not 10 to leave room for media that comes out a little short.
        ASSERT_TRUE(test::waitUntil([&] { return app->player().duration() > 9; }));
        panel = std::make_unique<TimelinePanel>(*app, &assets);
        panel->resize(1200, 420);
        panel->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The panel holds a reference to the AppState and still writes to it while it is
        // destroyed: an open rename field commits its text and the typing flag is cleared. It
        // therefore has to go first. Tests that already reset the panel themselves are fine, as a
        // second reset does nothing.
        panel.reset();
        app.reset();
    }

    // Dereferenced without a check, because SetUp asserts that the document exists. It belongs to
    // the AppState, so doc() still works after a test has reset the panel, while lanes(), pps()
    // and at() do not.
    ProjectDocument &doc() { return *app->document(); }
    TimelineLanes &lanes() { return *panel->lanes(); }
    double pps() { return lanes().scale().pps; }
    // Widget point of a source time on a lane's track (vertically centred).
    QPoint at(double sourceSeconds, Lane lane)
    {
        // The source time is first mapped to output time, which cuts shift, and then scaled to
        // points. The result holds only for the current edits, zoom and scroll position, so call
        // at() again after changing one of them.
        const double x = doc().scene()->timeline.outputTimeClamped(sourceSeconds) * pps();
        const double y = lanes().metrics().y(lane) + 6 + LaneMetrics::trackHeight(lane) / 2;
        return lanes().toWidget(QPointF(x, y)).toPoint();
    }
    // Presses at `from`, sends `steps` evenly spaced moves and releases at `to`. Multiplying
    // before dividing makes the last move land exactly on `to`: 3 pt in 4 steps gives offsets 1,
    // 2, 2 and 3. With equal points and one step it is a plain click.
    void drag(QPoint from, QPoint to, int steps = 4)
    {
        QTest::mousePress(&lanes(), Qt::LeftButton, {}, from);
        for (int i = 1; i <= steps; ++i) {
            const QPoint p = from + (to - from) * i / steps;
            // A move changes no button, hence NoButton, but it reports the left one as held. That
            // held state is what marks the move as part of a drag.
            QMouseEvent move(QEvent::MouseMove, p, lanes().mapToGlobal(p), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(&lanes(), &move);
        }
        QTest::mouseRelease(&lanes(), Qt::LeftButton, {}, to);
    }
    // Runs the event loop for 50 ms so that updates and repaints queued by an edit take place. It
    // is also short enough for two drags in a row to fall within the undo coalescing window.
    void settle() { QTest::qWait(50); }

    // Members are destroyed in reverse order, so the folder with the media outlives everything
    // that may still read from it, and the assets outlive the panel that was given their address.
    QTemporaryDir m_dir;
    TimelineAssets assets;
    std::unique_ptr<AppState> app;
    std::unique_ptr<TimelinePanel> panel;
};

} // namespace

TEST_F(TimelinePanelTest, ScaleFollowsThePanelAndPaints)
{
    // A reference to the live scale, not a copy: after the zoom changes below, `s` already shows
    // the new values.
    const TimeScale &s = lanes().scale();
    // Lanes area: 1200 − 63 wide.
    EXPECT_NEAR(s.viewportWidth, 1137 - 92 - 14, 0.5);
    // Before any zoom is set the content just fills the viewport, 1137 − 92 − 14 = 1031 pt, so
    // there is nothing to scroll. At zoom 1 it has to be wider.
    EXPECT_NEAR(s.contentWidth, s.viewportWidth, 1e-6);
    EXPECT_NEAR(lanes().laneWidth(), doc().scene()->timeline.outputDuration() * s.pps, 1e-6);
    app->ui().setTimelineZoom(1);
    QApplication::processEvents();
    EXPECT_NEAR(lanes().scale().pps, s.pps, 1e-9); // same object, now rescaled
    EXPECT_GT(lanes().scale().contentWidth, lanes().scale().viewportWidth);
    // The header's slider shows a zoom set from anywhere (the keys, its buttons, itself).
    ASSERT_TRUE(panel->findChild<TLZoomSlider *>());
    EXPECT_EQ(panel->findChild<TLZoomSlider *>()->value(), 1);
    app->ui().setTimelineZoom(0);
    // Thumbnails and peaks arrive asynchronously and independently of each other. Waiting for both
    // lists means that the grab below goes through the drawing of the tiles as well as of the
    // waveform.
    assets.load(doc().bundle(), doc().project().clips);
    ASSERT_TRUE(test::waitUntil([&] { return !assets.thumbnails().isEmpty() && !assets.peaks().isEmpty(); }, 30000));
    QApplication::processEvents();
    const QImage shot = panel->grab().toImage();
    // Set the variable to a file path to keep the picture for a look by eye. The test itself
    // checks just the size.
    if (const QByteArray out = qgetenv("CORVELLE_TIMELINE_SHOT"); !out.isEmpty())
        shot.save(QString::fromLocal8Bit(out));
    // A grab is measured in device pixels, so this equality holds at a device pixel ratio of 1.
    EXPECT_EQ(shot.size(), QSize(1200, 420));
}

TEST_F(TimelinePanelTest, ZoomDragsByEdgeAndBodyAreOneUndoStepEach)
{
    doc().insertZoomSegment(2, 4);
    settle();
    ASSERT_EQ(doc().project().edits.zooms.size(), 1);
    const ZoomSegment before = doc().project().edits.zooms.front();
    // This is canUndo() kept as an int, a yes or no and not a number of steps. The last check
    // compares it through bool for the same reason.
    const int undoDepth = doc().canUndo();
    // Body: moved by 1 s, length kept, no longer automatic.
    drag(at(3, Lane::zoom), at(4, Lane::zoom));
    settle();
    ZoomSegment z = doc().project().edits.zooms.front();
    EXPECT_NEAR(z.start, before.start + 1, 0.05);
    // The start may be off by the rounding of the pointer to whole pixels, hence its wide
    // tolerance. The length must be carried over unchanged, so it is compared almost exactly.
    EXPECT_NEAR(z.end - z.start, before.end - before.start, 1e-9);
    EXPECT_FALSE(z.isAuto);
    EXPECT_EQ(doc().selection(), TimelineSelection::zoom(z.id));
    // Right edge past the end stops at the joined duration.
    const QPoint rightEdge = at(z.end, Lane::zoom) - QPoint(4, 0);
    // The press is 4 pt inside the chip's right end, where it takes hold of the edge instead of
    // the body. The 2000 pt of travel go far beyond the lane, which forces the clamp.
    drag(rightEdge, rightEdge + QPoint(2000, 0));
    settle();
    z = doc().project().edits.zooms.front();
    EXPECT_NEAR(z.end, combinedDuration(doc().project()), 1e-9);
    // Both drags carry the zoom's key and follow within the coalescing window: one step.
    doc().undo();
    settle();
    ASSERT_EQ(doc().project().edits.zooms.size(), 1);
    EXPECT_EQ(doc().project().edits.zooms.front().start, before.start);
    EXPECT_EQ(doc().project().edits.zooms.front().end, before.end);
    EXPECT_EQ(bool(doc().canUndo()), bool(undoDepth));
}

TEST_F(TimelinePanelTest, CutToolClicksSeekAndDragsCut)
{
    app->setTimelineTool(TimelineTool::cut);
    settle();
    const QPoint a = at(2, Lane::main);
    // Under 4 pt: a click that seeks, no cut, no toast.
    drag(a, a + QPoint(3, 0));
    settle();
    EXPECT_TRUE(doc().project().edits.cuts.isEmpty());
    EXPECT_FALSE(app->ui().cutToast());
    // Over 2 s: cut, selection cleared, toast.
    drag(at(0, Lane::main), at(2, Lane::main));
    settle();
    // Unlike the 3 pt drag above, this one covers two seconds of the lane. The cut's length
    // depends on two pointer positions rounded to pixels, so it is checked to 0.05 s.
    ASSERT_EQ(doc().project().edits.cuts.size(), 1);
    EXPECT_NEAR(doc().project().edits.cuts.front().end - doc().project().edits.cuts.front().start, 2, 0.05);
    EXPECT_FALSE(doc().selection());
    ASSERT_TRUE(app->ui().cutToast());
    EXPECT_TRUE(app->ui().cutToast()->startsWith(QStringLiteral("2.0 s cut from 00:00")));
}

TEST_F(TimelinePanelTest, SplitToolAndMainLaneClicks)
{
    // A click near the start does nothing; one in the middle splits there.
    app->setTimelineTool(TimelineTool::split);
    settle();
    // Equal points and a single step make this a click. At 0.05 s the left piece would be a
    // sliver, and the tool refuses to split there.
    drag(at(0.05, Lane::main), at(0.05, Lane::main), 1);
    settle();
    EXPECT_TRUE(doc().project().edits.splits.isEmpty());
    drag(at(4, Lane::main), at(4, Lane::main), 1);
    settle();
    ASSERT_EQ(doc().project().edits.splits.size(), 1);
    // Read back instead of assuming 4: the click was rounded to a pixel, and the piece selected
    // below must end at exactly this value.
    const double split = doc().project().edits.splits.front();
    EXPECT_NEAR(split, 4, 0.1);

    app->setTimelineTool(TimelineTool::select);
    settle();
    // 2.9 pt is a click selecting the piece; 3 pt selects a range.
    drag(at(2, Lane::main) + QPoint(0, 14), at(2, Lane::main) + QPoint(2, 14));
    settle();
    // The drag went 2 pt, below the 3 pt limit, so it counts as a click at 2 s and selects the
    // whole piece around it, from 0 to the split.
    ASSERT_TRUE(doc().selection());
    EXPECT_EQ(doc().selection()->kind, TimelineSelection::Kind::range);
    EXPECT_EQ(doc().selection()->timeRange.start, 0);
    EXPECT_EQ(doc().selection()->timeRange.end, split);
    EXPECT_FALSE(app->player().isPlaying());
    drag(at(6, Lane::main) + QPoint(0, 14), at(6, Lane::main) + QPoint(30, 14));
    settle();
    ASSERT_TRUE(doc().selection());
    // Strictly greater on purpose. A click would have selected the piece, which starts exactly at
    // the split, so this shows that the 30 pt drag selected its own range.
    EXPECT_GT(doc().selection()->timeRange.start, split);
    EXPECT_TRUE(lanes().cardAnchorRect().has_value());
    // The split marker joins the pieces again.
    drag(at(split, Lane::main), at(split, Lane::main), 1);
    settle();
    EXPECT_TRUE(doc().project().edits.splits.isEmpty());
}

TEST_F(TimelinePanelTest, TrimHandleDragStopsHalfASecondBeforeTheEnd)
{
    // Two points to the right of the lane's start, which is within the trim handle.
    const QPoint start = lanes().toWidget(QPointF(0, lanes().metrics().y(Lane::main) + 6 + 23)).toPoint() + QPoint(2, 0);
    drag(start, start + QPoint(5000, 0), 6);
    settle();
    // The drag aims 5000 pt to the right, so the result comes from the limit and not from the
    // pointer: with ten seconds of media the trim stops at 9.5 s.
    EXPECT_NEAR(doc().project().edits.trimStart, combinedDuration(doc().project()) - 0.5, 1e-9);
    doc().undo();
    settle();
    EXPECT_EQ(doc().project().edits.trimStart, 0);
    // The drag sent six moves, yet one undo restores the trim and leaves nothing more to undo. So
    // the moves form one step, and opening the project adds none.
    EXPECT_FALSE(doc().canUndo());
}

TEST_F(TimelinePanelTest, AudioTapSelectsAndSeeks)
{
    // The point is given in content coordinates: x = 100 stands for 100 / pps() seconds, the time
    // that the player is expected to reach below.
    const QPoint p = lanes().toWidget(QPointF(100, lanes().metrics().y(Lane::audio) + 6 + 17)).toPoint();
    drag(p, p, 1);
    settle();
    EXPECT_EQ(doc().selection(), TimelineSelection::audio());
    // The player seeks asynchronously, so the time is polled instead of being read once.
    EXPECT_TRUE(test::waitUntil([&] { return std::fabs(app->player().currentTime() - 100 / pps()) < 0.05; }, 3000));
}

TEST_F(TimelinePanelTest, TimecodeFieldTypesSeeksAndCancels)
{
    TimecodeField *field = panel->timecodeField();
    QTest::mouseClick(field, Qt::LeftButton);
    ASSERT_TRUE(field->editing());
    EXPECT_TRUE(app->typingInField());
    // The same line edit is used again after the field has been closed and reopened further down,
    // so it must be kept between edits and not created anew.
    QLineEdit *edit = field->field();
    edit->setText(QStringLiteral("abc"));
    QTest::keyClick(edit, Qt::Key_Return);
    // Return on text that is no timecode neither seeks nor closes the field. It stays open and
    // marked, and the next key typed clears the mark.
    EXPECT_TRUE(field->invalid());
    EXPECT_TRUE(field->editing());
    QTest::keyClick(edit, Qt::Key_A);
    EXPECT_FALSE(field->invalid());
    // 1:15 is 75 s, far beyond the ten seconds of media. It is a valid timecode all the same, so
    // the field closes and the seek is clamped to the end.
    edit->setText(QStringLiteral("1:15"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(field->editing());
    EXPECT_FALSE(app->typingInField());
    // Past the end: the end.
    EXPECT_TRUE(test::waitUntil([&] { return std::fabs(app->player().currentTime() - app->player().duration()) < 0.1; }, 3000));

    QTest::mouseClick(field, Qt::LeftButton);
    edit->setText(QStringLiteral("2"));
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(field->editing());
    EXPECT_FALSE(app->typingInField());
}

TEST_F(TimelinePanelTest, FieldGoingAwayWhileEditedClearsTyping)
{
    QTest::mouseClick(panel->timecodeField(), Qt::LeftButton);
    ASSERT_TRUE(app->typingInField());
    // The typing flag lives in the AppState, which outlives the panel. If the field did not clear
    // it on its way out, the application would go on believing that the user is typing.
    panel.reset();
    EXPECT_FALSE(app->typingInField());
}

TEST_F(TimelinePanelTest, PauseStopsPlaybackAndThePlayButtonPlaysAgain)
{
    app->player().togglePlay();
    ASSERT_TRUE(app->player().isPlaying());
    app->player().pause();
    EXPECT_FALSE(app->player().isPlaying());
    // Toggling after pause() must start playback again, which shows that pause() really left the
    // player in the paused state.
    app->player().togglePlay();
    EXPECT_TRUE(app->player().isPlaying());
    app->player().pause();
}

TEST_F(TimelinePanelTest, AddButtonsAndToolHint)
{
    const double top = lanes().metrics().y(Lane::speed) + 6;
    // A point inside the lane's add button, which sits at the right end of the label column, left
    // of where the lane's content begins.
    const QPoint add(int(TimeScale::labelWidth - 10 - 9), int(top + 12));
    QTest::mouseClick(&lanes(), Qt::LeftButton, {}, add);
    settle();
    ASSERT_EQ(doc().project().edits.speeds.size(), 1);
    // A speed segment made by the button starts at double speed.
    EXPECT_EQ(doc().project().edits.speeds.front().speed, 2);
    EXPECT_TRUE(panel->toolHintText().isEmpty());
    app->setTimelineTool(TimelineTool::cut);
    EXPECT_EQ(panel->toolHintText(), QStringLiteral("Cut tool · Drag across the timeline to remove a part"));
    // In a narrow panel the hint drops its explanation and keeps just the tool's name.
    panel->resize(560, 420);
    QApplication::processEvents();
    EXPECT_EQ(panel->toolHintText(), QStringLiteral("Cut tool"));
}

namespace {

// Two more recordings so the chips carry names, remove buttons and menus.
void addTwo(ProjectDocument &doc)
{
    Clip a = *doc.project().mainClip();
    // The copies share the main clip's media files, but recordings are looked up by id, so each
    // one needs its own.
    a.id = QUuid::createUuid();
    a.duration = 6;
    Clip b = a;
    b.id = QUuid::createUuid();
    // Two calls make two undo steps. The test in which a recording goes away during a rename
    // relies on this: one undo there removes just the third recording.
    doc.addRecording(a);
    doc.addRecording(b);
}

} // namespace

TEST_F(TimelinePanelTest, RecordingChipRenamesInPlace)
{
    addTwo(doc());
    settle();
    const QUuid second = doc().project().clips[1].id;
    // The request of the scripted demonstration opens the field at once and is taken.
    app->ui().setPendingRename(second);
    settle();
    // The request is cleared once it has been taken, or the field would open again at the next
    // update.
    EXPECT_FALSE(app->ui().pendingRename());
    ASSERT_TRUE(lanes().renaming());
    EXPECT_TRUE(app->typingInField());
    QLineEdit *field = lanes().renameField();
    EXPECT_EQ(field->text(), QStringLiteral("Recording 2"));
    // Spaces around the name are trimmed on commit, so this text is stored as "Intro".
    field->setText(QStringLiteral("  Intro  "));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(lanes().renaming());
    EXPECT_FALSE(app->typingInField());
    EXPECT_EQ(doc().project().clips[1].name, QStringLiteral("Intro"));

    // Escape keeps the name.
    lanes().beginRename(TimelineLanes::RenameTarget::recording, second);
    lanes().renameField()->setText(QStringLiteral("Other"));
    QTest::keyClick(lanes().renameField(), Qt::Key_Escape);
    EXPECT_EQ(doc().project().clips[1].name, QStringLiteral("Intro"));
    EXPECT_FALSE(app->typingInField());
}

TEST_F(TimelinePanelTest, RenameFieldWhoseRecordingGoesAwayEndsTyping)
{
    addTwo(doc());
    settle();
    const QUuid third = doc().project().clips[2].id;
    lanes().beginRename(TimelineLanes::RenameTarget::recording, third);
    ASSERT_TRUE(app->typingInField());
    doc().undo(); // the third recording leaves the project while its field is open
    settle();
    EXPECT_FALSE(lanes().renaming());
    EXPECT_FALSE(app->typingInField());
    // The field is hidden and not deleted when its recording disappears, so the pointer is still
    // good to ask.
    EXPECT_FALSE(lanes().renameField()->isVisible());
}

TEST_F(TimelinePanelTest, RemoveButtonTakesARecordingOffWithOneUndo)
{
    addTwo(doc());
    settle();
    const auto spans = lanes().recordingSpans();
    ASSERT_EQ(spans.size(), 3);
    const auto label = lanes().chipLabel(spans[1]);
    ASSERT_TRUE(label);
    // A chip too narrow for a remove button has an empty rectangle here. Without this check the
    // click below would go to a meaningless point.
    ASSERT_FALSE(label->remove.isEmpty());
    // The label's rectangles are in content coordinates and mouse events need widget ones. The
    // local name hides the fixture's at() in this test.
    const QPoint at = lanes().toWidget(label->remove.center()).toPoint();
    QTest::mouseClick(&lanes(), Qt::LeftButton, {}, at);
    settle();
    EXPECT_EQ(doc().project().clips.size(), 2);
    EXPECT_EQ(app->toast(), QStringLiteral("Took “Recording 2” off the timeline. Ctrl+Z brings it back."));
    doc().undo();
    settle();
    EXPECT_EQ(doc().project().clips.size(), 3);
}

TEST_F(TimelinePanelTest, OverlayLaneRenameIgnoresBlankNames)
{
    Clip clip = *doc().project().mainClip();
    clip.id = QUuid::createUuid();
    clip.duration = 3;
    // No lane is given, so the document makes a new one for the clip, which starts at 2 s.
    doc().addOverlay(clip, std::nullopt, 2);
    settle();
    ASSERT_EQ(doc().project().overlayLanes.size(), 1);
    // A copy, so that the old name is still at hand for comparison after the lane in the project
    // has been changed.
    const OverlayLane lane = doc().project().overlayLanes.front();
    app->ui().setPendingLaneRename(lane.id);
    settle();
    ASSERT_TRUE(lanes().renaming());
    lanes().renameField()->setText(QStringLiteral("   "));
    QTest::keyClick(lanes().renameField(), Qt::Key_Return);
    // The blank text was committed with Return, but after trimming nothing is left of it, so the
    // lane keeps its old name.
    EXPECT_EQ(doc().project().overlayLanes.front().name, lane.name);
    lanes().beginRename(TimelineLanes::RenameTarget::lane, lane.id);
    lanes().renameField()->setText(QStringLiteral("Demo"));
    // Focus loss commits a rename.
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    // The event is sent straight to the field, so the test does not depend on which window has the
    // focus on the machine it runs on.
    QApplication::sendEvent(lanes().renameField(), &out);
    settle();
    EXPECT_EQ(doc().project().overlayLanes.front().name, QStringLiteral("Demo"));
    EXPECT_FALSE(app->typingInField());

    // A field still open when the panel goes keeps its text as a focus loss would.
    lanes().beginRename(TimelineLanes::RenameTarget::lane, lane.id);
    lanes().renameField()->setText(QStringLiteral("Later"));
    // Destroying the panel commits the open text, which needs a living document. The AppState is
    // still there at this point and holds it.
    panel.reset();
    EXPECT_FALSE(app->typingInField());
    EXPECT_EQ(doc().project().overlayLanes.front().name, QStringLiteral("Later"));
}

TEST_F(TimelinePanelTest, PickerListsAndAddsASpareClip)
{
    Clip spare = *doc().project().mainClip();
    spare.id = QUuid::createUuid();
    spare.duration = 4;
    spare.name = QStringLiteral("Old take");
    Clip empty = spare;
    empty.id = QUuid::createUuid();
    empty.duration = 0;
    doc().mutate(std::nullopt, [spare, empty](Project &p) { p.spareClips << spare << empty; });
    settle();
    // Zero-length spares and clips the project holds are not offered.
    const auto spares = AddRecordingPicker::spareClips(doc().project());
    ASSERT_EQ(spares.size(), 1);
    EXPECT_EQ(spares.front().id, spare.id);
    // `held` carries the id of a spare that the project already has, `other` a new one. Just the
    // second may be offered, although both have the same media.
    ClipEntry held;
    held.clip = spare;
    ClipEntry other;
    other.clip = spare;
    other.clip.id = QUuid::createUuid();
    EXPECT_EQ(AddRecordingPicker::otherClips(doc().project(), {held, other}).size(), 1);

    app->ui().setAddRecordingOpen(true);
    settle();
    AddRecordingPicker *picker = panel->addRecordingPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->isVisible());
    // Inside the window, pointing at the add button.
    const Popover *popover = panel->addRecordingPopover();
    EXPECT_TRUE(QRectF(panel->rect()).contains(popover->boxInHost()));
    // The add button's rectangle is in the lanes' content coordinates. It goes through the lanes'
    // widget coordinates to the panel's, the ones that the popover's tip is given in.
    const QRectF button(lanes().mapTo(panel.get(), lanes().toWidget(lanes().addRecordingRect().topLeft()).toPoint()),
        lanes().addRecordingRect().size());
    EXPECT_GE(popover->tipInHost().x(), button.left());
    EXPECT_LE(popover->tipInHost().x(), button.right());
    // The buttons are told apart by their title, and a later match replaces an earlier one. The
    // toast checked at the end names the clip that was really added.
    StyledButton *add = nullptr;
    for (StyledButton *b : picker->findChildren<StyledButton *>())
        if (b->label().title == QStringLiteral("Add"))
            add = b;
    ASSERT_NE(add, nullptr);
    add->click();
    settle();
    EXPECT_EQ(doc().project().clips.size(), 2);
    // Adding a clip also closes the picker, and the open state in the UI model has to follow, or
    // the picker and the model would disagree.
    EXPECT_FALSE(app->ui().addRecordingOpen());
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(app->toast(), QStringLiteral("Added Old take"));
}

TEST_F(TimelinePanelTest, RecordingChipDragsReorderOrMoveToALane)
{
    addTwo(doc());
    settle();
    const QUuid first = doc().project().clips[0].id;
    // 24 pt down is still a reorder; 25 pt goes to a lane.
    EXPECT_EQ(lanes().mainDropTarget(first, 0, 24).kind, TimelineLanes::Drop::Kind::reorder);
    EXPECT_EQ(lanes().mainDropTarget(first, 0, 25).kind, TimelineLanes::Drop::Kind::newLane);
    const auto spans = lanes().recordingSpans();
    const auto label = lanes().chipLabel(spans[0]);
    ASSERT_TRUE(label);
    // Ten points in from the capsule's left end: for a width of 100 this is the centre minus 40.
    // It takes hold of the chip itself and stays clear of the controls further right.
    const QPoint from = lanes().toWidget(label->capsule.center() - QPointF(label->capsule.width() / 2 - 10, 0)).toPoint();
    // From the left end of the first chip to the right end of the third is the whole length of the
    // track, so the drop lands behind the last recording.
    const QPoint to = from + QPoint(int(spans[2].x1 - spans[0].x0), 0);
    drag(from, to, 6);
    settle();
    EXPECT_EQ(doc().project().clips.last().id, first);
    ASSERT_TRUE(app->toast());
    EXPECT_TRUE(app->toast()->startsWith(QStringLiteral("Moved “")));
    // Down onto a new overlay lane.
    const auto spans2 = lanes().recordingSpans();
    const auto label2 = lanes().chipLabel(spans2[0]);
    ASSERT_TRUE(label2);
    const QPoint down = lanes().toWidget(label2->capsule.center() - QPointF(label2->capsule.width() / 2 - 10, 0)).toPoint();
    // 60 pt down is well past the 24 pt up to which a drag still counts as a reorder.
    drag(down, down + QPoint(0, 60), 6);
    settle();
    EXPECT_EQ(doc().project().clips.size(), 2);
    EXPECT_EQ(doc().project().overlayLanes.size(), 1);
    EXPECT_EQ(app->toast(), QStringLiteral("Put the recording on a new overlay lane. Ctrl+Z undoes it."));
}

TEST_F(TimelinePanelTest, OverlayRedragsInQuickSuccessionAreOneUndoStep)
{
    Clip clip = *doc().project().mainClip();
    clip.id = QUuid::createUuid();
    clip.duration = 2;
    doc().addOverlay(clip, std::nullopt, 1);
    settle();
    ASSERT_EQ(doc().project().overlayLanes.size(), 1);
    const double before = doc().project().overlayLanes[0].items[0].start;
    const double rowY = lanes().metrics().overlayLaneY(0) + 6 + 17;
    // Works out the chip's position from the item's current start on each call, so the second drag
    // takes hold of the chip where the first one left it. The 5 pt keep the press inside the chip.
    const auto at = [&] {
        const double x = doc().scene()->timeline.outputTimeClamped(doc().project().overlayLanes[0].items[0].start) * pps();
        return lanes().toWidget(QPointF(x + 5, rowY)).toPoint();
    };
    // 20 pt of vertical slack keeps it on its lane.
    EXPECT_EQ(lanes().overlayDropTarget(0, 20).kind, TimelineLanes::Drop::Kind::lane);
    EXPECT_EQ(lanes().overlayDropTarget(0, 20.4).kind, TimelineLanes::Drop::Kind::newLane);
    // One second to the right, cut down to whole points. Each drag can fall short by less than a
    // point, which the tolerance of 0.1 s for the sum of both covers.
    drag(at(), at() + QPoint(int(pps()), 0));
    settle();
    drag(at(), at() + QPoint(int(pps()), 0));
    settle();
    EXPECT_NEAR(doc().project().overlayLanes[0].items[0].start, before + 2, 0.1);
    // Both drags moved the same clip within the coalescing window, so one undo goes back past both
    // of them.
    doc().undo();
    settle();
    EXPECT_NEAR(doc().project().overlayLanes[0].items[0].start, before, 1e-9);
}

TEST_F(TimelinePanelTest, ClipDropsStageOnAWorkerAndBadPayloadsAreRefused)
{
    const QString other = QDir(ProjectLibrary::defaultDirectory()).filePath(QStringLiteral("Other.corvelle"));
    test::MediaFixtureOptions options;
    options.seconds = 3;
    ASSERT_TRUE(test::writeMediaBundle(other, options));
    app->reloadLibrary();
    ASSERT_TRUE(test::waitUntil([&] { return !app->clipEntries().isEmpty(); }, 10000));
    const ClipEntry entry = app->clipEntries().front();
    // The drop handler itself: synthesized drops do not pass the application's drag manager.
    struct DropPanel : TimelinePanel {
        using TimelinePanel::TimelinePanel;
        // dropEvent() is protected, so the subclass opens it to the test.
        void drop(QDropEvent *event) { dropEvent(event); }
    };
    // The fixture's panel goes first, so that just one panel works on the AppState at a time. From
    // here on lanes() and pps() must not be used, while doc() still may.
    panel.reset();
    auto dropPanel = std::make_unique<DropPanel>(*app, &assets);
    const auto dropText = [&](const QString &text) {
        QMimeData data;
        data.setText(text);
        QDropEvent drop(QPointF(300, 300), Qt::CopyAction, &data, Qt::LeftButton, {});
        // Clears the accept flag beforehand, so a true result can come only from the handler. The
        // handler is done when drop() returns, which is why the mime data may live on the stack.
        drop.ignore();
        dropPanel->drop(&drop);
        return drop.isAccepted();
    };
    EXPECT_FALSE(dropText(QStringLiteral("plain text")));
    EXPECT_FALSE(dropText(QStringLiteral("corvelle-clip:not-a-uuid")));
    // A well-formed id that no clip in the library has. With the text lacking the prefix and the
    // prefix followed by nonsense, this makes three separate ways to be refused.
    EXPECT_FALSE(dropText(QStringLiteral("corvelle-clip:") + QUuid::createUuid().toString(QUuid::WithoutBraces)));
    EXPECT_EQ(doc().project().clips.size(), 1);
    // The id is written in upper case to show that it is compared by value and not by its
    // spelling.
    EXPECT_TRUE(dropText(QStringLiteral("corvelle-clip:") + entry.source.clip.id.toString(QUuid::WithoutBraces).toUpper()));
    // The drop is accepted at once, but the clip joins the project only when the worker has staged
    // its files.
    ASSERT_TRUE(test::waitUntil([&] { return doc().project().clips.size() == 2; }, 10000));
    EXPECT_EQ(doc().project().clips[1].id, entry.source.clip.id);
}

namespace {

// Opens the context menu at a widget point, notes its entries and picks `choice` (none: closes it).
QStringList chooseFromMenu(QWidget &widget, QPoint at, const QString &choice)
{
    QStringList seen;
    // The timer must be set before the event is sent. The menu keeps sendEvent() busy in an event
    // loop of its own until it closes, and the timer fires inside that loop. This is also why the
    // lambda may hold references to this function's locals.
    QTimer::singleShot(20, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        // With no menu open the list stays empty, and the caller's comparison of the entries
        // fails.
        if (!menu)
            return;
        QAction *picked = nullptr;
        for (QAction *action : menu->actions()) {
            seen << action->text();
            if (action->text() == choice)
                picked = action;
        }
        // The menu is closed before the action is triggered, so the action's effect does not run
        // under an open popup. Both happen before sendEvent() returns, so the caller can check the
        // result right away.
        menu->close();
        if (picked)
            picked->trigger();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget.mapToGlobal(at));
    QApplication::sendEvent(&widget, &event);
    return seen;
}

QString tooltipAt(QWidget &widget, QPoint at)
{
    QToolTip::hideText();
    QHelpEvent help(QEvent::ToolTip, at, widget.mapToGlobal(at));
    QApplication::sendEvent(&widget, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

} // namespace

TEST_F(TimelinePanelTest, OverlayChipTextAndRemoveButtonFollowItsWidth)
{
    Clip clip = *doc().project().mainClip();
    // Without a name the chip and the toast fall back to their standard wording, which the checks
    // below expect.
    clip.name.reset();
    struct Case {
        double width;
        bool text, length, remove;
    };
    // The narrowest chip shows nothing, then come the text, the remove button and last the clip's
    // length. The rounds use 59.99, 61.01, 131.01 and 151.01 pt.
    const Case cases[] {{60, false, false, false}, {61, true, false, false}, {131, true, false, true}, {151, true, true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        clip.id = QUuid::createUuid();
        clip.duration = (c.width + (c.text ? 0.01 : -0.01)) / pps(); // either side of the boundary
        doc().addOverlay(clip, std::nullopt, 1);
        settle();
        ASSERT_EQ(doc().project().overlayLanes.size(), 1);
        // A copy, because its id is still needed after the item has been removed from the project.
        const OverlayItem item = doc().project().overlayLanes[0].items[0];
        const auto look = lanes().overlayChipLook(item, 0);
        EXPECT_NEAR(look.chip.width(), c.width, 0.05);
        EXPECT_EQ(!look.text.isEmpty(), c.text);
        // The length is joined to the name with a separator dot, so the dot tells whether it is
        // shown.
        EXPECT_EQ(look.text.contains(QStringLiteral(" · ")), c.length);
        EXPECT_EQ(!look.remove.isEmpty(), c.remove);
        if (c.remove) {
            EXPECT_EQ(tooltipAt(lanes(), lanes().toWidget(look.remove.center()).toPoint()),
                QStringLiteral("Take this clip off the overlay lane. Undo brings it back"));
            EXPECT_EQ(tooltipAt(lanes(), lanes().toWidget(look.chip.topLeft() + QPointF(4, 4)).toPoint()),
                QStringLiteral("Drag left or right to move it in time. It plays over the screen while it is on"));
            // The button takes the unnamed clip off with a toast naming it; one undo brings it back.
            QTest::mouseClick(&lanes(), Qt::LeftButton, {}, lanes().toWidget(look.remove.center()).toPoint());
            settle();
            EXPECT_TRUE(doc().project().overlayLanes.isEmpty());
            EXPECT_EQ(app->toast(), QStringLiteral("Took “Overlay clip” off the overlay lane. Ctrl+Z brings it back."));
            doc().undo();
            settle();
            ASSERT_EQ(doc().project().overlayLanes.size(), 1);
            EXPECT_EQ(doc().project().overlayLanes[0].items[0].id, item.id);
        }
        // A lane disappears with its last clip, so each round starts without overlay lanes, and
        // the check for exactly one lane holds again.
        doc().removeOverlay(item.id);
        settle();
    }
}

TEST_F(TimelinePanelTest, OverlayMenusRemoveAndMoveClipsAndLaneRemovalUndoesOneClipAtATime)
{
    Clip clip = *doc().project().mainClip();
    clip.duration = 2;
    clip.id = QUuid::createUuid();
    doc().addOverlay(clip, std::nullopt, 0.5);
    settle();
    ASSERT_EQ(doc().project().overlayLanes.size(), 1);
    const QUuid lane = doc().project().overlayLanes[0].id;
    const double rowY = lanes().metrics().overlayLaneY(0) + 6 + 17;
    // Takes the chip's place from the document on each call, so an index means the clip that has
    // this position in the first lane now, not the one that had it earlier.
    const auto chipAt = [&](int k) {
        const auto look = lanes().overlayChipLook(doc().project().overlayLanes[0].items[k], 0);
        return lanes().toWidget(look.chip.topLeft() + QPointF(3, 17)).toPoint();
    };
    // The only clip on the only lane cannot move to a new lane.
    EXPECT_EQ(chooseFromMenu(lanes(), chipAt(0), {}), QStringList {QStringLiteral("Remove from timeline")});
    // The clips last 2 s and lie at 0.5 to 2.5, 3.5 to 5.5 and 6.5 to 8.5 s. They do not overlap,
    // so they fit on one lane.
    for (double t : {3.5, 6.5}) {
        clip.id = QUuid::createUuid();
        doc().addOverlay(clip, lane, t);
    }
    settle();
    ASSERT_EQ(doc().project().overlayLanes[0].items.size(), 3);
    const double secondStart = doc().project().overlayLanes[0].items[1].start;
    EXPECT_EQ(chooseFromMenu(lanes(), chipAt(1), QStringLiteral("Move to a new lane")),
        (QStringList {QStringLiteral("Remove from timeline"), QStringLiteral("Move to a new lane")}));
    settle();
    ASSERT_EQ(doc().project().overlayLanes.size(), 2);
    ASSERT_EQ(doc().project().overlayLanes[1].items.size(), 1);
    EXPECT_EQ(doc().project().overlayLanes[0].items.size(), 2);
    // A move to another lane changes the lane alone: the clip keeps its time.
    EXPECT_NEAR(doc().project().overlayLanes[1].items[0].start, secondStart, 1e-9);
    // "Remove from timeline" shows no toast.
    app->toast(QString());
    // The middle clip has moved away, so index 1 is now the clip that was third.
    chooseFromMenu(lanes(), chipAt(1), QStringLiteral("Remove from timeline"));
    settle();
    EXPECT_EQ(doc().project().overlayLanes[0].items.size(), 1);
    EXPECT_EQ(app->toast(), QString());
    // One undo for the removal and one for the move. The second also takes away the lane that the
    // move had made.
    doc().undo();
    doc().undo();
    settle();
    ASSERT_EQ(doc().project().overlayLanes.size(), 1);
    ASSERT_EQ(doc().project().overlayLanes[0].items.size(), 3);

    // The lane's name: its tooltip and menu; removing its clips takes three undos, the last clip first.
    const QPoint label = lanes().toWidget(QPointF(0, rowY)).toPoint();
    // x is a plain widget coordinate inside the label column, and just the height comes from the
    // lane. The point stays valid later, when the lane has been removed and brought back to the
    // same row.
    const QPoint labelPoint(20, label.y());
    EXPECT_EQ(tooltipAt(lanes(), labelPoint), QStringLiteral("Double-click to rename"));
    const QUuid last = doc().project().overlayLanes[0].items[2].id;
    EXPECT_EQ(chooseFromMenu(lanes(), labelPoint, QStringLiteral("Remove clips from this lane")),
        (QStringList {QStringLiteral("Rename lane"), QStringLiteral("Remove clips from this lane")}));
    settle();
    EXPECT_TRUE(doc().project().overlayLanes.isEmpty());
    doc().undo();
    settle();
    ASSERT_EQ(doc().project().overlayLanes.size(), 1);
    // The lane's clips were removed one by one, each as its own step. The last clip was the last
    // to go, so it is the first to return, and its lane comes back with it.
    ASSERT_EQ(doc().project().overlayLanes[0].items.size(), 1);
    EXPECT_EQ(doc().project().overlayLanes[0].items[0].id, last);
    doc().undo();
    doc().undo();
    settle();
    EXPECT_EQ(doc().project().overlayLanes[0].items.size(), 3);
    chooseFromMenu(lanes(), labelPoint, QStringLiteral("Rename lane"));
    EXPECT_TRUE(lanes().renaming());
    QTest::keyClick(lanes().renameField(), Qt::Key_Escape);
    EXPECT_FALSE(app->typingInField());
}

TEST_F(TimelinePanelTest, MainChipDragShowsItsDropTarget)
{
    addTwo(doc());
    settle();
    const auto spans = lanes().recordingSpans();
    ASSERT_EQ(spans.size(), 3);
    const auto label = lanes().chipLabel(spans[0]);
    ASSERT_TRUE(label);
    const QPoint from = lanes().toWidget(label->capsule.topLeft() + QPointF(10, label->capsule.height() / 2)).toPoint();
    // Takes a new picture of the lanes on each call, so it shows the state at that moment, in the
    // middle of a drag as well.
    const auto pixel = [&](QPointF content) { return lanes().grab().toImage().pixelColor(lanes().toWidget(content).toPoint()); };
    const auto moveTo = [&](QPoint p) {
        QMouseEvent move(QEvent::MouseMove, p, lanes().mapToGlobal(p), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&lanes(), &move);
    };
    // With no overlay lanes, down far enough shows the new-lane row under the main lane.
    const QPointF newRow(spans[2].x0 + 5, lanes().metrics().overlayLaneY(0) + 6 + 17);
    // Taken before the press. There is no overlay lane yet, so this is the plain background below
    // the main lane.
    const QColor before = pixel(newRow);
    QTest::mousePress(&lanes(), Qt::LeftButton, {}, from);
    moveTo(from + QPoint(0, 10));
    moveTo(from + QPoint(0, 60));
    const QColor during = pixel(newRow);
    EXPECT_NE(during, before);
    // 0x1B is 27 and 0x28 is 40, so red may lie between 19 and 35 and blue between 32 and 48.
    EXPECT_NEAR(during.red(), 0x1B, 8);
    EXPECT_NEAR(during.blue(), 0x28, 8);
    // Sideways past the second chip's centre: a white bar at the third recording's start.
    moveTo(from + QPoint(int((spans[1].x0 + spans[1].x1) / 2 - spans[0].x0 + 20), 0));
    // The recordings last 10, 6 and 6 s, so they start at 0, 10 and 16 s. The pointer is past the
    // second one's centre at 13 s, and the drop would go between the second and the third, at 16
    // s.
    const QPointF bar(spans[2].x0, lanes().metrics().y(Lane::main) + 6 - 2); // above the ghost
    const QColor white = pixel(bar);
    EXPECT_GT(white.red(), 200);
    EXPECT_GT(white.green(), 200);
    // Back where it started: nothing changes.
    moveTo(from);
    QTest::mouseRelease(&lanes(), Qt::LeftButton, {}, from);
    settle();
    EXPECT_EQ(doc().project().clips[0].id, spans[0].span.id);
}

TEST_F(TimelinePanelTest, DraggedOverlayChipCastsAShadowFadingBelowIt)
{
    Clip clip = *doc().project().mainClip();
    clip.id = QUuid::createUuid();
    clip.duration = 2;
    doc().addOverlay(clip, std::nullopt, 1);
    settle();
    ASSERT_EQ(doc().project().overlayLanes.size(), 1);
    const TimelineLanes::OverlayChipLook look = lanes().overlayChipLook(doc().project().overlayLanes[0].items[0], 0);
    const QPoint from = lanes().toWidget(look.chip.topLeft() + QPointF(5, 17)).toPoint();
    // The chip is dragged by about one second, so its shadow falls on a stretch that was empty
    // below before.
    const QPoint shift(int(pps()), 0);
    // Under the middle of the chip where it is dragged to, below its bottom edge.
    const auto below = [&](double dy) {
        return lanes().toWidget(QPointF(look.chip.center().x() + shift.x(), look.chip.bottom() + dy)).toPoint();
    };
    const auto grey = [](const QImage &image, QPoint p) { return qGray(image.pixel(p)); };
    // The picture without a drag is the reference. Comparing the same points in both pictures
    // leaves just the darkening that the shadow causes, whatever the background is.
    const QImage idle = lanes().grab().toImage();
    QTest::mousePress(&lanes(), Qt::LeftButton, {}, from);
    for (const QPoint p : {from + QPoint(10, 0), from + shift}) {
        QMouseEvent move(QEvent::MouseMove, p, lanes().mapToGlobal(p), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&lanes(), &move);
    }
    // Taken before the release, since the shadow exists only while the chip is being dragged.
    const QImage dragging = lanes().grab().toImage();
    QTest::mouseRelease(&lanes(), Qt::LeftButton, {}, from + shift);
    // Darkest just under the edge, lighter further down, gone 20 pt below.
    const int near = grey(idle, below(2)) - grey(dragging, below(2));
    const int further = grey(idle, below(6)) - grey(dragging, below(6));
    EXPECT_GT(near, 4);
    EXPECT_GT(near, further);
    EXPECT_GE(further, 0);
    EXPECT_EQ(grey(idle, below(20)), grey(dragging, below(20)));
}

TEST_F(TimelinePanelTest, NarrowChipsKeepTheirStrokeAndFill)
{
    // A zoom of 7 pt: painted with the other narrow chips as plain fills, outline and inside.
    const double length = 7 / pps();
    doc().mutate(std::nullopt, [length](Project &p) { p.edits.zooms = {ZoomSegment(4, 4 + length, 2, Point {0.5, 0.5}, true, false)}; });
    settle();
    const double x0 = doc().scene()->timeline.outputTimeClamped(4) * pps();
    const double top = lanes().metrics().y(Lane::zoom) + 6 + 3;
    const QImage image = lanes().grab().toImage();
    // Masks the alpha out, so that just red, green and blue are compared.
    const auto colour = [&](double x, double y) { return image.pixelColor(lanes().toWidget(QPointF(x, y)).toPoint()).rgb() & 0xFFFFFF; };
    // The column 2.5 pt in is clear of both side edges of the 7 pt chip. The heights 0.2, 11 and
    // 21.2 fall on the first, a middle and the last of its 22 pixel rows.
    EXPECT_EQ(colour(x0 + 2.5, top + 11), LanePalette::zoom().fill.rgb() & 0xFFFFFF);
    EXPECT_EQ(colour(x0 + 2.5, top + 0.2), LanePalette::zoom().stroke.rgb() & 0xFFFFFF);
    EXPECT_EQ(colour(x0 + 2.5, top + 21.2), LanePalette::zoom().stroke.rgb() & 0xFFFFFF);
}

namespace {

using test::PaintRecorder;

} // namespace

TEST_F(TimelinePanelTest, EditsRepaintOnlyTheLanesTheyChange)
{
    settle();
    PaintRecorder recorder(&lanes());
    // The area that a lane may repaint: its track from 4 pt above, with some room below for
    // outlines. It starts right of the label column, so a repaint of the labels counts as outside.
    const auto row = [&](Lane lane) {
        const double top = lanes().metrics().y(lane) + 6 - 4 - lanes().scrollY();
        return QRect(int(TimeScale::labelWidth), int(std::floor(top)), lanes().width(), int(LaneMetrics::rowHeight(lane)) + 10);
    };
    // Settles first so that paints still pending from earlier steps are not counted, then clears
    // the record, makes the edit and returns the region that was painted because of it.
    const auto paintedAfter = [&](const std::function<void()> &edit) {
        settle();
        recorder.painted = {};
        edit();
        settle();
        return recorder.painted;
    };

    // Edits no lane shows: the cursor, the look, the audio volume.
    EXPECT_TRUE(paintedAfter([&] {
        doc().mutate(std::nullopt, [](Project &p) {
            p.cursor.kind = CursorKind::dot;
            p.look.padding += 0.02;
            p.audio.micVolume = 0.5;
        });
    }).isEmpty());

    // The first zoom: its lane, and the layout lane, whose empty-lanes hint goes.
    const QRegion added = paintedAfter([&] { doc().addZoom(3); });
    EXPECT_FALSE(added.isEmpty());
    // Whatever is left after taking the two allowed rows away was painted needlessly. The check
    // after this one makes sure that the zoom lane was painted at all.
    EXPECT_TRUE((added - row(Lane::zoom) - row(Lane::layout)).isEmpty()) << added.boundingRect().y() << " " << added.boundingRect().height();
    EXPECT_TRUE(added.intersects(row(Lane::zoom)));

    // A change of that zoom, then the selection moving to the audio lane.
    const QUuid zoom = doc().project().edits.zooms.value(0).id;
    const QRegion scaled = paintedAfter([&] {
        doc().mutate(std::nullopt, [zoom](Project &p) { p.edits.zooms[0].scale = 3; });
    });
    EXPECT_TRUE((scaled - row(Lane::zoom)).isEmpty());
    // Set outside the recording. paintedAfter() settles before it starts to record, so just the
    // move from the zoom to the audio lane is measured, and both of these have to be redrawn.
    doc().setSelection(TimelineSelection::zoom(zoom));
    const QRegion moved = paintedAfter([&] { doc().setSelection(TimelineSelection::audio()); });
    EXPECT_TRUE((moved - row(Lane::zoom) - row(Lane::audio)).isEmpty());
    EXPECT_TRUE(moved.intersects(row(Lane::audio)));

    // A cut changes the time mapping: everything is redrawn.
    const QRegion cut = paintedAfter([&] { doc().addCut(1, 2); });
    EXPECT_TRUE(cut.contains(row(Lane::speed).center()));
}

TEST_F(TimelinePanelTest, ChipLabelStaysReadableOverCutMarks)
{
    settle();
    const QList<TimelineLanes::Span> spans = lanes().recordingSpans();
    ASSERT_EQ(spans.size(), 1);
    const std::optional<TimelineLanes::ChipLabel> label = lanes().chipLabel(spans[0]);
    ASSERT_TRUE(label);
    // The capsule's straight middle: its round ends show what lies beside them.
    const QRectF inner = label->capsule.adjusted(label->capsule.height() / 2, 2, -label->capsule.height() / 2, -2);
    const QRect capsule = QRectF(lanes().toWidget(inner.topLeft()), inner.size()).toRect();
    // Collects the bright pixels within the capsule, which are those of the light label text.
    const auto textPixels = [&] {
        const QImage image = lanes().grab().toImage();
        QList<QPoint> white;
        for (int y = capsule.top(); y <= capsule.bottom(); ++y)
            for (int x = capsule.left(); x <= capsule.right(); ++x)
                if (qGray(image.pixel(x, y)) > 200)
                    white << QPoint(x, y);
        return white;
    };
    const QList<QPoint> plain = textPixels();
    // Enough pixels to compare. With an empty list the share tested at the end would hold without
    // proving anything.
    ASSERT_GT(plain.size(), 20);
    // Cut marks every 2 pt under the whole label: a tenth of a second apart, 0.01 s long each.
    doc().mutate(std::nullopt, [](Project &p) {
        // The cuts run from 0.10 to 0.11 s up to 3.00 to 3.01 s and are added in one edit.
        for (int i = 1; i <= 30; ++i)
            p.edits.cuts.append(TimeRange(i * 0.1, i * 0.1 + 0.01));
    });
    settle();
    const QList<QPoint> marked = textPixels();
    // Counts the text pixels that are still bright in the same place. Bright pixels that the marks
    // may add elsewhere do not help.
    qsizetype kept = 0;
    for (const QPoint &p : plain)
        kept += marked.contains(p);
    EXPECT_GE(double(kept), 0.9 * double(plain.size()));
}

// The fixture is shaped like a fresh take: one recording and no zoom, layout or speed edit, so the
// default-layout chip spans the whole layout lane.
TEST_F(TimelinePanelTest, EmptyLanesHintFollowsTheDefaultLayoutChipAndEndsWithTheLanes)
{
    const QString text = QStringLiteral("Nothing here yet · zooms, layout changes and speed changes land on these lanes. "
                                        "Use + or Auto-Edit to add them.");
    // Pixels of an area unlike `like` (any painted one when `like` is clear).
    const auto unlike = [](const QImage &image, const QRect &area, const QColor &like) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                count += !test::sameColor(image.pixelColor(x, y), like, 3);
        return count;
    };
    // The editor's timeline at the window's default size and at its smallest.
    for (const QSize size : {QSize(1344, 367), QSize(664, 280)}) {
        panel->resize(size);
        settle();
        const std::optional<QRectF> hint = lanes().emptyHintRect();
        ASSERT_TRUE(hint) << size.width();
        const double W = lanes().laneWidth();
        const double end = lanes().scale().contentWidth;
        // The lanes end at W and the content a little later. The hint has to fit in the gap
        // between them, beside the chip and not on top of it.
        EXPECT_GE(hint->left(), W) << size.width();
        EXPECT_LE(hint->right(), end) << size.width();
        // The rectangle is narrower than the full sentence at both sizes, so the text is
        // shortened, and the tooltip is the place to read it whole.
        EXPECT_LT(hint->width(), QFontMetricsF(Theme::font(10.5)).horizontalAdvance(text)) << "elided at " << size.width();

        const QImage image = test::renderWidget(lanes());
        const QPoint hintTop = lanes().toWidget(hint->topLeft()).toPoint();
        const QPoint hintEnd = lanes().toWidget(hint->bottomRight()).toPoint();
        const int top = hintTop.y();
        const int bottom = hintEnd.y();
        // Inside the chip, after its "Bubble · default" label, nothing is written.
        const double label = QFontMetricsF(Theme::font(10.5, QFont::Medium)).horizontalAdvance(QStringLiteral("Bubble · default"));
        // The label starts 8 pt into the chip, and 4 more points keep its last letter out of the
        // area that is checked.
        const int chipLabelEnd = lanes().toWidget(QPointF(8 + label + 4, 0)).toPoint().x();
        const int chipEnd = lanes().toWidget(QPointF(W - 10, 0)).toPoint().x(); // clear of the rounded end
        const QColor fill = image.pixelColor(chipLabelEnd, top);
        // Shows that the sample hit the painted chip. On a clear background the comparison below
        // could succeed without any chip at all.
        EXPECT_GT(fill.alpha(), 0);
        EXPECT_EQ(unlike(image, QRect(QPoint(chipLabelEnd, top), QPoint(chipEnd, bottom)), fill), 0) << size.width();
        // The hint is written in its rectangle, and nothing of it after the rectangle's end.
        EXPECT_GT(unlike(image, QRect(hintTop, hintEnd), Qt::transparent), 20) << size.width();
        // Begins one pixel to the right of the hint and runs to the widget's edge: shortened text
        // must not run over its rectangle.
        EXPECT_EQ(unlike(image, QRect(QPoint(hintEnd.x() + 1, top), QPoint(lanes().width() - 1, bottom)), Qt::transparent), 0)
            << size.width();
        // Pointed at, it is read whole.
        QHelpEvent help(QEvent::ToolTip, lanes().toWidget(hint->center()).toPoint(),
            lanes().mapToGlobal(lanes().toWidget(hint->center()).toPoint()));
        QApplication::sendEvent(&lanes(), &help);
        EXPECT_EQ(QToolTip::text(), text);
        QToolTip::hideText();
    }
    // One edit on any of these lanes is enough to end the hint.
    doc().addZoom(3);
    settle();
    EXPECT_FALSE(lanes().emptyHintRect());
}

namespace {

// A paint device that only counts what is drawn on it, for bounds on the work of a paint.
class CountingDevice : public QPaintDevice {
public:
    // Claims all features, so QPainter hands its calls on instead of emulating them. The drawing
    // calls are counted and nothing is rasterised, so the counts measure the work that the widget
    // asks for.
    struct Engine : QPaintEngine {
        Engine() : QPaintEngine(AllFeatures) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { ++images; }
        void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override { ++images; }
        void drawTextItem(const QPointF &, const QTextItem &) override { ++texts; }
        void drawPath(const QPainterPath &) override { ++shapes; }
        // Rectangles can come many to a call. Adding their number, and not 1, keeps a loop that is
        // packed into one batch from looking cheap.
        void drawRects(const QRectF *, int count) override { shapes += count; }
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override { ++shapes; }
        Type type() const override { return User; }
        qint64 texts = 0;
        qint64 images = 0;
        qint64 shapes = 0;
    };

    explicit CountingDevice(QSize size) : m_size(size) {}
    QPaintEngine *paintEngine() const override { return &engine; }
    // Mutable because paintEngine() is const but must hand out a pointer through which the painter
    // changes the counters.
    mutable Engine engine;

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        // Millimetres at 96 dpi are pixels × 25.4 / 96, written here in whole numbers: 960 px give
        // 254 mm. This agrees with the resolution reported below.
        case PdmWidthMM: return m_size.width() * 254 / 960;
        case PdmHeightMM: return m_size.height() * 254 / 960;
        case PdmNumColors: return std::numeric_limits<int>::max();
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize m_size;
};

// Fails loudly instead of hanging: ends the test program with a message when `seconds` pass first.
class Watchdog {
public:
    // The thread starts waiting at once, and the limit covers the lifetime of the object. `what`
    // is kept as a pointer and not copied, so pass a string that lives as long, such as a literal.
    Watchdog(int seconds, const char *what)
        : m_thread([this, seconds, what] {
            std::unique_lock lock(m_mutex);
            // The predicate deals with spurious wake-ups, and also with a destructor that runs
            // before the thread has begun to wait: the flag is already set then, and the wait ends
            // at once.
            if (!m_done.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_finished; })) {
                std::fprintf(stderr, "%s did not finish within %d s\n", what, seconds);
                // A test that hangs cannot end itself, so this thread brings the whole program
                // down, along with the tests that have not run yet.
                std::abort();
            }
        })
    {
    }
    ~Watchdog()
    {
        {
            // The flag is set under the lock, so the waiting thread cannot miss the change between
            // its check and its sleep. The inner scope releases the lock before the notification.
            const std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        // Required: destroying a std::thread that is still joinable terminates the program.
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    // Must stay the last member. Members are initialised in the order of declaration, and the
    // thread uses the mutex, the condition and the flag as soon as it starts.
    std::thread m_thread;
};

} // namespace

// A damaged or hostile project.json can give a clip any length (here the main one and an overlay clip).
// Laid out and painted at every zoom and scroll position, such a timeline walks its ruler ticks,
// thumbnail tiles and waveform bars only where they show: the work of a paint is bounded by the
// visible width, not by the duration, as soon as the document has the new length (the player may still
// have the old one) and once the player has its own.
TEST_F(TimelinePanelTest, HugeDurationsPaintWithWorkBoundedByTheVisibleWidth)
{
    const Watchdog watchdog(120, "painting timelines of 1e13 s and 1e308 s");
    // 160 × 90 is 16:9, the shape that the limit on the number of images below assumes for a tile.
    QImage still(160, 90, QImage::Format_RGB32);
    still.fill(Qt::darkCyan);
    for (const double duration : {1e13, 1e308}) {
        const double before = app->player().duration();
        doc().mutate(std::nullopt, [&](Project &p) {
            p.clips[0].duration = duration;
            // An overlay clip as long, from a quarter of the way in.
            Clip clip = p.clips[0];
            clip.id = QUuid::createUuid();
            OverlayLane lane(QStringLiteral("Overlay"), {});
            // The overlay ends at 1.25 times the duration. For 1e308 that is 1.25e308, still below
            // the largest double of about 1.8e308, but doubling the duration would already
            // overflow to infinity.
            lane.items << OverlayItem(clip, duration / 4);
            p.overlayLanes = {lane};
        });
        ASSERT_TRUE(test::waitUntil([&] { return doc().scene()->timeline.outputDuration() >= 0.999 * duration; }));
        // Sets ready-made lists, so the tiles and the waveform have something to draw without any
        // media being decoded.
        assets.setLists({{0, still}, {duration / 2, still}, {duration, still}}, QList<float>(4000, 0.5f));
        for (const bool playerFollowed : {false, true}) {
            if (playerFollowed) {
                // `before` was read ahead of the edit, so a different value means that the player
                // has taken up the new length.
                ASSERT_TRUE(test::waitUntil([&] { return app->player().duration() != before; }, 30000)) << duration;
            }
            for (const double zoom : {0.0, 0.5, 1.0}) {
                app->ui().setTimelineZoom(zoom);
                QApplication::processEvents();
                const TimeScale &s = lanes().scale();
                ASSERT_TRUE(std::isfinite(s.pps) && s.pps > 0) << duration << " " << zoom;
                ASSERT_TRUE(std::isfinite(s.contentWidth) && std::isfinite(lanes().maxScrollX()));
                EXPECT_LE(lanes().laneWidth(), TimeScale::maxLaneWidth);
                for (const double along : {0.0, 0.5, 1.0}) {
                    lanes().scrollToX(along * lanes().maxScrollX());
                    // A new device for each position, so that the counts start at zero.
                    CountingDevice device(lanes().size());
                    lanes().render(&device);
                    const CountingDevice::Engine &drawn = device.engine;
                    const QString where = QStringLiteral("%1 s at zoom %2, %3 along, player %4")
                                              .arg(duration).arg(zoom).arg(along).arg(app->player().duration());
                    // A lower bound as well, because a paint that draws nothing would pass the
                    // limits that follow.
                    EXPECT_GT(drawn.texts, 5) << qPrintable(where);
                    // For a viewport of 1031 pt the limits come to 50 texts, 24 images and 220
                    // shapes. The duration appears in none of them.
                    EXPECT_LE(drawn.texts, s.viewportWidth / 50 + 30) << qPrintable(where);
                    EXPECT_LE(drawn.images, s.viewportWidth / (46.0 * 16 / 9) + 12) << qPrintable(where);
                    EXPECT_LE(drawn.shapes, s.viewportWidth / 50 + 200) << qPrintable(where);
                }
                // A click at the ruler's far end seeks to a time the player can hold.
                QTest::mouseClick(&lanes(), Qt::LeftButton, {}, QPoint(lanes().width() - 10, 12));
                EXPECT_TRUE(std::isfinite(app->player().currentTime()));
                // This selection covers the whole timeline, so its anchor is worked out from the
                // extreme lengths and must still be finite.
                doc().setSelection(TimelineSelection::screen());
                const std::optional<QRectF> anchor = lanes().cardAnchorRect();
                ASSERT_TRUE(anchor);
                EXPECT_TRUE(std::isfinite(anchor->x()) && std::isfinite(anchor->width()));
                doc().setSelection(std::nullopt);
            }
        }
    }
}
