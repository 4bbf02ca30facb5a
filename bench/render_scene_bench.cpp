// Building the render scene of a one-hour project (pointer sampled at 30 Hz, 300 zooms, 500 callouts,
// 1,000 cuts) after a zoom moved, as every paused edit does: with the previous scene lending its cursor
// paths, and building them anew.
#include "core/render/render_scene.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cmath>

using namespace corvelle;

namespace {

// Each kind is spaced to span the 3,600 s without overlapping itself: zooms every 12 s end at
// 3,592, callouts every 7 s end at 3,496, and cuts every 3.6 s end at 3,596.8.
Project hourLongProject()
{
    Project project(QStringLiteral("One hour"),
        Clip(3600, Size { 1920, 1080 }, Rect { 0, 0, 1920, 1080 }, SourceKind::display, QStringLiteral("Display")));
    for (int i = 0; i < 300; ++i)
        project.edits.zooms.append(ZoomSegment(i * 12.0, i * 12.0 + 4, 2, Point { 0.3, 0.6 }, true, i % 2 == 0));
    for (int i = 0; i < 500; ++i) {
        Callout callout;
        callout.id = QUuid::createUuid();
        callout.start = i * 7.0;
        callout.end = i * 7.0 + 3;
        callout.text = QStringLiteral("Step %1: click the button on the right").arg(i);
        project.edits.callouts.append(callout);
    }
    for (int i = 0; i < 1000; ++i)
        project.edits.cuts.append(TimeRange(i * 3.6, i * 3.6 + 0.4));
    return project;
}

// 3,600 × 30 gives 108,000 moves already in time order; x swings between 0.2 and 0.8, so the
// pointer keeps moving throughout.
QList<InputEvent> hourOfPointer()
{
    QList<InputEvent> events;
    for (int i = 0; i < 3600 * 30; ++i)
        events.append(InputEvent { .t = i / 30.0, .type = InputEventType::move, .x = 0.5 + 0.3 * std::sin(i * 0.01), .y = 0.5 });
    return events;
}

void sceneAfterZoomMove(benchmark::State &state, bool reuse)
{
    Project project = hourLongProject();
    const QList<InputEvent> events = hourOfPointer();
    // Built before timing starts, so the first reusing iteration already has a scene to borrow
    // from.
    std::shared_ptr<const RenderScene> scene = RenderScene::make(project, events, false, std::nullopt, std::nullopt);
    double shift = 0;
    for (auto _ : state) {
        // Flips between 0.5 and 0, so each build sees a changed zoom, which stays clear of its
        // neighbours at 108–112 and 132–136.
        shift = shift > 0 ? 0 : 0.5;
        project.edits.zooms[10].start = 120 + shift;
        project.edits.zooms[10].end = 124 + shift;
        // The old scene stays owned until make returns and the assignment replaces it, so the
        // borrowed pointer is valid throughout the call.
        scene = RenderScene::make(project, events, false, std::nullopt, std::nullopt, reuse ? scene.get() : nullptr);
    }
}

} // namespace

BENCHMARK_CAPTURE(sceneAfterZoomMove, reusedPaths, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sceneAfterZoomMove, freshPaths, false)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Must come before QGuiApplication, which picks its platform plugin on construction; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
