// The recording panels' costs. Goals: a 1080p camera frame into the bubble in 2 ms or less on one
// core; the dot's pulse and the ring's turn repaint only their own rectangles.
// - bubbleFrame1080p: one camera frame cropped (centre square) and prescaled into the 190 px circle.
// - bubbleFrame1080pAt2x: the same into a 380 px picture (a HiDPI screen).
// - menuBarPicture: the tray timer's picture, drawn 20 times a second while recording.
// - pulseRepaint: the control bar's dot at one pulse step, drawn alone into its 18 px square.
#include "app/recording/hud_views.h"

#include <QApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace corvelle {
namespace {

QImage cameraFrame()
{
    QImage frame(1920, 1080, QImage::Format_RGB32);
    for (int y = 0; y < frame.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(frame.scanLine(y));
        for (int x = 0; x < frame.width(); ++x)
            line[x] = qRgb(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF);
    }
    return frame;
}

void bubbleFrame(benchmark::State &state, int side)
{
    const QImage frame = cameraFrame();
    const Rect crop { 420.0 / 1920, 0, 1080.0 / 1920, 1 };
    for (auto _ : state) {
        QImage picture = Hud::BubbleView::prescale(frame, crop, side);
        benchmark::DoNotOptimize(picture.constBits());
    }
}

void bubbleFrame1080p(benchmark::State &state) { bubbleFrame(state, 190); }
void bubbleFrame1080pAt2x(benchmark::State &state) { bubbleFrame(state, 380); }

void menuBarPicture(benchmark::State &state)
{
    double p = 0;
    for (auto _ : state) {
        QImage image = Hud::menuBarImage(QStringLiteral("02:14"), p);
        p = p > 1 ? 0 : p + 0.05;
        benchmark::DoNotOptimize(image.constBits());
    }
}

void pulseRepaint(benchmark::State &state)
{
    Hud::RecDot dot;
    dot.setLook(QColor(0xFF, 0x4D, 0x4F), true);
    dot.show();
    QImage target(18, 18, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        target.fill(Qt::transparent);
        dot.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}

BENCHMARK(bubbleFrame1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(bubbleFrame1080pAt2x)->Unit(benchmark::kMillisecond);
BENCHMARK(menuBarPicture)->Unit(benchmark::kMicrosecond);
BENCHMARK(pulseRepaint)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace corvelle

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
