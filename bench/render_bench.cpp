// Time per output frame of the frame renderer on one core, for five typical scenes at 720p, 1080p and
// 2160p. Each repetition renders one frame at a later time, as playback does; the aggregates give the
// median and the 95th percentile per scene and size.
#include "core/render/frame_renderer.h"
#include "core/render/render_scene.h"

#include "support/input_event_fixtures.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>

#include <sched.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

using namespace corvelle;

namespace {

// Measures how long one composited frame takes for each pairing of scene and size. The program
// first pins itself to a core, then registers one benchmark per pairing, and each of them runs the
// same render function. That function builds the scene and its pictures on first use and caches
// them with a playback time, which moves on by one frame per repetition. The scene kind selects
// the project settings and is also part of the cache key. Setup happens outside the timed loop, so
// the statistics describe rendering alone.
enum class SceneKind { solid, defaultLook, blurredCamera, zoomedOverlays, overlayLane };

QImage screenPicture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(40, 44, 52));
    g.setColorAt(1, QColor(220, 224, 230));
    p.fillRect(image.rect(), g);
    p.setPen(Qt::black);
    // Spacing follows the height, with a floor of 8 px: 12 px at 720p, 18 at 1080p and 36 at
    // 2160p. Each size therefore carries 60 lines and the picture keeps its proportions.
    for (int y = 0; y < size.height(); y += std::max(8, size.height() / 60))
        p.drawLine(0, y, size.width(), y);
    p.fillRect(
        size.width() / 8, size.height() / 8, size.width() / 3, size.height() / 4, QColor(60, 120, 220));
    return image;
}

QImage cameraPicture()
{
    // The camera picture has the same size for every canvas, so scaling it differs from one output
    // size to the next.
    QImage image(1280, 720, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(image.rect(), QColor(180, 130, 100));
    p.setBrush(QColor(90, 60, 50));
    p.drawEllipse(QPoint(640, 330), 200, 250);
    return image;
}

// The camera and overlay pictures stay null unless the scene kind fills them, and are passed to
// the compositor that way.
struct Fixture {
    std::shared_ptr<const RenderScene> scene;
    QImage screen;
    QImage camera;
    QImage overlay;
};

Fixture makeFixture(SceneKind kind, QSize canvas)
{
    Project project;
    // The clip is as large as the canvas and lasts 60 s, which the 600 pointer moves at 0.1 s
    // steps fill.
    project.clips.append(Clip(60, Size { double(canvas.width()), double(canvas.height()) },
        Rect { 0, 0, double(canvas.width()), double(canvas.height()) }, SourceKind::display,
        QStringLiteral("Display")));
    QList<InputEvent> events;
    // A pointer that keeps moving, with a click every second.
    for (int i = 0; i < 600; ++i) {
        const double t = i * 0.1;
        // The horizontal position works out as 0.5 plus or minus 0.2 and the vertical as 0.5 plus
        // or minus 0.3, so the pointer stays inside the picture.
        events.append(fixtures::pointer(InputEventType::move, t, 0.3 + 0.4 * std::sin(t * 0.7) * 0.5 + 0.2,
            0.5 + 0.3 * std::cos(t * 0.5)));
        // Press and release fall 0.01 and 0.08 s after the move, before the next one at 0.1 s, so
        // the list stays in time order without sorting.
        if (i % 10 == 0) {
            events.append(fixtures::pointer(InputEventType::down, t + 0.01, 0.5, 0.5));
            events.append(fixtures::pointer(InputEventType::up, t + 0.08, 0.5, 0.5));
        }
    }
    std::optional<Transcript> transcript;
    bool hasCamera = false;
    Fixture fixture;
    fixture.screen = screenPicture(canvas);

    switch (kind) {
    case SceneKind::solid:
        project.look.background.kind = BackgroundKind::solid;
        project.look.shadow = 0;
        project.look.cornerRadius = 0;
        project.cursor.kind = CursorKind::hidden;
        project.cursor.clickEffect = ClickEffect::none;
        break;
    case SceneKind::defaultLook:
        break;
    case SceneKind::blurredCamera:
        project.look.background.kind = BackgroundKind::blur;
        project.camera.borderWidth = 4;
        project.camera.shadow = 0.6;
        // The flag goes to the scene and the picture to the compositor, so a camera scene has to
        // set both.
        hasCamera = true;
        fixture.camera = cameraPicture();
        break;
    case SceneKind::zoomedOverlays: {
        ZoomSegment zoom;
        // Covers the whole clip, so every rendered time falls inside the zoom.
        zoom.start = 0;
        zoom.end = 60;
        zoom.scale = 2;
        zoom.followCursor = true;
        project.edits.zooms.append(zoom);
        const auto &shapes = ShapeStyleDef::defaults();
        Callout text(QUuid::createUuid(), CalloutKind::text, 0, 60, Rect { 0.08, 0.1, 0.3, 0.1 },
            QStringLiteral("Open the settings"), TextStyleDef::defaults().at(1).id, std::nullopt);
        // Styles are picked by position, here and for the other two callouts, so reordering the
        // default lists would change what this scene measures.
        Callout spotlight(QUuid::createUuid(), CalloutKind::shape, 0, 60, Rect { 0.55, 0.2, 0.25, 0.3 },
            QString(), std::nullopt, shapes.at(3).id);
        Callout blur(QUuid::createUuid(), CalloutKind::shape, 0, 60, Rect { 0.1, 0.6, 0.25, 0.15 }, QString(),
            std::nullopt, shapes.at(4).id);
        project.edits.callouts = { text, spotlight, blur };
        project.edits.captions.enabled = true;
        project.edits.keystrokes.enabled = true;
        Transcript words;
        // 200 words at 0.3 s steps fill the 60 s, each lasting 0.25 s with a gap of 0.05 s. This
        // keeps a caption source present at whatever time is rendered.
        for (int i = 0; i < 200; ++i) {
            TranscriptWord w;
            w.text = i % 3 ? QStringLiteral("settings") : QStringLiteral("open");
            w.start = i * 0.3;
            w.duration = 0.25;
            words.words.append(w);
        }
        transcript = words;
        for (int i = 0; i < 60; ++i) {
            InputEvent key;
            key.t = i + 0.5;
            key.type = InputEventType::key;
            key.keyCode = 1;
            key.chars = QStringLiteral("s");
            key.mods = QStringList { QStringLiteral("cmd") };
            events.append(key);
        }
        // The keys were appended after all pointer events, so the list must be put back in time
        // order. The stable sort keeps the earlier entry first on a tie: at 0.5 s the move stays
        // ahead of the key.
        std::stable_sort(
            events.begin(), events.end(), [](const InputEvent &a, const InputEvent &b) { return a.t < b.t; });
        break;
    }
    case SceneKind::overlayLane:
        fixture.overlay = screenPicture(QSize(canvas.width(), canvas.height()));
        // Inverting the colours makes the overlay differ from the recording beneath it.
        fixture.overlay.invertPixels();
        break;
    }
    fixture.scene = RenderScene::make(project, events, hasCamera, std::nullopt, transcript);
    return fixture;
}

void renderFrames(benchmark::State &state, SceneKind kind, QSize canvasSize)
{
    // Built once per scene and size; every repetition renders the next frame of the playback.
    static std::map<std::pair<int, int>, std::pair<Fixture, double>> fixtures;
    // Height alone stands for the size, which works while the registered sizes have different
    // heights. Two sizes of equal height would share one fixture.
    const auto key = std::make_pair(int(kind), canvasSize.height());
    if (!fixtures.count(key))
        fixtures[key] = { makeFixture(kind, canvasSize), 5.0 };
    const Fixture &fixture = fixtures[key].first;
    // A reference into the cache, so the advance below survives this call. With one frame per
    // repetition, 60 repetitions play from 5 s to about 6 s.
    double &t = fixtures[key].second;
    // Kept between calls and replaced when the size changes, so allocating the canvas is not part
    // of the timed loop.
    static QImage canvas;
    if (canvas.size() != canvasSize)
        canvas = QImage(canvasSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        Compositor::renderInto(
            canvas, *fixture.scene, fixture.screen, fixture.camera, t, false, fixture.overlay);
        benchmark::DoNotOptimize(canvas.constBits());
        t += 1.0 / 60;
    }
}

double percentile95(const std::vector<double> &values)
{
    // Sorting needs a copy, as the library hands over its samples as const.
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    // For 60 samples the index is 57, the third largest; for 20 it is 19, the largest. The bound
    // keeps the index inside the list, and an empty list gives 0.
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(0.95 * double(v.size())))];
}

void registerAll()
{
    const std::pair<const char *, SceneKind> scenes[] = {
        { "solid", SceneKind::solid },
        { "default_look", SceneKind::defaultLook },
        { "blur_camera", SceneKind::blurredCamera },
        { "zoom_callouts_caption_chip", SceneKind::zoomedOverlays },
        { "overlay_lane", SceneKind::overlayLane },
    };
    const std::pair<const char *, QSize> sizes[]
        = { { "720p", QSize(1280, 720) }, { "1080p", QSize(1920, 1080) }, { "2160p", QSize(3840, 2160) } };
    for (const auto &[sceneName, kind] : scenes) {
        for (const auto &[sizeName, size] : sizes) {
            // Yields names such as frame/solid/720p, so a filter can select one scene or one size.
            const std::string name = std::string("frame/") + sceneName + "/" + sizeName;
            // One iteration per repetition makes each sample a single frame, which the percentile
            // needs; more iterations would average frames together. The largest size gets 20
            // samples instead of 60 to limit the run time.
            benchmark::RegisterBenchmark(name.c_str(), renderFrames, kind, size)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1)
                ->Repetitions(size.height() > 1080 ? 20 : 60)
                ->ComputeStatistics("p95", percentile95)
                ->MeasureProcessCPUTime()
                ->ReportAggregatesOnly(true);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    // One core, as one preview compositor thread has.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    // Process id 0 means the calling thread. Threads started later inherit its mask, so this has
    // to come before Qt or the renderer can start any.
    sched_setaffinity(0, sizeof(one), &one);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Registration has to be complete before the run call below, which executes what is registered
    // by then.
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
