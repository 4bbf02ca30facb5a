/*
 * Drives PlayerController against a generated 10 s, 60 fps recording whose frames carry their own
 * number, so a test can read back exactly which picture is shown. Edits to the attached document
 * reach the controller, which either redraws the current item or builds and installs a new one.
 * Both happen asynchronously: tests note a frame or install count, act, then wait for the count to
 * move. Where nothing more may happen, they turn the event loop for a fixed time and check that
 * the counts stood still.
 */
#include "app/document/player_controller.h"
#include "app/document/project_document.h"

#include "player_test_support.h"

#include "core/render/render_scene.h"

#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QFile>

using namespace corvelle;
using corvelle::test::SceneDocument;
using corvelle::test::spin;
using corvelle::test::waitUntil;

namespace {

// A document and a player wired for one test. The document is declared first and so destroyed
// last, which keeps the pointer given to attach() valid for the player's whole life.
struct Preview {
    SceneDocument document;
    PlayerController player;

    explicit Preview(const test::MediaFixtureOptions &options = {})
        : document(options)
    {
        // No sound output unless a test asks for one: the steady clock.
        player.player()->setAudioDevice(QAudioDevice());
    }

    // Attaches the document and waits for the first picture, not just for ready(), so that frame
    // counts taken afterwards start from a drawn player. Returns false for an unusable fixture or
    // on timeout, so callers assert it.
    bool open()
    {
        if (!document.isValid())
            return false;
        player.attach(&document);
        return waitUntil([&] { return player.ready() && player.player()->frameSink()->presentedCount() > 0; });
    }

    int frames() const { return player.player()->frameSink()->presentedCount(); }
    // Reads the number drawn into the shown picture. This works only while the row holding the
    // code is visible; a zoom can push it out.
    int shownCode() const { return test::readFrameCode(player.player()->frameSink()->frame()); }
};

} // namespace

TEST(PlayerController, PausedSeeksDrawTheExactFrame)
{
    Preview preview;
    ASSERT_TRUE(preview.open());
    EXPECT_DOUBLE_EQ(preview.player.duration(), 10.0);
    EXPECT_EQ(preview.shownCode(), 0);
    // Codes are the source second times 60, rounded down: 2.5 gives 150, and 2.5083 gives 150.5,
    // still frame 150. The recording has frames 0 to 599, so the end at 10 s shows 599.
    const struct {
        double seek;
        double time;
        int code;
    } cases[] = {
        { 1.0 / 60, 1.0 / 60, 1 },
        { 2.5, 2.5, 150 },
        { 0, 0, 0 },
        { 2.5083, 2.5083, 150 }, // inside frame 150's span
        { 100, 10, 599 }, // past the end: the end, showing the last frame
        { -1, 0, 0 },
    };
    for (const auto &c : cases) {
        // Taken before the seek so that its redraw cannot be missed. Waiting for the count rather
        // than the code also proves that a new picture was drawn.
        const int before = preview.frames();
        preview.player.seek(c.seek);
        EXPECT_DOUBLE_EQ(preview.player.currentTime(), c.time) << c.seek;
        ASSERT_TRUE(waitUntil([&] { return preview.frames() > before; })) << c.seek;
        EXPECT_EQ(preview.shownCode(), c.code) << c.seek;
    }
}

TEST(PlayerController, FramesFitTheSinksSize)
{
    Preview preview;
    ASSERT_TRUE(preview.open());
    PlayerFrameSink *sink = preview.player.player()->frameSink();
    // The source is 1920x1080. A 400x400 target is limited by its width: 400 * 9 / 16 = 225.
    // Fitting 4000x3000 would need 4000x2250, so the source size stays. An invalid QSize sets no
    // limit.
    const struct {
        QSize target;
        QSize frame;
    } cases[] = {
        { QSize(640, 360), QSize(640, 360) },
        { QSize(400, 400), QSize(400, 225) }, // fitted, aspect kept
        { QSize(4000, 3000), QSize(1920, 1080) }, // never enlarged
        { QSize(), QSize(1920, 1080) },
    };
    for (const auto &c : cases) {
        sink->setTargetSize(c.target);
        const int before = preview.frames();
        // The same second in every row, so a seek to where the playhead already stands still has
        // to draw.
        preview.player.seek(2.5);
        ASSERT_TRUE(waitUntil([&] { return preview.frames() > before; })) << c.target.width();
        EXPECT_EQ(sink->frame().size(), c.frame) << c.target.width();
        EXPECT_EQ(preview.shownCode(), 150) << c.target.width();
    }
    // Playing frames are scaled the same way.
    sink->setTargetSize(QSize(400, 400));
    preview.player.togglePlay();
    // Playback started at 2.5 s, so by 2.7 s the sink should hold a picture drawn while playing.
    ASSERT_TRUE(waitUntil([&] { return preview.player.currentTime() > 2.7; }));
    EXPECT_EQ(sink->frame().size(), QSize(400, 225));
    preview.player.togglePlay();
}

TEST(PlayerController, ASeekBurstDrawsTheNewestPosition)
{
    Preview preview;
    ASSERT_TRUE(preview.open());
    // No events are processed between these seeks, from 0.1 s to 3.0 s, so they pile up. The last
    // one decides the picture: 3.0 * 60 = 180.
    for (int k = 1; k <= 30; ++k)
        preview.player.seek(k / 10.0);
    spin(1500);
    EXPECT_EQ(preview.shownCode(), 180);
    // The count includes the picture drawn on opening, so fewer than 30 means that at least two
    // seeks drew nothing of their own.
    EXPECT_LT(preview.frames(), 30) << "superseded seeks are dropped";
}

TEST(PlayerController, LookEditsSwapTheSceneAndTimingEditsRebuild)
{
    // Edits that leave timing, canvas shape and media files alone only need the current item
    // redrawn. The others need a new item.
    const struct {
        const char *name;
        std::function<void(Project &)> edit;
        bool rebuilds;
    } cases[] = {
        { "zoom added", [](Project &p) { p.edits.zooms = { ZoomSegment(1, 4, 2.0, Point{ 0.3, 0.3 }, false, false) }; }, false },
        { "mic volume", [](Project &p) { p.audio.micVolume = 0.3; }, false },
        { "system muted", [](Project &p) { p.audio.systemMuted = true; }, false },
        { "background", [](Project &p) { p.look.padding = 0.1; }, false },
        { "cut", [](Project &p) { p.edits.cuts = { TimeRange(1, 2) }; }, true },
        { "aspect", [](Project &p) { p.look.canvasAspect = CanvasAspect::square; }, true },
        { "trim end", [](Project &p) { p.edits.trimEnd = 8.0; }, true },
        { "screen file", [](Project &p) { p.clips[0].screenFile = QStringLiteral("screen2.mov"); }, true },
    };
    for (const auto &c : cases) {
        // A fresh player for each row, so that one edit's effect cannot carry over into the next.
        Preview preview;
        ASSERT_TRUE(preview.open()) << c.name;
        // Gives the "screen file" row a real recording to switch to.
        QFile::copy(preview.document.bundle().url + QStringLiteral("/screen.mov"),
            preview.document.bundle().url + QStringLiteral("/screen2.mov"));
        preview.player.seek(5.0);
        // Waits until frame 300 (5 s) is shown; a seek still drawing would otherwise add to the
        // count taken below and spoil the one-redraw check.
        ASSERT_TRUE(waitUntil([&] { return preview.shownCode() == 300; })) << c.name;
        const quint64 item = preview.player.player()->itemSerial();
        int installCount = 0;
        // Connected after open(), so the first install is not counted.
        QObject::connect(&preview.player, &PlayerController::itemInstalled, [&] { ++installCount; });
        const int before = preview.frames();

        preview.document.edit(c.edit);
        if (c.rebuilds) {
            ASSERT_TRUE(waitUntil([&] { return installCount == 1; })) << c.name;
            EXPECT_NE(preview.player.player()->itemSerial(), item) << c.name;
        } else {
            ASSERT_TRUE(waitUntil([&] { return preview.frames() == before + 1; })) << c.name;
            // The wait above ends at the first redraw. This leaves time for a second redraw or a
            // late install to show itself.
            spin(300);
            EXPECT_EQ(installCount, 0) << c.name;
            EXPECT_EQ(preview.player.player()->itemSerial(), item) << c.name;
            EXPECT_EQ(preview.frames(), before + 1) << c.name << ": one redraw";
            EXPECT_DOUBLE_EQ(preview.player.currentTime(), 5.0) << c.name;
        }
        EXPECT_FALSE(preview.player.isPlaying()) << c.name;
    }
}

TEST(PlayerController, ARebuildReturnsToTheNewTimelinesSourceSecond)
{
    Preview preview;
    ASSERT_TRUE(preview.open());
    preview.player.seek(5.0);
    int installCount = 0;
        QObject::connect(&preview.player, &PlayerController::itemInstalled, [&] { ++installCount; });
    preview.document.edit([](Project &p) { p.edits.cuts = { TimeRange(1, 2) }; });
    ASSERT_TRUE(waitUntil([&] { return installCount == 1; }));
    EXPECT_DOUBLE_EQ(preview.player.duration(), 9.0);
    // The new timeline maps the old playhead (5 s) to source 6 s, whose output time is 5 s again.
    EXPECT_NEAR(preview.player.currentTime(), 5.0, 1e-9);
    // Source second 6 is frame 360. The playhead still reads 5 s, so only the picture proves that
    // the cut took effect.
    ASSERT_TRUE(waitUntil([&] { return preview.shownCode() == 360; }));

    // Two timing edits in quick succession: only the second build installs.
    preview.document.edit([](Project &p) { p.edits.cuts = { TimeRange(1, 3) }; });
    // Follows without turning the event loop, while the first edit's build cannot have been
    // installed yet.
    preview.document.edit([](Project &p) { p.edits.cuts = { TimeRange(0, 4) }; });
    ASSERT_TRUE(waitUntil([&] { return installCount == 2; }));
    // Time for the superseded build to finish; installing it would raise the count to 3. The 6 s
    // duration belongs to the second edit, as the first would leave 8 s.
    spin(500);
    EXPECT_EQ(installCount, 2);
    EXPECT_DOUBLE_EQ(preview.player.duration(), 6.0);
}

TEST(PlayerController, CuttingEverythingReportsTheBuilderErrorUntilUndone)
{
    Preview preview;
    ASSERT_TRUE(preview.open());
    // A full copy to restore later, since this test puts the old project back with setProject
    // rather than through an undo stack.
    const Project before = preview.document.project();
    preview.document.edit([](Project &p) { p.edits.cuts = { TimeRange(0, 10) }; });
    ASSERT_TRUE(waitUntil([&] { return !preview.player.error().isEmpty(); }));
    EXPECT_EQ(preview.player.error(), QStringLiteral("Everything has been cut \u2014 nothing left to play."));
    // The old item has to go as well: playing on would show material that the project no longer
    // contains.
    EXPECT_FALSE(preview.player.player()->hasCurrentItem());
    EXPECT_DOUBLE_EQ(preview.player.duration(), 0.0);
    preview.player.togglePlay();
    EXPECT_FALSE(preview.player.isPlaying()) << "nothing to play";

    preview.document.setProject(before);
    // Waiting on the error alone is enough only if the item is in place by the time the error
    // clears, which the next lines check.
    ASSERT_TRUE(waitUntil([&] { return preview.player.error().isEmpty(); }));
    EXPECT_TRUE(preview.player.player()->hasCurrentItem());
    EXPECT_DOUBLE_EQ(preview.player.duration(), 10.0);
}

TEST(PlayerController, DetachingDuringABuildInstallsNothing)
{
    Preview preview;
    // Skips open(), because that would wait for the build this test means to interrupt.
    ASSERT_TRUE(preview.document.isValid());
    int installCount = 0;
        QObject::connect(&preview.player, &PlayerController::itemInstalled, [&] { ++installCount; });
    preview.player.attach(&preview.document);
    // Comes straight after attach() with no event loop turn between, so the build's result cannot
    // have been delivered yet.
    preview.player.detach();
    // Long enough for an abandoned build to finish and try to install.
    spin(1500);
    EXPECT_EQ(installCount, 0);
    EXPECT_FALSE(preview.player.ready());
    EXPECT_FALSE(preview.player.player()->hasCurrentItem());
    EXPECT_FALSE(preview.player.isPlaying());
    EXPECT_EQ(preview.frames(), 0);
    // Scenes of the detached document are no longer followed.
    preview.document.edit([](Project &p) { p.edits.cuts = { TimeRange(1, 2) }; });
    spin(800);
    EXPECT_EQ(installCount, 0);
}

TEST(PlayerController, PlaysOnTheSteadyClockWithoutAnOutputDevice)
{
    Preview preview;
    ASSERT_TRUE(preview.open());
    preview.player.togglePlay();
    ASSERT_TRUE(preview.player.isPlaying());
    ASSERT_TRUE(waitUntil([&] { return preview.player.currentTime() > 0.3; }));
    EXPECT_FALSE(preview.player.player()->followsAudioClock());
    // The position advances as the wall clock does: each reading of it is bracketed by readings of the
    // wall clock, so a busy machine cannot move the check.
    QElapsedTimer wall;
    wall.start();
    // The position is read before fromRead, and the later one between toBefore and toRead. If
    // fromRead is 0.001, toBefore 1.010 and toRead 1.012, the true gap lies between 1.009 and
    // 1.012 s, however long the machine paused between readings.
    const double from = preview.player.player()->currentTime().seconds();
    const double fromRead = double(wall.nsecsElapsed()) / 1e9;
    spin(1000);
    const double toBefore = double(wall.nsecsElapsed()) / 1e9;
    const double to = preview.player.player()->currentTime().seconds();
    const double toRead = double(wall.nsecsElapsed()) / 1e9;
    // The 2 ms allow for small differences between the two clocks.
    EXPECT_GE(to - from, toBefore - fromRead - 0.002);
    EXPECT_LE(to - from, toRead + 0.002);
    // The picture came along: a frame of that second shows, none ahead of the clock.
    ASSERT_TRUE(waitUntil([&] { return preview.shownCode() / 60.0 > from; }));
    // One frame of slack, 1/60 s, for a picture that is shown slightly before its time.
    EXPECT_LE(preview.shownCode() / 60.0, preview.player.player()->currentTime().seconds() + 1.0 / 60);

    preview.player.togglePlay();
    EXPECT_FALSE(preview.player.isPlaying());
    const double pausedAt = preview.player.currentTime();
    spin(300);
    EXPECT_DOUBLE_EQ(preview.player.currentTime(), pausedAt);
}

TEST(PlayerController, PlaybackStopsAtTheEndAndPlayNearTheEndRestarts)
{
    Preview preview;
    ASSERT_TRUE(preview.open());
    preview.player.seek(9.5);
    preview.player.togglePlay();
    ASSERT_TRUE(waitUntil([&] { return !preview.player.isPlaying(); }, 3000));
    // Exactly the duration: the position must not run past it, even if the stop is noticed late.
    // Frame 599 stays on screen.
    EXPECT_DOUBLE_EQ(preview.player.currentTime(), 10.0);
    EXPECT_EQ(preview.shownCode(), 599);

    preview.player.seek(10.0 - 0.04);
    preview.player.togglePlay();
    // Not compared with exactly 0, as the clock is already running.
    EXPECT_LT(preview.player.currentTime(), 0.05) << "within 0.05 s of the end: from the start";
    // togglePlay() flips the state, so playback has to be paused here for the next toggle to start
    // it again.
    preview.player.togglePlay();
    preview.player.seek(10.0 - 0.06);
    preview.player.togglePlay();
    // At 0.06 s before the end the restart rule no longer applies, so play begins where the seek
    // left the playhead.
    EXPECT_DOUBLE_EQ(preview.player.currentTime(), 10.0 - 0.06);
    preview.player.togglePlay();

    // Frame steps clamp at the start.
    preview.player.seek(0);
    preview.player.step(-1);
    EXPECT_DOUBLE_EQ(preview.player.currentTime(), 0.0);
    // 60 steps at 60 fps make exactly one second.
    preview.player.step(60);
    EXPECT_DOUBLE_EQ(preview.player.currentTime(), 1.0);
}

// Runs the same flow with a real ProjectDocument, so that mutate() and undo() are what drive the
// redraws and installs.
TEST(PlayerController, FollowsTheProjectDocumentsEditsAndUndo)
{
    SceneDocument fixture; // writes the plain-look bundle
    ASSERT_TRUE(fixture.isValid());
    ProjectDocument document(fixture.bundle());
    PlayerController player;
    // Set by hand because this player is not made through Preview.
    player.player()->setAudioDevice(QAudioDevice());
    int installs = 0;
    QObject::connect(&player, &PlayerController::itemInstalled, [&] { ++installs; });
    player.attach(&document);
    ASSERT_TRUE(waitUntil([&] { return installs == 1 && player.player()->frameSink()->presentedCount() > 0; }));
    player.seek(2.5);
    PlayerFrameSink *sink = player.player()->frameSink();
    ASSERT_TRUE(waitUntil([&] { return test::readFrameCode(sink->frame()) == 150; }));

    // Counted only after frame 150 is on screen, so the seek's own redraw is not taken for the
    // zoom's.
    const int frames = sink->presentedCount();
    document.mutate(QStringLiteral("zoom.test"),
        [](Project &p) { p.edits.zooms = { ZoomSegment(0, 5, 2.0, Point{ 0.5, 0.5 }, false, false) }; });
    ASSERT_TRUE(waitUntil([&] { return sink->presentedCount() == frames + 1; }));
    spin(200);
    EXPECT_EQ(installs, 1);
    EXPECT_NE(test::readFrameCode(sink->frame()), 150) << "zoomed in, the code row is cut";

    // This build fails, so it reports an error and installs nothing. That is why the count goes
    // from 1 straight to 2 when the undo brings a playable project back.
    document.mutate(std::nullopt, [](Project &p) { p.edits.cuts = { TimeRange(0, 10) }; });
    ASSERT_TRUE(waitUntil([&] { return !player.error().isEmpty(); }));
    document.undo();
    ASSERT_TRUE(waitUntil([&] { return installs == 2; }));
    EXPECT_TRUE(player.error().isEmpty());
    EXPECT_DOUBLE_EQ(player.duration(), 10.0);
    player.detach();
    EXPECT_FALSE(player.ready());
}
