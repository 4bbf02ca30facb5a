// A pulsing 96-pt brand mark, as the About window shows it. Goal: under 1 ms a frame.
// - pulsingFrame: one repaint of the whole mark (tile and light) at the next 60-fps step of the pulse,
//   drawn into an image of the mark's size.
// - lightOnlyAt2x: the light alone at a device pixel ratio of 2 (what a light's own repaint costs on
//   a HiDPI screen), its blurred layers cached.
// - firstFrame: the first frame at a new size, which rasters the tile and blurs the halo and highlight.
#include "app/platform/reduce_motion.h"
#include "app/ui/app_mark.h"
#include "app/ui/record_light.h"

#include <QApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace corvelle {
namespace {

void pulsingFrame(benchmark::State &state)
{
    ReduceMotion motion;
    AppMark mark(true, nullptr, &motion);
    mark.resize(96, 96);
    mark.show();
    QImage target(96, 96, QImage::Format_ARGB32_Premultiplied);
    int ms = 0;
    for (auto _ : state) {
        mark.light().setPulseTime(ms);
        ms = (ms + 16) % (2 * RecordLight::halfCycleMs);
        target.fill(Qt::transparent);
        mark.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(pulsingFrame)->Unit(benchmark::kMicrosecond);

void lightOnlyAt2x(benchmark::State &state)
{
    const double w = 96 * AppMark::lightFraction;
    QImage target(64, 64, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    double dim = 0;
    for (auto _ : state) {
        target.fill(Qt::transparent);
        QPainter painter(&target);
        RecordLight::paintLight(painter, QPointF(16, 16), w, true, dim, 2);
        dim = dim >= 1 ? 0 : dim + 0.01;
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(lightOnlyAt2x)->Unit(benchmark::kMicrosecond);

void firstFrame(benchmark::State &state)
{
    ReduceMotion motion;
    int side = 97;
    for (auto _ : state) {
        AppMark mark(true, nullptr, &motion);
        mark.resize(side, side);
        side = side >= 400 ? 97 : side + 1; // a size not drawn before
        QImage target(side, side, QImage::Format_ARGB32_Premultiplied);
        target.fill(Qt::transparent);
        mark.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(firstFrame)->Unit(benchmark::kMicrosecond)->Iterations(100);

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
