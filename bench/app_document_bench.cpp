// Autosave of a one-hour project (300 zooms, 500 callouts, 1,000 cuts): the write the writer thread does
// (encode and atomic replace of project.json), and the share of the GUI thread, which only restarts the
// save timer, copies the project value and hands it to the writer.
#include "bench/hour_project.h"
#include "app/document/project_document.h"
#include "app/document/project_writer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>

using namespace corvelle;

namespace {

using bench::hourLongProject;

struct Bundle {
    QTemporaryDir folder;
    ProjectBundle bundle { QDir(folder.path()).filePath(QStringLiteral("Hour.corvelle")) };
    Bundle() { QDir().mkpath(bundle.url); }
};

} // namespace

static void BM_AutosaveWriteOffGuiThread(benchmark::State &state)
{
    Bundle target;
    const Project project = hourLongProject();
    const ProjectWriter::WriteFunction write = [](const ProjectBundle &bundle, const Project &p) { bundle.writeProject(p); };
    for (auto _ : state) {
        const QString error = ProjectWriter::runWrite(write, target.bundle, project);
        if (!error.isEmpty())
            state.SkipWithError(error.toStdString().c_str());
    }
}
BENCHMARK(BM_AutosaveWriteOffGuiThread)->Unit(benchmark::kMillisecond);

static void BM_AutosaveHandOffOnGuiThread(benchmark::State &state)
{
    Bundle target;
    const Project project = hourLongProject();
    ProjectWriter writer(target.bundle,
        [](const ProjectBundle &bundle, const Project &p) { bundle.writeProject(p); },
        [](quint64, const QString &) {});
    QTimer saveTimer;
    saveTimer.setSingleShot(true);
    quint64 generation = 0;
    for (auto _ : state) {
        saveTimer.start(600);
        Project snapshot = project;
        writer.submit(++generation, std::move(snapshot));
    }
}
BENCHMARK(BM_AutosaveHandOffOnGuiThread)->Unit(benchmark::kMicrosecond);

// One paused edit that keeps the timeline key (a zoom moved): the copy, compare, scene rebuild and key of
// mutate(), for a one-hour recording with its pointer path sampled at 30 Hz.
static void BM_MutateMoveZoomHourProject(benchmark::State &state)
{
    Bundle target;
    Project project = hourLongProject();
    target.bundle.writeProject(project);
    QList<InputEvent> events;
    for (int i = 0; i < 3600 * 30; ++i)
        events.append(InputEvent { .t = i / 30.0, .type = InputEventType::move, .x = 0.5 + 0.3 * std::sin(i * 0.01), .y = 0.5 });
    target.bundle.writeEvents(EventLog(events));
    ProjectDocument document(target.bundle);
    const QUuid zoom = document.project().edits.zooms[10].id;
    double shift = 0;
    for (auto _ : state) {
        shift = shift > 0 ? 0 : 0.5;
        document.mutate(QStringLiteral("zoom-drag-") + zoom.toString(QUuid::WithoutBraces).toUpper(), [&](Project &p) {
            for (ZoomSegment &segment : p.edits.zooms) {
                if (segment.id == zoom) {
                    segment.start = 120 + shift;
                    segment.end = 124 + shift;
                }
            }
        });
    }
}
BENCHMARK(BM_MutateMoveZoomHourProject)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
