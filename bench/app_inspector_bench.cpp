// A slider drag in the inspector on a one-hour project (300 zooms, 500 callouts, 1,000 cuts, the pointer
// path sampled at 30 Hz): from one pointer move on the strip to the refreshed tab, the document's
// mutation (copy, compare, scene rebuild) included. Reports the 50th and 95th percentile per move.
#include "bench/hour_project.h"
#include "app/document/project_document.h"
#include "app/inspector/layout_tab.h"
#include "app/inspector/overlays_tab.h"
#include "app/recording/recording_controller.h"
#include "app/state/app_state.h"
#include "app/ui/rp_slider.h"
#include "app/ui/slider_row.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace corvelle;

namespace {

using bench::hourLongProject;

// Members are initialised in this order and destroyed in reverse: the folder has to exist before
// the bundle path is built from it, and the document is gone before the folder and its files are
// removed.
struct HourDocument {
    QTemporaryDir folder;
    ProjectBundle bundle { QDir(folder.path()).filePath(QStringLiteral("Hour.corvelle")) };
    std::unique_ptr<ProjectDocument> document;
    HourDocument()
    {
        QDir().mkpath(bundle.url);
        bundle.writeProject(hourLongProject());
        QList<InputEvent> events;
        // An hour at 30 samples a second is 108,000 moves, the last at about 3599.97 s. x swings
        // between 0.2 and 0.8, one full swing every 628 samples or so, about 21 s.
        for (int i = 0; i < 3600 * 30; ++i)
            events.append(InputEvent {
                .t = i / 30.0, .type = InputEventType::move, .x = 0.5 + 0.3 * std::sin(i * 0.01), .y = 0.5 });
        bundle.writeEvents(EventLog(events));
        document = std::make_unique<ProjectDocument>(bundle);
    }
};

void send(QWidget &widget, QEvent::Type type, double x)
{
    const QPointF local(x, 6);
    // Qt's convention: a move carries no button of its own but reports the left one as held, and a
    // release names the left button while none is held any more.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, widget.mapToGlobal(local), button, held, Qt::NoModifier);
    // sendEvent returns only after the widget has handled the event, which is what lets
    // dragAndTime measure a move by the clock around this call.
    QApplication::sendEvent(&widget, &event);
}

// Drags back and forth across the strip, timing each move to the end of the tab's refresh.
void dragAndTime(benchmark::State &state, RowSlider &strip)
{
    std::vector<double> millis;
    send(strip, QEvent::MouseButtonPress, 5);
    int step = 0;
    for (auto _ : state) {
        // x climbs in 50 equal steps and then starts again at 5: a strip 210 wide gives 5, 9, 13
        // up to 201. The width must be final by now, so callers show the tab and process events
        // first.
        const double x = 5 + (step++ % 50) * (strip.width() - 10) / 50.0;
        const auto start = std::chrono::steady_clock::now();
        send(strip, QEvent::MouseMove, x);
        millis.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    send(strip, QEvent::MouseButtonRelease, 5);
    std::sort(millis.begin(), millis.end());
    if (!millis.empty()) {
        // With 200 moves these are the sorted entries at index 100 and 190. An empty list is
        // skipped, as size() - 1 would wrap round.
        state.counters["p50_ms"] = millis[millis.size() / 2];
        state.counters["p95_ms"] = millis[std::min(millis.size() - 1, millis.size() * 95 / 100)];
    }
}

} // namespace

static void BM_SizeSliderDragHourProject(benchmark::State &state)
{
    HourDocument hour;
    OverlaysTab tab;
    tab.setDocument(hour.document.get());
    tab.resize(300, 2000);
    tab.show();
    QApplication::processEvents();
    dragAndTime(state, *tab.sizeSlider()->strip());
}
BENCHMARK(BM_SizeSliderDragHourProject)->Unit(benchmark::kMillisecond)->Iterations(200);

static void BM_PaddingSliderDragHourProject(benchmark::State &state)
{
    HourDocument hour;
    AppServices services;
    services.arguments = { QStringLiteral("corvelle") };
    services.makeRecorder
        = [] { return std::make_unique<RecordingController>(RecordingController::Services {}); };
    services.installHotkeys = [] {};
    // Declared before the tab that is constructed from it, so it is destroyed after the tab.
    AppState app(services);
    LayoutTab tab(app);
    tab.setDocument(hour.document.get());
    tab.resize(300, 2000);
    tab.show();
    QApplication::processEvents();
    dragAndTime(state, *tab.paddingSlider()->strip());
}
BENCHMARK(BM_PaddingSliderDragHourProject)->Unit(benchmark::kMillisecond)->Iterations(200);

// The tab's share alone: re-reading every control of the Overlays tab after an edit.
static void BM_OverlaysRefreshHourProject(benchmark::State &state)
{
    HourDocument hour;
    OverlaysTab tab;
    tab.setDocument(hour.document.get());
    tab.resize(300, 2000);
    tab.show();
    QApplication::processEvents();
    for (auto _ : state)
        tab.refresh();
}
BENCHMARK(BM_OverlaysRefreshHourProject)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
