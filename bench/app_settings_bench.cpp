// The settings page and the preset manager: the page shown over a library of 500 bundles (goal: under
// 50 ms on the GUI thread; the storage walk runs on the pool), the longest GUI-thread gap while the walk
// runs (goal: under 16 ms), 200 user presets loaded (goal: under 20 ms) and the manager scrolled through
// them (goal: under 16 ms a frame).
#include "app/platform/settings_store.h"
#include "app/recording/recording_controller.h"
#include "app/settings/presets_view.h"
#include "app/settings/settings_view.h"
#include "app/state/app_settings.h"
#include "app/state/app_state.h"
#include "core/storage/clip_library.h"
#include "core/storage/look_preset.h"
#include "core/storage/project_library.h"
#include "support/test_environment.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

namespace {

using namespace corvelle;

// The recorder factory returns a controller built from empty Services and the hotkey installer
// does nothing when called, so the benchmarks run AppState without real recording services or
// hotkeys.
AppServices services()
{
    AppServices services;
    services.arguments = { QStringLiteral("corvelle") };
    services.makeRecorder = [] { return std::make_unique<RecordingController>(RecordingController::Services {}); };
    services.installHotkeys = [] {};
    return services;
}

// Each bundle gets a one-minute project and a 64 KiB screen.mov, so 500 bundles hold about 31 MiB
// of screen files. The filler is a run of 'x' bytes, not a playable movie: it gives the walk sizes
// to add up, nothing to decode.
void makeLibrary(const QString &folder, int bundles)
{
    for (int i = 0; i < bundles; ++i) {
        Clip clip(60, Size { 1920, 1080 }, Rect {}, SourceKind::display, QStringLiteral("Display 1"));
        Project project(QStringLiteral("Project %1").arg(i), clip);
        const ProjectBundle bundle = ProjectBundle::create(folder, project.name);
        bundle.writeProject(project);
        QFile screen(bundle.url + QStringLiteral("/screen.mov"));
        screen.open(QIODevice::WriteOnly);
        screen.write(QByteArray(64 * 1024, 'x'));
    }
}

// Each iteration yields two figures. The reported time runs from constructing the page to the end
// of the first event pass; the walk is waited for after SetIterationTime, so it only feeds the gap
// counter.
void BM_SettingsPageShown(benchmark::State &state)
{
    QTemporaryDir dir;
    makeLibrary(dir.path(), 500);
    // The override is set before AppState and the page exist, so that whatever they look up is the
    // temporary library.
    ProjectLibrary::setDirectoryOverride(dir.path());
    AppState app(services());
    double longestGapMs = 0;
    for (auto _ : state) {
        QElapsedTimer shown;
        shown.start();
        SettingsView page(app, AppSettings::shared());
        page.resize(780, 700);
        page.show();
        QCoreApplication::processEvents();
        state.SetIterationTime(shown.nsecsElapsed() / 1e9);
        // The walk the showing started: how long the GUI thread goes without a turn meanwhile.
        bool measured = false;
        QObject::connect(&page, &SettingsView::usageChanged, [&measured] { measured = true; });
        QElapsedTimer turn;
        turn.start();
        while (!measured) {
            // A pass handles events until none are left or 5 ms have gone by, so a longer pass
            // means that one handler held the thread. A 12 ms handler, for example, shows up as a
            // gap of at least 12 ms.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            longestGapMs = std::max(longestGapMs, turn.nsecsElapsed() / 1e6);
            turn.restart();
        }
    }
    state.counters["longest GUI gap ms"] = longestGapMs;
    // Cleared before dir goes out of scope, so that later benchmarks do not look in a deleted
    // folder.
    ProjectLibrary::setDirectoryOverride(std::nullopt);
}
BENCHMARK(BM_SettingsPageShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The reported time is one whole scroll through the list. Loading and the slowest single step are
// kept as counters, each the maximum over the iterations.
void BM_PresetsLoadAndScroll(benchmark::State &state)
{
    QDir(PresetStore::directory()).removeRecursively();
    // The number is padded to three digits, so 7 becomes "Preset 007" and alphabetical order
    // equals numeric order.
    for (int i = 0; i < 200; ++i)
        PresetStore::save(LookPreset(QStringLiteral("Preset %1").arg(i, 3, 10, QLatin1Char('0')), Look(), CameraStyle(),
            CursorStyle(), false));
    AppState app(services());
    double loadMs = 0;
    double worstFrameMs = 0;
    for (auto _ : state) {
        QElapsedTimer load;
        load.start();
        app.setPresets(PresetStore::load());
        loadMs = std::max(loadMs, load.nsecsElapsed() / 1e6);
        PresetsView view(app, AppSettings::shared());
        view.resize(460, 700);
        view.show();
        QCoreApplication::processEvents();
        QScrollBar *bar = view.findChild<QScrollArea *>()->verticalScrollBar();
        QElapsedTimer all;
        all.start();
        // The last step is the highest multiple of 120 within the range: with a maximum of 1000
        // the scroll ends at 960.
        for (int value = 0; value <= bar->maximum(); value += 120) {
            QElapsedTimer frame;
            frame.start();
            bar->setValue(value);
            // repaint() paints before it returns, whereas update() would only queue the paint and
            // leave it outside the frame's timer.
            view.repaint();
            worstFrameMs = std::max(worstFrameMs, frame.nsecsElapsed() / 1e6);
        }
        state.SetIterationTime(all.nsecsElapsed() / 1e9);
    }
    state.counters["load ms"] = loadMs;
    state.counters["worst frame ms"] = worstFrameMs;
    QDir(PresetStore::directory()).removeRecursively();
}
BENCHMARK(BM_PresetsLoadAndScroll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    corvelle::test::TestEnvironment environment;
    corvelle::SettingsStore::install();
    // Qt sees only the program name, which leaves the benchmark flags in argv for
    // benchmark::Initialize. QApplication keeps a reference to this count, so it must outlive the
    // application.
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
