// Storage figures: shortening a large crash report to the upload limit (a binary search that serialises the
// body about log2(n) times), a library scan that reads and decodes every project.json, and reading a
// recording's events.json of many events (goal: 1 M events in under 1 s; run alone under /usr/bin/time -v
// with --benchmark_filter=EventsJson for the peak memory, goal under 200 MB).
#include "core/storage/clip_library.h"
#include "core/storage/crash_report_logic.h"
#include "core/storage/project_bundle.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>

using namespace corvelle;

static void BM_CrashReportBody(benchmark::State &state)
{
    QString report;
    while (report.size() < state.range(0))
        report += QString::fromUtf8("Thread 0 crashed: /Users/anna/Library/x 👍 é\n");
    for (auto _ : state) {
        const QByteArray body = CrashReportLogic::requestBody(QStringLiteral("1.0 (1)"), QStringLiteral("Debian 12"),
                                                              QStringLiteral("PC"), report);
        benchmark::DoNotOptimize(body);
    }
}
BENCHMARK(BM_CrashReportBody)->Arg(40000)->Arg(1000000)->Unit(benchmark::kMillisecond);

static void BM_ClipLibraryEntries(benchmark::State &state)
{
    QTemporaryDir dir;
    for (int i = 0; i < state.range(0); ++i) {
        const ProjectBundle bundle = ProjectBundle::create(dir.path(), QStringLiteral("Project"));
        Project project(QStringLiteral("Project %1").arg(i),
                        Clip(30, Size{1920, 1080}, Rect{}, SourceKind::display, QStringLiteral("Display")));
        for (int k = 0; k < 3; ++k)
            project.clips.append(Clip(10, Size{1920, 1080}, Rect{}, SourceKind::window, QStringLiteral("Window")));
        bundle.writeProject(project);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(ClipLibrary::entries(dir.path()));
}
BENCHMARK(BM_ClipLibraryEntries)->Arg(100)->Unit(benchmark::kMillisecond);

// An events.json as a recording writes it: pointer moves at 120 Hz with a click now and then, written as
// text here so making it costs no memory of its own.
static void BM_EventsJsonRead(benchmark::State &state)
{
    QTemporaryDir dir;
    const ProjectBundle bundle = ProjectBundle::create(dir.path(), QStringLiteral("Events"));
    {
        QFile file(bundle.url + QStringLiteral("/events.json"));
        file.open(QIODevice::WriteOnly);
        QByteArray chunk;
        file.write("{\"events\":[");
        for (qint64 i = 0; i < state.range(0); ++i) {
            if (i > 0)
                chunk += ',';
            const double t = double(i) / 120;
            if (i % 500 == 250)
                chunk += QByteArray("{\"button\":0,\"t\":") + QByteArray::number(t, 'g', 17)
                    + ",\"type\":\"down\",\"x\":0.25,\"y\":0.75}";
            else
                chunk += QByteArray("{\"t\":") + QByteArray::number(t, 'g', 17) + ",\"type\":\"move\",\"x\":"
                    + QByteArray::number(0.5 + 0.3 * std::sin(t), 'g', 17) + ",\"y\":"
                    + QByteArray::number(0.5 + 0.2 * std::cos(t), 'g', 17) + "}";
            if (chunk.size() > (1 << 20)) {
                file.write(chunk);
                chunk.clear();
            }
        }
        chunk += "],\"formatVersion\":1}";
        file.write(chunk);
    }
    for (auto _ : state) {
        const EventLog log = bundle.readEvents();
        if (log.events.size() != state.range(0))
            state.SkipWithError("events lost");
        benchmark::DoNotOptimize(log);
    }
}
BENCHMARK(BM_EventsJsonRead)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
