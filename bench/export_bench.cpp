// Encoding throughput of the video writer at 1080p60: one encoder instance against parallel closed-GOP
// segments, on synthetic screen-like frames (static text blocks with a moving window).
#include "core/media/video_writer.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <atomic>
#include <thread>
#include <vector>

using namespace corvelle;

namespace {

const std::vector<QImage> &frames()
{
    static const std::vector<QImage> images = [] {
        std::vector<QImage> list;
        for (int k = 0; k < 30; ++k) {
            QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(236, 238, 242));
            QPainter p(&image);
            for (int row = 0; row < 40; ++row)
                p.fillRect(80, 40 + row * 25, 600 + (row * 37) % 500, 10, QColor(60, 60, 70));
            p.fillRect(700 + 12 * k, 300 + 5 * k, 640, 400, QColor(40, 90, 200));
            p.drawText(720 + 12 * k, 340 + 5 * k, QStringLiteral("frame %1").arg(k));
            list.push_back(image);
        }
        return list;
    }();
    return images;
}

void encode(benchmark::State &state)
{
    const int workers = int(state.range(0));
    const int total = 240;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (auto _ : state) {
        QTemporaryDir dir;
        VideoWriterSettings s;
        s.path = dir.filePath(QStringLiteral("bench.mp4"));
        s.fps = 60;
        s.keyFrameInterval = 120;
        s.videoBitrate = 25'200'000;
        s.encoderThreads = workers == 1 ? 0 : int(std::max(1u, cores / unsigned(workers)));
        VideoWriter writer(s);
        std::atomic<int> next{0};
        const int segments = (total + s.keyFrameInterval - 1) / s.keyFrameInterval;
        std::vector<std::thread> threads;
        for (int w = 0; w < workers; ++w) {
            threads.emplace_back([&] {
                for (int seg = next++; seg < segments; seg = next++) {
                    for (int k = seg * s.keyFrameInterval; k < std::min(total, (seg + 1) * s.keyFrameInterval); ++k) {
                        const QImage &f = frames()[size_t(k) % frames().size()];
                        writer.writeVideoFrame(k, f.constBits(), f.bytesPerLine());
                    }
                    writer.endSegment(seg);
                }
            });
        }
        for (auto &t : threads)
            t.join();
        writer.finish();
    }
    state.counters["fps"] = benchmark::Counter(double(total) * double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(encode)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
