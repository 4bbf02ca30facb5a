// The record setup screen. Goals: the camera card draws a 1080p frame into its 300-pt circle in at
// most 4 ms on one core; a thumbnail refresh of 20 windows and 1 display publishes within 1 s while
// the GUI thread never stalls for more than 16 ms.
// - bubble1080p: one camera frame (1920 x 1080, the synthetic pattern) cut into the circle at zoom
//   1.4, box-prescaled, into a 300 x 300 image.
// - thumbnailRefresh (needs an X server: run under xvfb-run): 20 mapped windows, one refresh of the
//   store from the request to its publication; counters: longest gap of a 1-ms GUI timer meanwhile.
#include "app/platform/synthetic_camera.h"
#include "app/recording/source_thumbnails.h"
#include "app/setup/camera_card.h"

#include "support/test_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace corvelle {
namespace {

void bubble1080p(benchmark::State &state)
{
    const QImage frame = SyntheticCamera::pattern(QSize(1920, 1080), 7).convertToFormat(QImage::Format_RGB32);
    QImage target(300, 300, QImage::Format_ARGB32_Premultiplied);
    const CameraFraming framing { 1.4, { 0.45, 0.5 } };
    for (auto _ : state) {
        target.fill(Qt::transparent);
        QPainter painter(&target);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        FramingPreview::paintFrame(painter, QRectF(0, 0, 300, 300), frame, 16.0 / 9.0, framing);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(bubble1080p)->Unit(benchmark::kMillisecond);

void thumbnailRefresh(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs an X server (xvfb-run)");
        return;
    }
    std::vector<std::unique_ptr<test::TestWindow>> windows;
    QList<std::uint32_t> ids;
    for (int i = 0; i < 20; ++i) {
        auto window = std::make_unique<test::TestWindow>(400 + 20 * i, 300 + 10 * i);
        const std::uint32_t pixel = 0x102030u * std::uint32_t(i + 1);
        xcb_change_window_attributes(window->connection(), window->id(), XCB_CW_BACK_PIXEL, &pixel);
        window->map();
        ids.append(window->id());
        windows.push_back(std::move(window));
    }
    QThread::msleep(300);
    SourceThumbnails thumbs;
    double longestGap = 0;
    for (auto _ : state) {
        QElapsedTimer gap;
        gap.start();
        double worst = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            worst = std::max(worst, double(gap.nsecsElapsed()) / 1e6);
            gap.restart();
        });
        QEventLoop loop;
        QObject::connect(&thumbs, &SourceThumbnails::refreshed, &loop, &QEventLoop::quit);
        tick.start();
        thumbs.refresh(ids);
        loop.exec();
        tick.stop();
        longestGap = std::max(longestGap, worst);
    }
    state.counters["windows"] = double(thumbs.windows().size());
    state.counters["displays"] = double(thumbs.displays().size());
    state.counters["guiGapMs"] = longestGap;
}
BENCHMARK(thumbnailRefresh)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

} // namespace
} // namespace corvelle

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
