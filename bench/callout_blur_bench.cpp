// Blur boxes at 1080p: one frame with 1,000 of them at different places (every blur new), and a still
// picture under ten of them drawn again frame after frame, as a still part of a recording or a paused
// preview does (goal for 1,000 boxes: well under the 19.5 s one -snap took).
#include "core/render/callout_renderer.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>
#include <QUuid>

#include <random>

using namespace corvelle;

namespace {

QImage screen()
{
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.fillRect(image.rect(), QColor(230, 232, 236));
    p.setPen(Qt::black);
    for (int y = 0; y < 1080; y += 18)
        p.drawText(20, y, QStringLiteral("anna.smith@example.com  key 7f3a9c  Account settings"));
    return image;
}

QList<Callout> blurBoxes(int count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> place(0.0, 0.8);
    const QUuid style = ShapeStyleDef::defaults().at(4).id; // "Blur box"
    QList<Callout> callouts;
    for (int i = 0; i < count; ++i)
        callouts.append(Callout(QUuid::createUuid(), CalloutKind::shape, 0, 60,
            Rect { place(random), place(random), 0.2, 0.06 }, QString(), std::nullopt, style));
    for (Callout &c : callouts)
        c.animation = QStringLiteral("none");
    return callouts;
}

void BM_BlurBoxesOneFrame(benchmark::State &state)
{
    const QImage picture = screen();
    const QList<Callout> callouts = blurBoxes(int(state.range(0)), 1);
    for (auto _ : state) {
        QImage canvas = picture.copy();
        CalloutRenderer::overlay(canvas, callouts, {}, ShapeStyleDef::defaults(), 1, std::nullopt);
        benchmark::DoNotOptimize(canvas.constBits());
    }
}
BENCHMARK(BM_BlurBoxesOneFrame)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// Frame after frame over the same picture; range(1) 1 changes one pixel under every box each frame,
// so nothing repeats.
void BM_BlurBoxesStill(benchmark::State &state)
{
    const QImage picture = screen();
    const QList<Callout> callouts = blurBoxes(int(state.range(0)), 2);
    int frame = 0;
    for (auto _ : state) {
        QImage canvas = picture.copy();
        if (state.range(1)) {
            for (const Callout &c : callouts)
                canvas.setPixel(int(c.rect.x * 1920) + 5, int(c.rect.y * 1080) + 5, qRgb(frame % 256, 0, 0));
        }
        CalloutRenderer::overlay(canvas, callouts, {}, ShapeStyleDef::defaults(), 1, std::nullopt);
        benchmark::DoNotOptimize(canvas.constBits());
        ++frame;
    }
}
BENCHMARK(BM_BlurBoxesStill)->Args({10, 0})->Args({10, 1})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
