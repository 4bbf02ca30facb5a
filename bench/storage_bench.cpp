// Storage figures: shortening a large crash report to the upload limit (a binary search that serialises the
// body about log2(n) times), and a library scan that reads and decodes every project.json.
#include "core/storage/clip_library.h"
#include "core/storage/crash_report_logic.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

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

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
