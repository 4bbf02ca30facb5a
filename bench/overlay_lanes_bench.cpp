// Overlapping overlay lanes: a 10 s 640 x 360 recording with N lanes that all play the same clip over the
// whole recording, of which only the topmost is drawn. One snapshot (the -snap road, 1080p) and a 720p
// export with N = 0 and N = 1000. Goals: the snapshot under 2 s and 500 MB with 1000 lanes, the export's
// peak memory within 1.2 times that without lanes. Run one case alone under /usr/bin/time -v for its
// peak memory, e.g. --benchmark_filter='BM_OverlayLanesSnap/1000'.
#include "core/media/composition_reader.h"
#include "core/model/overlay_lanes.h"
#include "core/model/project.h"
#include "core/render/composition_builder.h"
#include "core/render/exporter.h"
#include "core/render/render_scene.h"
#include "support/storage_fixtures.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

using namespace corvelle;

namespace {

struct LanesBundle {
    QTemporaryDir dir;
    std::shared_ptr<const RenderScene> scene;
    Project project;

    explicit LanesBundle(int lanes)
    {
        test::makeTestVideo(dir.filePath(QStringLiteral("screen.mov")), 10, 640, 360);
        Clip clip(10, Size{640, 360}, Rect{0, 0, 640, 360}, SourceKind::display, QStringLiteral("Display"));
        project = Project(QStringLiteral("Lanes"), clip);
        for (int i = 0; i < lanes; ++i) {
            Clip overlay = clip;
            overlay.id = QUuid::createUuid();
            addOverlay(project, overlay, std::nullopt, 0);
        }
        scene = RenderScene::make(project, {}, false, dir.path(), std::nullopt);
    }
};

void BM_OverlayLanesSnap(benchmark::State &state)
{
    const LanesBundle bundle(int(state.range(0)));
    for (auto _ : state) {
        const QSizeF size(1920, 1080);
        const BuiltComposition built = CompositionBuilder::build(bundle.dir.path(), bundle.scene, size, 60);
        ImageGenerator generator(built.composition, built.makeVideoComposition(size, 60, true));
        benchmark::DoNotOptimize(generator.copyImage(MediaTime(3000, 600)));
    }
}
BENCHMARK(BM_OverlayLanesSnap)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_OverlayLanesExport(benchmark::State &state)
{
    const LanesBundle bundle(int(state.range(0)));
    ExportSettings settings;
    settings.resolution = ExportResolution::p720;
    settings.fps = 30;
    const ExportJobSpec spec(settings, bundle.project.look.canvasAspect, bundle.dir.filePath(QStringLiteral("o.mp4")));
    for (auto _ : state) {
        const BuiltComposition built =
            CompositionBuilder::build(bundle.dir.path(), bundle.scene, spec.renderSize(), int(spec.fps()));
        Exporter().exportComposition(built, spec, {});
    }
}
BENCHMARK(BM_OverlayLanesExport)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
