// The editor's preview:
// - calloutDrag: one step of dragging a text callout on the paused preview of a generated 1080p60
//   recording, from the move until the redrawn frame is on the sink (a scene swap, no rebuild); median
//   and p95 (goal: p95 within one 60 Hz frame, 16.7 ms).
// - playerPaint: PlayerLayerView painting a frame that arrived at its size, 1680 × 1020 (goal: 2 ms).
// - hitTest500: a hit test that misses 500 visible text callouts, their text sizes cached (goal: 1 ms);
//   measure500 measures the same 500 texts afresh, for comparison.
#include "app/document/media_player.h"
#include "app/document/player_controller.h"
#include "app/document/player_frame_sink.h"
#include "app/document/project_document.h"
#include "app/editor/player_layer_view.h"
#include "app/editor/preview_area.h"
#include "app/state/app_state.h"
#include "core/render/callout_renderer.h"

#include "support/media_fixture.h"
#include "support/test_environment.h"

#include <benchmark/benchmark.h>

#include <QAudioDevice>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>

using namespace corvelle;

namespace {

// The directory is made on the first call and removed when the process exits, so repetitions that
// ask for a path here reuse the same one.
QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

// Pumps the event loop on the calling thread, since frames reach the sink only while events run.
// The condition is tested before the clock, so one already met returns true without handling an
// event. A condition that is never true turns the call into a wait of timeoutMs that keeps events
// flowing.
bool spinUntil(const std::function<bool()> &done, int timeoutMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

// Sorts a copy and takes the value at index n * 0.95, rounded down: 60 repetitions give index 57,
// the 58th smallest. The index is capped at the last element, and an empty list gives 0.
double p95(const std::vector<double> &values)
{
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, size_t(double(sorted.size()) * 0.95))];
}

QList<Callout> texts(int count)
{
    QList<Callout> callouts;
    for (int i = 0; i < count; ++i) {
        callouts.append(Callout(QUuid::createUuid(), CalloutKind::text, 0, 3600,
            Rect { 0.001 * (i % 300), 0.5 + 0.0005 * i, 0.2, 0.08 }, QStringLiteral("Step %1: open the menu").arg(i),
            TextStyleDef::defaults()[i % 3].id, std::nullopt));
    }
    return callouts;
}

} // namespace

static void calloutDrag(benchmark::State &state)
{
    const QString bundle = QDir(folder().path()).filePath(QStringLiteral("Take.corvelle"));
    test::MediaFixtureOptions options;
    options.width = 1920;
    options.height = 1080;
    if (!test::writeMediaBundle(bundle, options)) {
        state.SkipWithError("fixture could not be generated");
        return;
    }
    AppState app { AppServices {} };
    // Set before the project opens: with a null device the player runs on its steady clock and
    // needs no sound output.
    app.player().player()->setAudioDevice(QAudioDevice());
    app.open(ProjectBundle(bundle));
    PreviewArea area(app);
    area.resize(1200, 760);
    area.show();
    MediaPlayer &player = *app.player().player();
    spinUntil([&] { return app.player().ready() && player.frameSink()->presentedCount() > 0; });
    app.player().seek(4);
    const Callout callout(QUuid::createUuid(), CalloutKind::text, 0, 10, Rect { 0.3, 0.3, 0.2, 0.08 },
        QStringLiteral("Click Save"), TextStyleDef::defaults()[1].id, std::nullopt);
    app.document()->mutate(std::nullopt, [&](Project &p) { p.edits.add(callout); });
    // Lets the frames caused by the seek and the new callout land first. One arriving later would
    // raise the count and be taken for the drag's frame.
    spinUntil([] { return false; }, 500);
    const QRectF canvas = area.canvas();
    // A point just inside the callout's top left corner, which is at 0.3, 0.3 of the canvas, so
    // the drag grabs the callout.
    const QPointF start(canvas.left() + 0.31 * canvas.width(), canvas.top() + 0.31 * canvas.height());
    double dx = 4;
    for (auto _ : state) {
        dx = dx > 300 ? 4 : dx + 3;
        // Read before the move, so a frame presented during the call itself also counts.
        const int before = player.frameSink()->presentedCount();
        QElapsedTimer clock;
        clock.start();
        area.dragChanged(start, start + QPointF(dx, dx / 2));
        // The share spent inside the call; the clock runs on until the frame is presented.
        state.counters["moveMs"] = double(clock.nsecsElapsed()) / 1e6;
        spinUntil([&] { return player.frameSink()->presentedCount() > before; });
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    area.dragEnded(start, start + QPointF(dx, dx / 2));
}
// One iteration per repetition makes each drag step its own sample, which the percentile needs;
// the setup stays outside the manual time.
BENCHMARK(calloutDrag)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(60)
    ->ComputeStatistics("p95", p95)->ReportAggregatesOnly(true);

static void playerPaint(benchmark::State &state)
{
    AppState app { AppServices {} };
    PlayerLayerView view;
    view.resize(1680, 1020);
    view.show();
    view.setPlayer(app.player().player());
    PlayerFrameSink &sink = *app.player().player()->frameSink();
    // The target size is read once the view has its size and the player, so the frame matches what
    // the view asks for.
    QImage frame(sink.targetSize(), QImage::Format_ARGB32_Premultiplied);
    frame.fill(QColor(40, 90, 160));
    sink.present(frame, {});
    // Allocated in device pixels: at a ratio of 2 the view needs 3360 x 2040.
    QImage target(view.size() * view.devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(view.devicePixelRatio());
    for (auto _ : state) {
        view.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(playerPaint)->Unit(benchmark::kMicrosecond);

static void hitTest500(benchmark::State &state)
{
    QTemporaryDir dir;
    const ProjectBundle bundle(QDir(dir.path()).filePath(QStringLiteral("Hits.corvelle")));
    QDir().mkpath(bundle.url);
    Project project(QStringLiteral("Hits"), Clip(3600, Size { 1920, 1080 }, Rect { 0, 0, 1920, 1080 }, SourceKind::display, QStringLiteral("Display")));
    for (const Callout &callout : texts(500))
        project.edits.add(callout);
    bundle.writeProject(project);
    AppState app { AppServices {} };
    app.open(bundle);
    PreviewArea area(app);
    area.resize(1200, 760);
    // At 95% of the width and 4 points below the top, clear of every callout, so the test can't
    // end early on a hit.
    const QPointF miss = area.canvas().topLeft() + QPointF(area.canvas().width() * 0.95, 4);
    area.hitTest(miss); // fills the cache
    for (auto _ : state)
        benchmark::DoNotOptimize(area.hitTest(miss));
}
BENCHMARK(hitTest500)->Unit(benchmark::kMicrosecond);

// Style resolution is inside the timed loop too, so the figure covers both it and the measuring.
static void measure500(benchmark::State &state)
{
    const QList<Callout> callouts = texts(500);
    const QList<TextStyleDef> styles = TextStyleDef::defaults();
    for (auto _ : state) {
        for (const Callout &callout : callouts)
            benchmark::DoNotOptimize(CalloutRenderer::textSize(callout.text, callout.resolvedText(styles), 0.4));
    }
}
BENCHMARK(measure500)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    // Must be set before the application object is built, as Qt picks its platform plugin there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    corvelle::test::TestEnvironment environment;
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
