// The timeline's lanes on a one-hour project: 3 recordings, 2,000 edit blocks, 4 overlay lanes,
// 180 thumbnails and 72,000 peaks, in the 1920 × 420 panel, offscreen.
// - paint/zoom: the whole lanes widget at zoom 0, 0.5 and 1 (goal: p95 under 8 ms).
// - playheadStrip: the two strips a playhead step repaints.
// - zoomDrag: one change of a zoom drag (the keyed mutation, the new scene) until the lanes are
//   repainted (goal: p95 under 16.7 ms).
// - paintHuge: the lanes of one recording 1e13 s or 1e308 s long (set by an edit, as opening refuses
//   such a project.json) at zoom 0.5, scrolled to the middle: a paint's work is bounded by the width
//   (goal: p95 under 8 ms, as paint).
#include "app/document/project_document.h"
#include "app/state/app_state.h"
#include "app/timeline/lane_metrics.h"
#include "app/timeline/timeline_assets.h"
#include "app/timeline/timeline_lanes.h"
#include "core/model/json_record.h"
#include "core/model/recording_timeline.h"
#include "core/render/render_scene.h"
#include "core/storage/project_bundle.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace corvelle {
namespace {

// The fixture shared by the benchmarks of the one-hour project. Members are destroyed in reverse
// order, so the lanes go before the assets and the app they were given, and the temporary folder
// goes last. Keep that order when adding members.
struct Bench {
    QTemporaryDir dir;
    std::unique_ptr<AppState> app;
    TimelineAssets assets;
    std::unique_ptr<TimelineLanes> lanes;
    QImage target {QSize(1920, 420), QImage::Format_ARGB32_Premultiplied};

    // The project is written to disk and opened through AppState, so the lanes work on a real
    // document. The lanes can only be built once that document is open, and scale() needs both, so
    // it comes last.
    Bench()
    {
        const ProjectBundle bundle = ProjectBundle::create(dir.path(), QStringLiteral("Hour"));
        Project project(QStringLiteral("Hour"), Clip(1200, Size {1920, 1080}, Rect {}, SourceKind::display, QStringLiteral("A")));
        for (int i = 0; i < 2; ++i)
            project.clips << Clip(1200, Size {1920, 1080}, Rect {}, SourceKind::display, QStringLiteral("B"));
        // 2,000 blocks: 800 zooms, 600 layout changes, 300 speed changes, 300 callouts.
        for (int i = 0; i < 800; ++i) {
            // Two-second zooms every 4.5 s leave gaps of 2.5 s. The last one starts at 799 * 4.5 =
            // 3595.5 s and ends at 3597.5 s, still inside the hour.
            ZoomSegment z;
            z.id = QUuid::createUuid();
            z.start = i * 4.5;
            z.end = z.start + 2;
            z.scale = 2;
            project.edits.zooms << z;
        }
        for (int i = 0; i < 600; ++i) {
            LayoutSegment l;
            l.id = QUuid::createUuid();
            l.start = i * 6.0;
            // The kinds alternate, so every segment is a real change from the one before it. The
            // last starts at 599 * 6 = 3594 s.
            l.layout = i % 2 ? LayoutKind::split : LayoutKind::bubble;
            project.edits.layouts << l;
        }
        for (int i = 0; i < 300; ++i) {
            SpeedSegment s;
            s.id = QUuid::createUuid();
            s.start = i * 12.0 + 1;
            s.end = s.start + 3;
            s.speed = 2;
            project.edits.speeds << s;
            Callout c(QUuid::createUuid(), CalloutKind::text, i * 12.0, i * 12.0 + 4, Rect {0.4, 0.4, 0.2, 0.1},
                QStringLiteral("Step"), std::nullopt, std::nullopt);
            project.edits.callouts << c;
        }
        for (int lane = 0; lane < 4; ++lane) {
            OverlayLane l(QStringLiteral("Overlay %1").arg(lane + 1), {});
            for (int k = 0; k < 10; ++k) {
                Clip clip(20, Size {1920, 1080}, Rect {}, SourceKind::display, QStringLiteral("O"));
                // Items are 20 s long and each lane is shifted by 20 s, so the lanes take turns:
                // lane 0 covers 0 to 20 s, lane 1 covers 20 to 40 s, and the pattern repeats every
                // 300 s.
                l.items << OverlayItem(clip, k * 300.0 + lane * 20);
            }
            project.overlayLanes << l;
        }
        bundle.writeProject(project);
        app = std::make_unique<AppState>(AppServices {});
        app->open(bundle);
        QList<TimelineAssets::Thumbnail> thumbs;
        QImage picture(240, 135, QImage::Format_RGB32);
        picture.fill(QColor(80, 90, 120));
        // One thumbnail sits in the middle of each 20 s stretch: 10 s, 30 s and so on up to 3590
        // s. All of them share the pixels of one QImage.
        for (int i = 0; i < 180; ++i)
            thumbs << TimelineAssets::Thumbnail {(i + 0.5) * 20, picture};
        QList<float> peaks(72000);
        // The sine is shifted into the range 0 to 1 and repeats about every 628 peaks, so the
        // waveform varies across the width.
        for (qsizetype i = 0; i < peaks.size(); ++i)
            peaks[i] = float(0.5 + 0.5 * std::sin(double(i) * 0.01));
        // The lists are handed over directly, so no media file is decoded and painting is measured
        // with complete assets.
        assets.setLists(thumbs, peaks);
        lanes = std::make_unique<TimelineLanes>(*app, &assets);
        // Set by hand because the widget is never shown. The 63 and 53 taken off here must match
        // those in scale(), or the time scale would be computed for another panel size.
        lanes->resize(int(TimeScale::labelWidth + 1920 - 63 - 92 - 14), 420 - 53 - 20);
        scale(0);
    }
    // Takes a zoom from 0 to 1. The duration is read from the document's current scene, not
    // assumed to be 3600 s, so the scale follows the edits.
    void scale(double zoom)
    {
        ProjectDocument *doc = app->document();
        const double duration = doc->scene()->timeline.outputDuration();
        lanes->setScale(TimeScale::compute(1920 - 63, 420 - 53, duration, zoom, LaneMetrics::of(doc->project())));
        // The scroll limit is read after setScale, so that the middle is that of the new scale.
        lanes->scrollToX(lanes->maxScrollX() / 2);
    }
    // An empty region makes QWidget::render draw the whole widget, so the default measures a full
    // paint; playheadStrip passes a region to limit it.
    void paint(const QRegion &region = {})
    {
        lanes->render(&target, QPoint(), region);
    }
};

// Built on the first call, which the benchmarks make before their timed loops. It holds widgets,
// so QApplication must already exist. Changes persist: what zoomDrag moves stays moved for later
// benchmarks.
Bench &bench()
{
    static Bench b;
    return b;
}

// Sorts the caller's samples in place. The index is rounded down: 100 samples give 99 * 0.95 =
// 94.05, so element 94, and the median is element 50, the upper of the middle two. With no samples
// the counters are left out.
void reportP95(benchmark::State &state, std::vector<double> &ms)
{
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) {
        state.counters["p95_ms"] = ms[size_t(double(ms.size() - 1) * 0.95)];
        state.counters["median_ms"] = ms[ms.size() / 2];
    }
}

void paintLanes(benchmark::State &state)
{
    Bench &b = bench();
    // Benchmark arguments are integers, so the zoom is passed in percent: 50 becomes 0.5.
    b.scale(double(state.range(0)) / 100);
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        b.paint();
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    reportP95(state, ms);
}
BENCHMARK(paintLanes)->Arg(0)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

void playheadStrip(benchmark::State &state)
{
    Bench &b = bench();
    b.scale(0.5);
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        // Two 19-pixel strips 3 pixels apart stand for the old and new playhead positions. They
        // cover x 500 to 518 and 503 to 521, so their union is 22 pixels wide and the overlap is
        // not painted twice.
        QRegion strips(QRect(500, 0, 19, b.lanes->height()));
        strips += QRect(503, 0, 19, b.lanes->height());
        b.paint(strips);
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    reportP95(state, ms);
}
BENCHMARK(playheadStrip)->Unit(benchmark::kMillisecond);

void zoomDrag(benchmark::State &state)
{
    Bench &b = bench();
    b.scale(0.5);
    ProjectDocument *doc = b.app->document();
    // A copy, because the mutations change the segment in the project while each step is computed
    // from its original position. Index 400 starts at 1800 s, halfway through the hour.
    const ZoomSegment base = doc->project().edits.zooms[400];
    const QString key = QStringLiteral("zoom-drag-") + JsonValues::encodeUuid(base.id);
    std::vector<double> ms;
    int step = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        // The offset runs from 0.01 to 0.49 and returns to 0 at every 50th step. As it is added to
        // the base, the zoom does not drift: it ends at 1802.49 s at the latest, before the next
        // one starts at 1804.5 s.
        const double delta = 0.01 * (++step % 50);
        doc->mutate(key, [base, delta](Project &p) {
            for (ZoomSegment &z : p.edits.zooms)
                if (z.id == base.id) {
                    z.start = base.start + delta;
                    z.end = base.end + delta;
                }
        });
        // Runs what the mutation left on the event loop, so that this work is timed and the paint
        // shows its result.
        QCoreApplication::processEvents();
        b.paint();
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    reportP95(state, ms);
}
BENCHMARK(zoomDrag)->Unit(benchmark::kMillisecond);

// Uses its own AppState and lanes, leaving the shared fixture at its one-hour length. The argument
// is a power of ten; 308 is close to the largest double, so even multiplying the duration by two
// would overflow to infinity.
void paintHuge(benchmark::State &state)
{
    // Static, because the library may call this function several times while it settles the
    // iteration count. The argument in the bundle name keeps the two durations apart.
    static QTemporaryDir dir;
    const double duration = std::pow(10.0, double(state.range(0)));
    const ProjectBundle bundle = ProjectBundle::create(dir.path(), QStringLiteral("Huge %1").arg(state.range(0)));
    bundle.writeProject(Project(QStringLiteral("Huge"), Clip(60, Size {1920, 1080}, Rect {}, SourceKind::display,
        QStringLiteral("A"))));
    AppState app(AppServices {});
    app.open(bundle);
    // Opening refuses a project longer than an export may be: the duration comes in as an edit does.
    if (!app.document()) {
        state.SkipWithError("the project did not open");
        return;
    }
    app.document()->mutate(std::nullopt, [duration](Project &p) { p.clips[0].duration = duration; });
    QCoreApplication::processEvents();
    // Written as a negated comparison so that a NaN duration is rejected too: a comparison with
    // NaN is false. The factor 0.999 allows for rounding.
    if (!(app.document()->scene()->timeline.outputDuration() >= 0.999 * duration)) {
        state.SkipWithError("the timeline did not take the duration");
        return;
    }
    TimelineAssets assets;
    QImage picture(240, 135, QImage::Format_RGB32);
    picture.fill(QColor(80, 90, 120));
    // The thumbnails mark the start, middle and end, so one lies near the scrolled-to middle. The
    // number of peaks stays 72,000 whatever the duration.
    assets.setLists({{0, picture}, {duration / 2, picture}, {duration, picture}}, QList<float>(72000, 0.5f));
    TimelineLanes lanes(app, &assets);
    lanes.resize(int(TimeScale::labelWidth + 1920 - 63 - 92 - 14), 420 - 53 - 20);
    lanes.setScale(TimeScale::compute(1920 - 63, 420 - 53, duration, 0.5, LaneMetrics::of(app.document()->project())));
    lanes.scrollToX(lanes.maxScrollX() / 2);
    QImage target(QSize(1920, 420), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        lanes.render(&target);
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    reportP95(state, ms);
}
BENCHMARK(paintHuge)->Arg(13)->Arg(308)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace corvelle

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The static fixture is destroyed after main returns, when QApplication is gone, and a QWidget
    // must not outlive it. If a filter kept every user of bench() from running, this call builds
    // the fixture first.
    corvelle::bench().lanes.reset();
    return 0;
}
