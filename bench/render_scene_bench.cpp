// Building the render scene of a one-hour project (pointer sampled at 30 Hz, 300 zooms, 500 callouts,
// 1,000 cuts) after a zoom moved, as every paused edit does: with the previous scene lending its cursor
// paths, and building them anew.
#include "bench/hour_project.h"
#include "core/render/render_scene.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cmath>

using namespace corvelle;

namespace {

using bench::hourLongProject;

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
    std::shared_ptr<const RenderScene> scene = RenderScene::make(project, events, false, std::nullopt, std::nullopt);
    double shift = 0;
    for (auto _ : state) {
        shift = shift > 0 ? 0 : 0.5;
        project.edits.zooms[10].start = 120 + shift;
        project.edits.zooms[10].end = 124 + shift;
        scene = RenderScene::make(project, events, false, std::nullopt, std::nullopt, reuse ? scene.get() : nullptr);
    }
}

} // namespace

BENCHMARK_CAPTURE(sceneAfterZoomMove, reusedPaths, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sceneAfterZoomMove, freshPaths, false)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
