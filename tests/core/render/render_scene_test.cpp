/*
 * Checks that a render scene built with a previous scene takes over the costly parts whose inputs
 * stayed the same, and rebuilds the others. Cursor paths are compared by identity and lists by
 * shared storage, since equal contents alone would not show whether work was saved. A second test
 * also compares the edited scene with one built without a predecessor, so reuse cannot leave old
 * results behind. Both tests pass the same event list on, because the scene recognises unchanged
 * events by their storage.
 */
#include "core/render/render_scene.h"

#include "support/input_event_fixtures.h"

#include <gtest/gtest.h>

namespace corvelle {
namespace {

Project sessionProject(double seconds)
{
    return Project(QStringLiteral("Scene"),
                   Clip(seconds, Size { 1920, 1080 }, Rect { 0, 0, 1920, 1080 }, SourceKind::display, QStringLiteral("Display")));
}

TEST(RenderScene, CursorPathsComeFromThePreviousSceneWhileTheirInputsStay)
{
    // Kept and passed on unchanged: copies of a QList share storage until one is detached, and
    // that sharing is what lets the next scene reuse the paths.
    const QList<InputEvent> events = fixtures::syntheticSession(60, 7, 30);
    Project project = sessionProject(60);
    const RenderScene first(project, events, false, std::nullopt, std::nullopt);
    ASSERT_TRUE(first.cursorPath);

    // A zoom: nothing the paths are made of changed.
    ZoomSegment zoom;
    zoom.id = QUuid::createUuid();
    zoom.start = 10;
    zoom.end = 14;
    zoom.scale = 2;
    project.edits.zooms.append(zoom);
    const RenderScene zoomed(project, events, false, std::nullopt, std::nullopt, &first);
    // Compares the pointers, not the points: a rebuilt path with the same points would fail.
    EXPECT_EQ(zoomed.cursorPath, first.cursorPath);
    EXPECT_EQ(zoomed.followPath, first.followPath);

    // A speed change moves the smoothing ranges: the drawn cursor is smoothed anew; the follow path
    // uses neither speeds nor the smoothing and stays.
    SpeedSegment speed;
    speed.id = QUuid::createUuid();
    speed.start = 20;
    speed.end = 30;
    speed.speed = 2;
    project.edits.speeds.append(speed);
    const RenderScene sped(project, events, false, std::nullopt, std::nullopt, &zoomed);
    EXPECT_NE(sped.cursorPath, zoomed.cursorPath);
    EXPECT_EQ(sped.followPath, zoomed.followPath);

    struct Case {
        const char *what;
        std::function<void(Project &, QList<InputEvent> &)> change;
    };
    // The cases start from the project with the zoom and the speed change, and the scene before
    // them is the one built from exactly that, so a new path can only come from the one change
    // made.
    for (const Case &c : {
             Case { "smoothing", [](Project &p, QList<InputEvent> &) { p.cursor.smoothing = 0.2; } },
             Case { "an equal but new event list", [](Project &, QList<InputEvent> &e) { e.detach(); } },
             Case { "duration", [](Project &p, QList<InputEvent> &) { p.clips.first().duration = 61; } },
         }) {
        Project changed = project;
        QList<InputEvent> changedEvents = events;
        // Detaching works here because the copy still shares its storage with the original list;
        // the events stay equal but move to new memory.
        c.change(changed, changedEvents);
        const RenderScene next(changed, changedEvents, false, std::nullopt, std::nullopt, &sped);
        EXPECT_NE(next.cursorPath, sped.cursorPath) << c.what;
        // Smoothing shapes only the drawn cursor, so the follow path is not expected to change in
        // that case.
        if (QLatin1String(c.what) != QLatin1String("smoothing")) {
            EXPECT_NE(next.followPath, sped.followPath) << c.what;
        }
    }

    // A hidden cursor without following zooms has no drawn path; showing it again builds one.
    project.cursor.kind = CursorKind::hidden;
    project.edits.zooms.first().followCursor = false;
    const RenderScene hidden(project, events, false, std::nullopt, std::nullopt, &sped);
    EXPECT_FALSE(hidden.cursorPath);
    project.cursor.kind = CursorStyle().kind;
    const RenderScene shown(project, events, false, std::nullopt, std::nullopt, &hidden);
    ASSERT_TRUE(shown.cursorPath);
    // The last scene knows only the hidden one as its predecessor, so the follow path must have
    // been carried through a scene that had no drawn path.
    EXPECT_EQ(shown.followPath, sped.followPath);
}

// Pointer motion with two bursts of typing and a shortcut, and a recording that speaks over part of one.
QList<InputEvent> typedSession()
{
    QList<InputEvent> events = fixtures::syntheticSession(60, 11, 30);
    // Removes the typing that the generated session brings along; otherwise the number of bursts
    // would depend on the fixture.
    events.removeIf([](const InputEvent &e) { return e.type == InputEventType::key; });
    for (double t = 5; t < 9; t += 0.2)
        events.append(fixtures::key(t, 0, QStringLiteral("a")));
    for (double t = 30; t < 36; t += 0.25)
        events.append(fixtures::key(t, 1, QStringLiteral("s")));
    events.append(fixtures::key(40, 8, QStringLiteral("c"), { QStringLiteral("cmd") }));
    // The keys were appended behind the pointer events, so the list has to be put back in time
    // order. The stable sort keeps events with equal times in the order they were added.
    std::stable_sort(events.begin(), events.end(), [](const InputEvent &a, const InputEvent &b) { return a.t < b.t; });
    return events;
}

TEST(RenderScene, AnEditedSceneEqualsOneBuiltAfreshAndRescansEventsOnlyWhenItsInputsChange)
{
    const QList<InputEvent> events = typedSession();
    Project project = sessionProject(60);
    // The speech lies inside the second burst, which runs from 30 to just before 36, and splits it
    // into a part before 32 and a part after 33. With the first burst that makes three ranges.
    project.clips.first().voiceRanges = QList<TimeRange> { TimeRange(32, 33) };
    project.edits.keystrokes.enabled = true;
    Callout callout;
    callout.id = QUuid::createUuid();
    callout.start = 2;
    callout.end = 6;
    callout.text = QStringLiteral("Step");
    project.edits.callouts.append(callout);
    const RenderScene base(project, events, false, std::nullopt, std::nullopt);
    ASSERT_EQ(base.autoSpeeds.size(), 3); // the second burst is split around the speech
    // Both lists have to hold something: empty lists without storage count as shared with each
    // other, and the sharing checks below would prove nothing.
    ASSERT_FALSE(base.overlays.chips.isEmpty());

    struct Case {
        const char *what;
        std::function<void(Project &)> change;
        // Whether the edited scene should still share its typing ranges, and below its key chips,
        // with the base scene. False demands new storage, even where the contents might come out
        // equal.
        bool keepsTyping;
        bool keepsChips;
    };
    // Changes to the picture or the cuts keep both scans; typing settings and speech redo only the
    // typing, and the keystroke mode only the chips. A gap of 0.22 s, for example, still joins the
    // first burst's keys at 0.2 s, but not the second's at 0.25 s.
    const Case cases[] = {
        { "a zoom", [](Project &p) { p.edits.zooms.append(ZoomSegment(10, 14, 2, Point { 0.3, 0.6 }, true, true)); },
            true, true },
        { "a callout's text", [](Project &p) { p.edits.callouts.first().text = QStringLiteral("Step 1"); }, true, true },
        { "a cut", [](Project &p) { p.edits.cuts.append(TimeRange(20, 22)); }, true, true },
        { "padding", [](Project &p) { p.look.padding = 0.2; }, true, true },
        { "typing speed", [](Project &p) { p.edits.typingSpeedUp.speed = 4; }, false, true },
        { "typing gap", [](Project &p) { p.edits.typingSpeedUp.maxGap = 0.22; }, false, true },
        { "speech kept off", [](Project &p) { p.edits.typingSpeedUp.setKeepSpeech(false); }, false, true },
        { "typing off", [](Project &p) { p.edits.typingSpeedUp.enabled = false; }, false, true },
        { "the speech", [](Project &p) { p.clips.first().voiceRanges = QList<TimeRange> { TimeRange(6, 7) }; }, false,
            true },
        { "keystroke mode", [](Project &p) { p.edits.keystrokes.mode = KeystrokeMode::allKeys; }, true, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Project changed = project;
        c.change(changed);
        const RenderScene edited(changed, events, false, std::nullopt, std::nullopt, &base);
        // Has no predecessor, so it shows what the edited scene must equal whatever it reused.
        const RenderScene fresh(changed, events, false, std::nullopt, std::nullopt);
        EXPECT_EQ(edited.autoSpeeds, fresh.autoSpeeds);
        EXPECT_EQ(edited.timeline, fresh.timeline);
        EXPECT_EQ(edited.muteRanges, fresh.muteRanges);
        EXPECT_EQ(edited.overlays, fresh.overlays);
        EXPECT_EQ(edited.overlayPlacements, fresh.overlayPlacements);
        EXPECT_EQ(edited.recordings, fresh.recordings);
        // The times fall in the callout, the first burst, the added zoom, the second burst after
        // the speech, and a stretch without any of these.
        for (double t : { 3.0, 7.0, 12.0, 33.5, 50.0 })
            EXPECT_EQ(edited.zoomPath.state(t), fresh.zoomPath.state(t)) << t;
        EXPECT_EQ(edited.autoSpeeds.isSharedWith(base.autoSpeeds), c.keepsTyping);
        EXPECT_EQ(edited.overlays.chips.isSharedWith(base.overlays.chips), c.keepsChips);
    }

    // An equal but new event list is scanned again.
    QList<InputEvent> copy = events;
    // Without this the copy would still share its storage with the first list and count as
    // unchanged.
    copy.detach();
    const RenderScene reread(project, copy, false, std::nullopt, std::nullopt, &base);
    // The ranges come out equal, yet in storage of their own, which shows that the events were
    // read again.
    EXPECT_EQ(reread.autoSpeeds, base.autoSpeeds);
    EXPECT_FALSE(reread.autoSpeeds.isSharedWith(base.autoSpeeds));
    EXPECT_FALSE(reread.overlays.chips.isSharedWith(base.overlays.chips));
}

} // namespace
} // namespace corvelle
