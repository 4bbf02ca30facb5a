// The export card's still of a 4K HEVC recording (3840×2160, 60 fps, no B-frames, key frames every
// 2 s; the still is the key frame at or before 1 s, decoded alone):
// - stillShown: from showing the view to its still being set, on the GUI thread's event loop, with
//   the longest gap between two ticks of a 1-ms GUI timer meanwhile (stall_ms). Goals: still under
//   300 ms, stall under 16 ms.
// - decodeStill: the worker's part alone (open, seek, decode, box prescale to 720×450).
#include "app/ui/export_thumb.h"

#include "support/media_fixture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace corvelle {
namespace {

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

const std::optional<test::MediaFixture> &recording4K()
{
    static const std::optional<test::MediaFixture> fixture = [] {
        test::MediaFixtureOptions options;
        options.width = 3840;
        options.height = 2160;
        options.seconds = 3;
        options.videoCodec = QStringLiteral("libx265");
        options.audio = false;
        return test::writeMediaBundle(QDir(folder().path()).filePath(QStringLiteral("Thumb4K.corvelle")), options);
    }();
    return fixture;
}

void stillShown(benchmark::State &state)
{
    const auto &fixture = recording4K();
    if (!fixture) {
        state.SkipWithError("could not generate the 4K recording");
        return;
    }
    const ExportThumb::Document document { ProjectBundle(fixture->folder), fixture->project };
    double worstStallMs = 0;
    double worstStillMs = 0;
    for (auto _ : state) {
        ExportThumb thumb;
        thumb.resize(320, 200);
        thumb.setDocument(document);
        QElapsedTimer sinceTick;
        double stallMs = 0;
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            stallMs = std::max(stallMs, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.restart();
        });
        QElapsedTimer clock;
        clock.start();
        sinceTick.start();
        ticker.start();
        thumb.show();
        while (thumb.still().isNull() && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        // The first paint with the new still belongs to the stall as well.
        thumb.repaint();
        QCoreApplication::processEvents();
        const double stillMs = clock.nsecsElapsed() / 1e6;
        stallMs = std::max(stallMs, sinceTick.nsecsElapsed() / 1e6);
        ticker.stop();
        if (thumb.still().isNull()) {
            state.SkipWithError("no still");
            return;
        }
        state.SetIterationTime(stillMs / 1000);
        worstStallMs = std::max(worstStallMs, stallMs);
        worstStillMs = std::max(worstStillMs, stillMs);
    }
    state.counters["stall_ms"] = worstStallMs;
    state.counters["worst_still_ms"] = worstStillMs;
}
BENCHMARK(stillShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

void decodeStill(benchmark::State &state)
{
    const auto &fixture = recording4K();
    if (!fixture) {
        state.SkipWithError("could not generate the 4K recording");
        return;
    }
    const QString path = QDir(fixture->folder).filePath(fixture->project.clips.first().screenFile);
    for (auto _ : state)
        benchmark::DoNotOptimize(ExportThumb::decodeStill(path));
}
BENCHMARK(decodeStill)->Unit(benchmark::kMillisecond)->Iterations(8);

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
