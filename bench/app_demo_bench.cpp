// "-demo" from the call to the thumbnail on disk: the whole walkthrough (3440×1440 HEVC screen and
// 1280×720 camera at 30 fps, 24 s each, events, project with automatic zooms, thumbnail). Goal: at most
// 15 s, inside the editor harness's 20 s poll. Also the page drawing of one frame alone.
#include "app/devtools/demo_generator.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace corvelle {
namespace {

void demoToThumbnail(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString library = QDir(dir.path()).filePath(QStringLiteral("Wendlow"));
    const auto discard = [](const QString &path) { QDir(path).removeRecursively(); };
    for (auto _ : state) {
        const ProjectBundle bundle = DemoGenerator::generate(library, {}, {}, discard);
        if (!QFileInfo::exists(bundle.url + QStringLiteral("/thumbnail.jpg")))
            state.SkipWithError("no thumbnail");
    }
}
BENCHMARK(demoToThumbnail)->Unit(benchmark::kMillisecond)->Iterations(2);

void drawPage(benchmark::State &state)
{
    QImage image(Demo::screenWidth, Demo::screenHeight, QImage::Format_ARGB32_Premultiplied);
    const Demo::FormState form = Demo::formAt(13);
    for (auto _ : state)
        Demo::drawPage(image, form);
}
BENCHMARK(drawPage)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace corvelle

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
