// The library screens over 500 project bundles (1280x720 thumbnails, transcripts of 5 to 60 minutes,
// 1,000 clips). Goals on the GUI thread: opening a pane to painted tiles ≤ 100 ms (cold and warm), an
// unchanged reload ≤ 10 ms, a search keystroke refiltered and repainted ≤ 100 ms, a frame of a fling
// through the tiles as thumbnails arrive p95 ≤ 16.7 ms; the visible thumbnails in ≤ 0.5 s.
#include "app/library/clips_view.h"
#include "app/library/library_view.h"
#include "app/library/transcript_index.h"
#include "app/platform/settings_store.h"
#include "app/recording/recording_controller.h"
#include "app/state/app_state.h"
#include "app/ui/thumbnail_cache.h"
#include "core/storage/clip_library.h"
#include "core/storage/project_library.h"
#include "support/test_environment.h"
#include "support/wait_until.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>

namespace {

using namespace corvelle;

constexpr int projectCount = 500;

// Empty until ensureLibrary has run, which also makes it the mark that the bundles already exist.
QString &libraryFolder()
{
    static QString folder;
    return folder;
}

// Built once per run: 500 bundles of two clips each, every one with its poster and transcript.
void ensureLibrary()
{
    // Static, so the bundles outlast the benchmark that first asked for them and are removed when
    // the process ends.
    static QTemporaryDir dir;
    if (!libraryFolder().isEmpty())
        return;
    libraryFolder() = dir.path();
    QImage thumbnail(1280, 720, QImage::Format_RGB32);
    QPainter painter(&thumbnail);
    painter.fillRect(thumbnail.rect(), QColor(0x3B, 0x4A, 0x7A));
    painter.fillRect(QRect(100, 100, 600, 300), QColor(0x6A, 0x4A, 0x8A));
    painter.end();
    const QStringList vocabulary { "click", "the", "settings", "button", "then", "choose", "export", "and",
        "wait" };
    for (int i = 0; i < projectCount; ++i) {
        Clip clip(60 + i, Size { 1920, 1080 }, Rect {}, SourceKind::display, QStringLiteral("Display 1"));
        Project project(QStringLiteral("Project %1").arg(i), clip);
        Clip second(30, Size { 1920, 1080 }, Rect {}, SourceKind::display, QStringLiteral("Display 2"));
        project.clips.append(second);
        const ProjectBundle bundle = ProjectBundle::create(libraryFolder(), project.name);
        bundle.writeProject(project);
        thumbnail.save(bundle.url + QStringLiteral("/thumbnail.jpg"), "JPEG", 80);
        Transcript transcript;
        // i % 56 runs from 0 to 55, so project 0 gets 750 words and project 55 gets 9,000. At one
        // word every 0.4 s, 150 words fill exactly one minute.
        const int words = (5 + (i % 56)) * 150; // 5 to 60 minutes of speech
        for (int w = 0; w < words; ++w)
            transcript.words.append(TranscriptWord(vocabulary[w % vocabulary.size()], w * 0.4, 0.3, false));
        bundle.writeTranscript(transcript);
    }
}

// Each call gives a fresh AppState over the same bundles. The directory override is set before the
// state is built and applies to the whole process until main clears it.
std::unique_ptr<AppState> makeState()
{
    ensureLibrary();
    ProjectLibrary::setDirectoryOverride(libraryFolder());
    AppServices services;
    services.arguments = { QStringLiteral("corvelle") };
    services.makeRecorder
        = [] { return std::make_unique<RecordingController>(RecordingController::Services {}); };
    services.installHotkeys = [] {};
    return std::make_unique<AppState>(services);
}

// Renders at once into an image instead of waiting for a paint event, so the cost falls inside the
// caller's timing. The image is sized in device pixels: 1200×900 at a ratio of 2 becomes
// 2400×1800.
void paintNow(QWidget &widget)
{
    QImage target(widget.size() * widget.devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(widget.devicePixelRatioF());
    widget.render(&target);
}

void BM_ReloadLibraryCold(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // Cold here means a new AppState with nothing loaded. The bundles are written during the
        // first makeState call, which is why it sits in the paused part.
        auto app = makeState();
        state.ResumeTiming();
        app->reloadLibrary();
        benchmark::DoNotOptimize(app->library().size());
    }
}
BENCHMARK(BM_ReloadLibraryCold)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReloadLibraryUnchanged(benchmark::State &state)
{
    auto app = makeState();
    // The first load stays outside the loop, so each timed reload finds the state already filled
    // from the same bundles.
    app->reloadLibrary();
    for (auto _ : state) {
        app->reloadLibrary();
        benchmark::DoNotOptimize(app->library().size());
    }
    // ensureLibrary writes 500 projects with two clips each, so anything but 500 and 1,000 here
    // means the timings cover a different library.
    state.counters["projects"] = double(app->library().size());
    state.counters["clips"] = double(app->clipEntries().size());
}
BENCHMARK(BM_ReloadLibraryUnchanged)->Unit(benchmark::kMillisecond)->Iterations(10);

// Showing the pane (its reload included) and painting the tiles in view; the first iteration is cold.
template <typename View> void openPane(benchmark::State &state)
{
    auto app = makeState();
    app->reloadLibrary();
    for (auto _ : state) {
        View view(*app);
        view.resize(1200, 900);
        view.show();
        // No events are processed between show and this paint, so the time covers what the view
        // can draw straight away, without waiting for thumbnails still loading.
        paintNow(view);
        state.PauseTiming();
        view.hide();
        state.ResumeTiming();
    }
}
void BM_OpenProjectsPane(benchmark::State &state)
{
    openPane<LibraryView>(state);
}
void BM_OpenClipsPane(benchmark::State &state)
{
    openPane<ClipsView>(state);
}
BENCHMARK(BM_OpenProjectsPane)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenClipsPane)->Unit(benchmark::kMillisecond)->Iterations(5);

// One keystroke: the query changes, the list is filtered again (transcripts already indexed) and painted.
void searchKeystroke(benchmark::State &state, const QString &query)
{
    auto app = makeState();
    LibraryView view(*app);
    view.resize(1200, 900);
    view.show();
    QStringList bundles;
    // Read after show, because showing the pane is what loads the library; before that the list of
    // bundles to wait for could be empty.
    for (const LibraryItem &item : app->library())
        bundles.append(item.bundle.url);
    // Waits up to 60 s for the transcripts to be indexed, so that indexing is not counted as part
    // of a keystroke.
    test::waitUntil([&] { return TranscriptIndex::shared().covers(bundles); }, 60000);
    bool flip = false;
    for (auto _ : state) {
        // The trailing space comes and goes, so the query text differs from the previous one on
        // every pass. With 20 iterations the last pass uses the plain query, and the shown counter
        // belongs to that one.
        app->libraryUI().setProjectQuery(flip ? query : query + QStringLiteral(" "));
        paintNow(view);
        flip = !flip;
    }
    state.counters["shown"] = double(view.canvas()->count());
}
void BM_SearchKeystrokeMatchingNames(benchmark::State &state)
{
    searchKeystroke(state, QStringLiteral("project 4"));
}
void BM_SearchKeystrokeMatchingNothing(benchmark::State &state)
{
    // The word is in neither the project names nor the transcript vocabulary.
    searchKeystroke(state, QStringLiteral("zebra"));
}
BENCHMARK(BM_SearchKeystrokeMatchingNames)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SearchKeystrokeMatchingNothing)->Unit(benchmark::kMillisecond)->Iterations(20);

// A fling through all tiles at 60 steps a screen while thumbnails arrive; reports the p95 frame and how
// long the first screen's thumbnails took.
void BM_FlingThroughTiles(benchmark::State &state)
{
    auto app = makeState();
    for (auto _ : state) {
        LibraryView view(*app);
        view.resize(1200, 900);
        QElapsedTimer visible;
        visible.start();
        view.show();
        paintNow(view);
        // The paint above comes first: with no thumbnail requested yet the count would be 0 and
        // the wait would end at once. Events are processed inside the condition so that finished
        // thumbnails can be delivered.
        test::waitUntil(
            [&] {
                QCoreApplication::processEvents();
                return ThumbnailCache::shared().pendingCount() == 0;
            },
            10000);
        const double firstScreenMs = double(visible.elapsed());
        TileScrollArea *area = view.canvas()->scrollArea();
        QScrollBar *bar = area->verticalScrollBar();
        std::vector<double> frames;
        // The maximum is read again at each step, since processing events may change it. Position
        // 0 is always visited, so there is at least one frame; a maximum of 1000 gives 26.
        for (int value = 0; value <= bar->maximum(); value += 40) {
            QElapsedTimer frame;
            frame.start();
            bar->setValue(value);
            // Thumbnails that have arrived are handled here, inside the frame's time, before the
            // viewport is painted.
            QCoreApplication::processEvents();
            paintNow(*area->viewport());
            frames.push_back(frame.nsecsElapsed() / 1e6);
        }
        std::sort(frames.begin(), frames.end());
        // The index is cut down to a whole number and stays below the size: 200 frames give index
        // 190.
        state.counters["p95_frame_ms"] = frames[size_t(frames.size() * 0.95)];
        state.counters["first_screen_thumbs_ms"] = firstScreenMs;
        state.counters["frames"] = double(frames.size());
    }
}
BENCHMARK(BM_FlingThroughTiles)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    corvelle::test::TestEnvironment environment;
    corvelle::SettingsStore::install();
    // QApplication sees only the program name, which leaves the full argument list to the
    // benchmark library. It keeps a reference to this count, so the variable has to outlive it.
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    ProjectLibrary::setDirectoryOverride(std::nullopt);
    return 0;
}
