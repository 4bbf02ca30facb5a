// The central state's library load: 200 project bundles, each with a 50 KB project.json and a
// 1280x720 thumbnail, read whole by reloadLibrary (the goal is under 250 ms).
#include "app/platform/settings_store.h"
#include "app/recording/recording_controller.h"
#include "app/state/app_state.h"
#include "core/storage/project_library.h"
#include "support/test_environment.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

namespace {

using namespace corvelle;

void makeLibrary(const QString &folder)
{
    QImage thumbnail(1280, 720, QImage::Format_RGB32);
    QPainter painter(&thumbnail);
    painter.fillRect(thumbnail.rect(), QColor(0x3B, 0x4A, 0x7A));
    painter.fillRect(QRect(100, 100, 600, 300), QColor(0x6A, 0x4A, 0x8A));
    painter.end();
    for (int i = 0; i < 200; ++i) {
        Clip clip(60, Size{1920, 1080}, Rect{}, SourceKind::display, QStringLiteral("Display 1"));
        Project project(QStringLiteral("Project %1").arg(i), clip);
        // About 50 KB of edits, as a long project's callouts and cuts make.
        for (int c = 0; c < 400; ++c)
            project.edits.cuts.append(TimeRange(c * 0.1, c * 0.1 + 0.05));
        project.speakerNotes = QString(20000, QLatin1Char('n'));
        const ProjectBundle bundle = ProjectBundle::create(folder, project.name);
        bundle.writeProject(project);
        thumbnail.save(bundle.url + QStringLiteral("/thumbnail.jpg"), "JPEG", 80);
    }
}

void BM_ReloadLibrary(benchmark::State &state)
{
    QTemporaryDir dir;
    makeLibrary(dir.path());
    ProjectLibrary::setDirectoryOverride(dir.path());
    AppServices services;
    services.arguments = {QStringLiteral("corvelle")};
    services.makeRecorder = [] { return std::make_unique<RecordingController>(RecordingController::Services{}); };
    services.installHotkeys = [] {};
    AppState app(services);
    for (auto _ : state) {
        app.reloadLibrary();
        benchmark::DoNotOptimize(app.library().size());
    }
    state.counters["projects"] = double(app.library().size());
    ProjectLibrary::setDirectoryOverride(std::nullopt);
}
BENCHMARK(BM_ReloadLibrary)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    corvelle::test::TestEnvironment environment;
    corvelle::SettingsStore::install();
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
