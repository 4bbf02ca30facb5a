// The main window's chrome offscreen, on one core: a full repaint of the 1680 x 1020 view with top
// bar and sidebar (goal: under 8 ms), and a resize across the 1100-pt fold that re-lays the shell out
// (goal: under 16 ms). Three projects and the record pane, so the full sidebar draws its rows.
#include "app/state/app_state.h"
#include "app/window/main_view.h"
#include "core/storage/project_bundle.h"
#include "core/storage/project_library.h"
#include "support/test_environment.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QThreadPool>

#include <memory>

namespace corvelle {
namespace {

struct Window {
    std::unique_ptr<AppState> app;
    std::unique_ptr<MainView> view;
};

Window &window()
{
    static Window w = [] {
        Window made;
        for (const char *name : { "Onboarding tour", "Release notes", "Quarterly review" }) {
            const ProjectBundle bundle = ProjectBundle::create(ProjectLibrary::defaultDirectory(), QString::fromLatin1(name));
            Project project;
            project.id = QUuid::createUuid();
            project.name = QString::fromLatin1(name);
            project.createdAt = QDateTime::currentDateTimeUtc();
            bundle.writeProject(project);
        }
        made.app = std::make_unique<AppState>(AppServices{});
        made.app->reloadLibrary();
        made.app->setPane(MainPane::record);
        made.view = std::make_unique<MainView>(*made.app);
        made.view->resize(1680, 1020);
        made.view->show();
        QApplication::processEvents();
        return made;
    }();
    return w;
}

void fullRepaint(benchmark::State &state)
{
    MainView &view = *window().view;
    view.resize(1680, 1020);
    QImage target(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        view.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(fullRepaint)->Unit(benchmark::kMillisecond);

void crossFold(benchmark::State &state)
{
    MainView &view = *window().view;
    bool narrow = false;
    for (auto _ : state) {
        narrow = !narrow;
        view.resize(narrow ? 1099 : 1100, 1020);
        QApplication::sendPostedEvents();
        benchmark::DoNotOptimize(view.sidebarView());
    }
}
BENCHMARK(crossFold)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace corvelle

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    corvelle::test::TestEnvironment environment;
    QApplication app(argc, argv);
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
