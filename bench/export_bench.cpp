// Encoding throughput of the video writer at 1080p60: one encoder instance against parallel closed-GOP
// segments, on synthetic screen-like frames (static text blocks with a moving window).
#include "core/media/video_writer.h"
#include "core/media/composition_reader.h"
#include "core/model/project.h"
#include "core/render/composition_builder.h"
#include "core/render/exporter.h"
#include "core/render/render_scene.h"
#include "core/storage/project_bundle.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <QFile>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

using namespace corvelle;

namespace {

// Measures the video writer by default, and with --make-bundle or --dump-gif-frames does one
// fixture job and exits instead. In the benchmark, worker threads share one writer and take whole
// segments from an atomic counter. Each worker writes the frames of its segment in order and then
// ends that segment; the writer is finished after the workers have joined. The pictures they
// encode are drawn once and read by every worker. The two fixture jobs meet in the bundle folder:
// one writes a project there, the other renders such a project to raw frames.
const std::vector<QImage> &frames()
{
    // Workers may arrive here together on the first call. Initialisation of a local static lets
    // one of them draw while the others wait, and after that the list is just read.
    static const std::vector<QImage> images = [] {
        std::vector<QImage> list;
        for (int k = 0; k < 30; ++k) {
            QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(236, 238, 242));
            QPainter p(&image);
            for (int row = 0; row < 40; ++row)
                p.fillRect(80, 40 + row * 25, 600 + (row * 37) % 500, 10, QColor(60, 60, 70));
            // The window moves 12 px right and 5 px down per picture. At k = 29 it spans x 1048 to
            // 1688 and y 445 to 845, still inside the frame.
            p.fillRect(700 + 12 * k, 300 + 5 * k, 640, 400, QColor(40, 90, 200));
            p.drawText(720 + 12 * k, 340 + 5 * k, QStringLiteral("frame %1").arg(k));
            // The painter is still active on the image, so Qt makes a deep copy here rather than
            // sharing the pixels.
            list.push_back(image);
        }
        return list;
    }();
    return images;
}

void encode(benchmark::State &state)
{
    const int workers = int(state.range(0));
    const int total = 240;
    // hardware_concurrency() may return 0 when the count is unknown, hence the floor of 1 before
    // the division below.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (auto _ : state) {
        // Declared before the writer, so it is destroyed after it and the folder outlives the open
        // output file.
        QTemporaryDir dir;
        VideoWriterSettings s;
        s.path = dir.filePath(QStringLiteral("bench.mp4"));
        s.fps = 60;
        s.keyFrameInterval = 120;
        s.videoBitrate = 25'200'000;
        // Several workers split the cores between them: 16 cores and 4 workers give 4 threads
        // each, while 2 cores and 4 workers would give 0 and are raised to 1. A single worker
        // passes 0 instead of a count.
        s.encoderThreads = workers == 1 ? 0 : int(std::max(1u, cores / unsigned(workers)));
        VideoWriter writer(s);
        std::atomic<int> next{0};
        // Rounds up so that a short last segment still counts: 240 frames at 120 per segment give
        // 2, and 241 would give 3.
        const int segments = (total + s.keyFrameInterval - 1) / s.keyFrameInterval;
        std::vector<std::thread> threads;
        for (int w = 0; w < workers; ++w) {
            threads.emplace_back([&] {
                // The atomic increment hands each segment to exactly one worker, and a worker that
                // finds none left leaves the loop. Segment 1 covers frames 120 to 239.
                for (int seg = next++; seg < segments; seg = next++) {
                    for (int k = seg * s.keyFrameInterval; k < std::min(total, (seg + 1) * s.keyFrameInterval); ++k) {
                        // The 30 pictures repeat, so frame 125 shows picture 5. The frame number
                        // passed to the writer stays the position in the whole video.
                        const QImage &f = frames()[size_t(k) % frames().size()];
                        writer.writeVideoFrame(k, f.constBits(), f.bytesPerLine());
                    }
                    writer.endSegment(seg);
                }
            });
        }
        // Joining first guarantees that no worker is still writing when finish() runs, and that
        // the locals captured by reference outlive the threads.
        for (auto &t : threads)
            t.join();
        writer.finish();
    }
    // The library divides a rate counter by the elapsed time, so the frames of all iterations have
    // to be multiplied in here.
    state.counters["fps"] = benchmark::Counter(double(total) * double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

// Wall-clock time is needed because the encoding runs on other threads, which the CPU time of the
// main thread would miss.
BENCHMARK(encode)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The fixture bundles of bench/export_bench.sh: screen.mov (and mic.m4a, camera.mov) from a folder.
//   edge: edge-to-edge look, no cursor, no zoom, so the export reproduces the source
//   full: the default look with a zoom, a moving cursor and a camera bubble
//   gif:  edge-to-edge, the first 10 s, format GIF
int makeBundle(const QString &path, const QString &kind, const QString &media)
{
    QDir().mkpath(path);
    const ProjectBundle bundle(path);
    // QFile::copy does not replace an existing target, so making a bundle again in the same folder
    // keeps the media files already there.
    for (const char *name : {"screen.mov", "mic.m4a", "camera.mov"})
        QFile::copy(media + QLatin1Char('/') + QLatin1String(name), path + QLatin1Char('/') + QLatin1String(name));
    Clip clip(20.0, Size{1920, 1080}, Rect{0, 0, 1920, 1080}, SourceKind::display, QStringLiteral("Display"));
    clip.micFile = QStringLiteral("mic.m4a");
    Project project(QStringLiteral("Bench"), clip);
    project.edits.autoZoom.enabled = false;
    if (kind == QLatin1String("full")) {
        project.clips[0].cameraFile = QStringLiteral("camera.mov");
        project.edits.zooms.append(ZoomSegment(5, 12, 2, Point{0.4, 0.4}, true, false));
        QList<InputEvent> events;
        // The inclusive bound gives 1201 moves from 0 to 20 s, matching the clip length. The
        // pointer stays within 0.2 to 0.8 across and 0.25 to 0.75 down.
        for (int i = 0; i <= 20 * 60; ++i) {
            InputEvent move;
            move.t = i / 60.0;
            move.type = InputEventType::move;
            move.x = 0.5 + 0.3 * std::sin(move.t * 0.7);
            move.y = 0.5 + 0.25 * std::cos(move.t * 0.5);
            events.append(move);
        }
        bundle.writeEvents(EventLog(events));
    } else {
        // Both edge and gif come through here, as does any other kind that is not full.
        project.look.padding = 0;
        project.look.cornerRadius = 0;
        project.look.shadow = 0;
        project.cursor.kind = CursorKind::hidden;
    }
    if (kind == QLatin1String("gif")) {
        project.edits.trimEnd = 10.0;
        project.exportSettings.format = ExportFormat::gif;
    }
    bundle.writeProject(project);
    return 0;
}

// The frames a GIF export of the bundle renders (its render size at 15 fps), as raw RGB24 on a file:
// the reference that the GIF's and ffmpeg's palettes are measured against.
int dumpGifFrames(const QString &bundlePath, const QString &out)
{
    const ProjectBundle bundle(bundlePath);
    const Project project = bundle.readProject();
    bool hasCamera = false;
    // A camera counts when a clip names one and the file is really in the bundle.
    for (const Clip &clip : project.clips)
        hasCamera = hasCamera || (clip.cameraFile && bundle.exists(*clip.cameraFile));
    const auto scene = RenderScene::make(project, bundle.readCombinedEvents(project.clips).events, hasCamera, bundle.url,
                                         bundle.readTranscript());
    ExportSettings settings = project.exportSettings;
    // Set before the spec is built, because the render size and frame rate used below are taken
    // from the spec.
    settings.format = ExportFormat::gif;
    const ExportJobSpec spec(settings, project.look.canvasAspect, out);
    const BuiltComposition built = CompositionBuilder::build(bundle.url, scene, spec.renderSize(), int(spec.fps()));
    CompositionReader::Options options;
    options.readAudio = false;
    CompositionReader reader(built.composition, built.makeVideoComposition(spec.renderSize(), int(spec.fps()), true),
                             std::nullopt, options);
    reader.setTimeRange(MediaTimeRange(MediaTime::zero(), built.duration));
    reader.startReading();
    QFile file(out);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    while (auto sample = reader.copyNextVideoSample()) {
        const QImage rgb = sample->image.convertToFormat(QImage::Format_RGB888);
        // Qt pads each scan line to a multiple of four bytes, so rows are written one by one
        // without the padding: a 641 px row is 1923 bytes of data in a 1924-byte line.
        for (int y = 0; y < rgb.height(); ++y)
            file.write(reinterpret_cast<const char *>(rgb.constScanLine(y)), rgb.width() * 3);
    }
    // The loop ends on a failure as well as at the end of the video, so the status decides the
    // exit code.
    return reader.status() == CompositionReader::Status::failed ? 1 : 0;
}

int main(int argc, char **argv)
{
    // Must be set before the application object is created, which is when Qt picks its platform
    // plugin. The offscreen one needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The fixture jobs are tested before the benchmark library sees the arguments, and each needs
    // its exact argument count. Anything else falls through to the benchmarks.
    if (argc == 4 && std::strcmp(argv[1], "--dump-gif-frames") == 0)
        return dumpGifFrames(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc == 5 && std::strcmp(argv[1], "--make-bundle") == 0)
        return makeBundle(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
