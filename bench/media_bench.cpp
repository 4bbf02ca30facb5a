// Media-layer benchmarks on generated recordings like the recorder's (1080p60, no B-frames, a key
// frame every 2 s):
// - seekDecode / ffmpegCli: one frame at a random time, through our decoder (open, seek, decode,
//   convert) and through `ffmpeg -ss T -i FILE -frames:v 1 -f null -`, side by side; compare the
//   medians of the two.
// - composedFrames: sequential composited frames per second of a 1080p composition with the default
//   look, with the peak resident memory of the process while reading.
#include "core/media/composition_reader.h"
#include "core/media/video_frame_source.h"
#include "core/render/composition_builder.h"
#include "core/render/render_scene.h"

#include "support/media_fixture.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <random>

namespace corvelle {
namespace {

// Generates short recordings in one temporary folder and times reading them back, by random seeks
// and in sequence. Each case asks for the bundle of its codec before its loop and skips with an
// error if there is none. The seek cases open the movie afresh on each timed pass. The sequential
// cases pull samples from a reader until it runs dry and work out frames per second from their own
// clock. The folder is a local static, so the bundles are shared between cases and removed at
// normal exit.
QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

// Generated once per codec: 1080p60, 10 s.
QString recording(const QString &codec)
{
    static std::map<QString, QString> made;
    // A failed generation is cached too, as an empty path, so later cases skip at once instead of
    // trying again.
    auto it = made.find(codec);
    if (it != made.end())
        return it->second;
    const QString bundle = QDir(folder().path()).filePath(codec);
    test::MediaFixtureOptions options;
    options.width = 1920;
    options.height = 1080;
    options.videoCodec = codec;
    // Of the codecs used here, libx264 alone gets audio. Its bundle is the one composedFrames
    // reads, with a clip that names audio files.
    options.audio = codec == QLatin1String("libx264");
    const bool ok = test::writeMediaBundle(bundle, options).has_value();
    made[codec] = ok ? bundle : QString();
    return made[codec];
}

double randomTime()
{
    // The fixed seed gives the same series of times in each run with the same cases. Both seek
    // benchmarks draw from this one generator, so they get different times, which is why medians
    // are compared and not single seeks. The range stays inside the 10 s recording.
    static std::mt19937 random(7);
    return std::uniform_real_distribution<double>(0.1, 9.8)(random);
}

void seekDecode(benchmark::State &state, const QString &codec)
{
    const QString bundle = recording(codec);
    if (bundle.isEmpty()) {
        state.SkipWithError("fixture could not be generated");
        return;
    }
    const QString movie = QDir(bundle).filePath(QStringLiteral("screen.mov"));
    for (auto _ : state) {
        VideoFrameSource::Options options;
        options.decoderThreads = 0;
        options.scalerThreads = 4;
        // Constructed inside the loop so that opening the file is timed along with the seek and
        // the decoding, as it is for the command-line tool.
        VideoFrameSource source(movie, 0, options);
        benchmark::DoNotOptimize(source.frameAt(MediaTime::fromSeconds(randomTime())));
    }
}

void ffmpegCli(benchmark::State &state, const QString &codec)
{
    const QString bundle = recording(codec);
    if (bundle.isEmpty()) {
        state.SkipWithError("fixture could not be generated");
        return;
    }
    const QString movie = QDir(bundle).filePath(QStringLiteral("screen.mov"));
    for (auto _ : state) {
        QProcess process;
        // With -ss ahead of -i, ffmpeg seeks in the input instead of decoding from the start up to
        // that time. Starting the process is part of the measured time.
        process.start(QStringLiteral("ffmpeg"),
            { QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                QStringLiteral("-ss"), QString::number(randomTime(), 'f', 4), QStringLiteral("-i"), movie,
                QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"),
                QStringLiteral("null"), QStringLiteral("-") });
        // Blocks until the process ends, for at most 60 s, so the pass covers its whole run.
        process.waitForFinished(60000);
    }
}

// Each seek is timed once per repetition: a warm decoder would hide the cost being measured.
void oneSeekPerRepetition(benchmark::internal::Benchmark *b)
{
    // Gives 25 samples of one seek each and prints their aggregates, the median among them,
    // instead of 25 separate rows.
    b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(25)->ReportAggregatesOnly(true);
}

// Each capture binds a codec to the function and registers it under a name such as
// seekDecode/h264. The decoder and ffmpeg are registered in turn for each codec, so their rows
// appear next to each other.
BENCHMARK_CAPTURE(seekDecode, h264, QStringLiteral("libx264"))
    ->Apply(oneSeekPerRepetition);
BENCHMARK_CAPTURE(ffmpegCli, h264, QStringLiteral("libx264"))
    ->Apply(oneSeekPerRepetition);
BENCHMARK_CAPTURE(seekDecode, hevc, QStringLiteral("libx265"))
    ->Apply(oneSeekPerRepetition);
BENCHMARK_CAPTURE(ffmpegCli, hevc, QStringLiteral("libx265"))
    ->Apply(oneSeekPerRepetition);

double peakResidentMegabytes()
{
    // Reads the peak from the Linux proc file system. Without that file or the VmHWM line the
    // result is 0.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // Skips the six characters of the label and takes the number before the unit: "VmHWM:
        // 204800 kB" gives 204800, which is 200 MB.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

void composedFrames(benchmark::State &state)
{
    const QString bundle = recording(QStringLiteral("libx264"));
    if (bundle.isEmpty()) {
        state.SkipWithError("fixture could not be generated");
        return;
    }
    Clip clip(
        10, Size { 1920, 1080 }, Rect { 0, 0, 1920, 1080 }, SourceKind::display, QStringLiteral("Display"));
    clip.micFile = QStringLiteral("mic.m4a");
    clip.systemAudioFile = QStringLiteral("system.m4a");
    const Project project(QStringLiteral("Bench"), clip);
    auto scene = RenderScene::make(project, {}, false, bundle, std::nullopt);
    const BuiltComposition built = CompositionBuilder::build(bundle, scene, QSizeF(1920, 1080), 60);
    int64_t frames = 0;
    double seconds = 0;
    for (auto _ : state) {
        CompositionReader::Options readerOptions;
        readerOptions.readAudio = false;
        readerOptions.compositorInstances = int(state.range(0));
        CompositionReader reader(built.composition, built.videoComposition, std::nullopt, readerOptions);
        // The clock starts after the reader has been constructed, so the frame rate covers
        // starting it and reading, but not its setup.
        const auto start = std::chrono::steady_clock::now();
        reader.startReading();
        while (auto sample = reader.copyNextVideoSample()) {
            // Touching the pixel pointer keeps the compiler from treating the frame as unused.
            benchmark::DoNotOptimize(sample->image.constBits());
            ++frames;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["fps"] = double(frames) / seconds;
    // The kernel's figure is a high-water mark for the whole process and does not fall between
    // cases. To get the peak of one case, run it alone with a filter.
    state.counters["peakMB"] = peakResidentMegabytes();
}
// The decoding side alone: the same recording read in order through a pass-through composition at
// a tiny size, so the figure is decode, conversion and hand-over only.
void decodedFrames(benchmark::State &state)
{
    const QString bundle = recording(QStringLiteral("libx264"));
    if (bundle.isEmpty()) {
        state.SkipWithError("fixture could not be generated");
        return;
    }
    auto asset = Asset::open(QDir(bundle).filePath(QStringLiteral("screen.mov")));
    auto composition = std::make_shared<Composition>();
    const AssetTrack &video = *asset->firstTrack(MediaType::video);
    // Places the full video range at time zero, so the composition plays the recording from start
    // to end.
    composition->addTrack(MediaType::video)->insertTimeRange(video.timeRange, video, MediaTime::zero());
    VideoComposition look;
    // With 144 output pixels, scaling and drawing cost next to nothing beside the decoding.
    look.renderSize = QSize(16, 9);
    int64_t frames = 0;
    double seconds = 0;
    for (auto _ : state) {
        CompositionReader reader(composition, look, std::nullopt);
        const auto start = std::chrono::steady_clock::now();
        reader.startReading();
        // Each sample is dropped as soon as it arrives; just the count is kept.
        while (reader.copyNextVideoSample())
            ++frames;
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["fps"] = double(frames) / seconds;
}
BENCHMARK(decodedFrames)->Unit(benchmark::kMillisecond)->Iterations(1);

// The argument becomes the number of compositor instances, so the three rows show how throughput
// and memory change with it.
BENCHMARK(composedFrames)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace corvelle

int main(int argc, char **argv)
{
    // Has to precede the application object, which chooses the platform plugin when it is created.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
