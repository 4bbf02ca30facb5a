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
    for (const Case &c : {
             Case { "smoothing", [](Project &p, QList<InputEvent> &) { p.cursor.smoothing = 0.2; } },
             Case { "an equal but new event list", [](Project &, QList<InputEvent> &e) { e.detach(); } },
             Case { "duration", [](Project &p, QList<InputEvent> &) { p.clips.first().duration = 61; } },
         }) {
        Project changed = project;
        QList<InputEvent> changedEvents = events;
        c.change(changed, changedEvents);
        const RenderScene next(changed, changedEvents, false, std::nullopt, std::nullopt, &sped);
        EXPECT_NE(next.cursorPath, sped.cursorPath) << c.what;
        if (QLatin1String(c.what) != QLatin1String("smoothing"))
            EXPECT_NE(next.followPath, sped.followPath) << c.what;
    }

    // A hidden cursor without following zooms has no drawn path; showing it again builds one.
    project.cursor.kind = CursorKind::hidden;
    project.edits.zooms.first().followCursor = false;
    const RenderScene hidden(project, events, false, std::nullopt, std::nullopt, &sped);
    EXPECT_FALSE(hidden.cursorPath);
    project.cursor.kind = CursorStyle().kind;
    const RenderScene shown(project, events, false, std::nullopt, std::nullopt, &hidden);
    ASSERT_TRUE(shown.cursorPath);
    EXPECT_EQ(shown.followPath, sped.followPath);
}

} // namespace
} // namespace corvelle
