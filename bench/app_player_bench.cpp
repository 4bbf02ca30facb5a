// The preview player on generated 1080p60 recordings (no B-frames, a key frame every 2 s), default look:
// - pausedEdit: a document edit that keeps the timeline key (a zoom moved) until the redrawn frame is
//   on the sink; median and p95 (goal: p95 within one 60 Hz frame, 16.7 ms).
// - pausedEditHour: the same on a one-hour project (a 640x360 recording at 5 fps, the pointer sampled
//   at 30 Hz, 300 zooms, 500 callouts, 1,000 cuts) with the zoom drags of the document benchmark; the
//   scene reuses the previous cursor paths, so the same goal holds.
// - pausedSeek / ffmpegSeek: a paused seek to a random time until the exact composed frame is on the
//   sink, against `ffmpeg -ss T -i FILE -frames:v 1 -f null -` at the same times, for H.264 and HEVC;
//   compare the medians (goal: ours at most ffmpeg's).
// - playback: 60 s of playback on the steady clock; the counter `dropped` must stay 0.
// - soundPlayback: 3 s of playback into the sink of a private sound server (a reader on its monitor, as
//   a real device drains it), the played samples the clock. Counters: `rate` the clock's seconds per
//   wall second (goal 1 +- 0.05), `worstLagMs` the furthest a shown frame was from the clock when it
//   landed (goal within a 60 Hz frame and 4 ms, 20.7 ms), `shownPerSecond` (goal 60) and `dropped`
//   (goal at most 3).
#include "bench/hour_project.h"
#include "app/document/player_controller.h"
#include "app/document/project_document.h"

#include "support/media_fixture.h"
#include "support/test_servers.h"
#include "support/test_environment.h"

#include <benchmark/benchmark.h>

#include <QAudioDevice>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

namespace corvelle {
namespace {

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString recording(const QString &codec, double seconds)
{
    static std::map<QString, QString> made;
    const QString key = codec + QString::number(seconds);
    auto it = made.find(key);
    if (it != made.end())
        return it->second;
    const QString bundle = QDir(folder().path()).filePath(key + QStringLiteral(".corvelle"));
    test::MediaFixtureOptions options;
    options.width = 1920;
    options.height = 1080;
    options.seconds = seconds;
    options.videoCodec = codec;
    const bool ok = test::writeMediaBundle(bundle, options).has_value();
    made[key] = ok ? bundle : QString();
    return made[key];
}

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

struct OpenPreview {
    std::unique_ptr<ProjectDocument> document;
    PlayerController player;

    // The steady clock, or the system's default sound output `withSound`.
    explicit OpenPreview(const QString &bundle, bool withSound = false)
    {
        document = std::make_unique<ProjectDocument>(ProjectBundle(bundle));
        if (!withSound)
            player.player()->setAudioDevice(QAudioDevice());
        player.player()->frameSink()->setTargetSize(QSize(1280, 720));
        player.attach(document.get());
        spinUntil([&] { return player.ready() && player.player()->frameSink()->presentedCount() > 0; });
    }
    int frames() const { return player.player()->frameSink()->presentedCount(); }
};

double p95(const std::vector<double> &values)
{
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, size_t(double(sorted.size()) * 0.95))];
}

void pausedEdit(benchmark::State &state)
{
    const QString bundle = recording(QStringLiteral("libx264"), 10);
    if (bundle.isEmpty()) {
        state.SkipWithError("fixture could not be generated");
        return;
    }
    OpenPreview preview(bundle);
    preview.player.seek(4.0);
    spinUntil([&] { return false; }, 500);
    preview.document->mutate(QStringLiteral("zoom.bench"),
        [](Project &p) { p.edits.zooms = { ZoomSegment(2, 6, 2.0, Point { 0.3, 0.3 }, false, false) }; });
    spinUntil([&] { return false; }, 500);
    double x = 0.3;
    for (auto _ : state) {
        x = x > 0.6 ? 0.3 : x + 0.01;
        const int before = preview.frames();
        QElapsedTimer clock;
        clock.start();
        preview.document->mutate(QStringLiteral("zoom.bench"), [x](Project &p) { p.edits.zooms[0].focus = Point { x, 0.4 }; });
        const double edit = double(clock.nsecsElapsed()) / 1e6;
        spinUntil([&] { return preview.frames() > before; });
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        state.counters["editMs"] = edit;
    }
}
BENCHMARK(pausedEdit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(60)
    ->ComputeStatistics("p95", p95)->ReportAggregatesOnly(true);

// A one-hour bundle at a low frame rate, its project carrying an hour's edits and pointer track.
QString hourRecording()
{
    static QString made;
    static bool tried = false;
    if (tried)
        return made;
    tried = true;
    const QString bundle = QDir(folder().path()).filePath(QStringLiteral("hour.corvelle"));
    test::MediaFixtureOptions options;
    options.fps = 5;
    options.seconds = 3600;
    options.audio = false;
    const std::optional<test::MediaFixture> fixture = test::writeMediaBundle(bundle, options);
    if (!fixture)
        return made;
    Project project = fixture->project;
    bench::addHourEdits(project);
    QList<InputEvent> events;
    for (int i = 0; i < 3600 * 30; ++i)
        events.append(InputEvent { .t = i / 30.0, .type = InputEventType::move, .x = 0.5 + 0.3 * std::sin(i * 0.01), .y = 0.5 });
    const ProjectBundle target(bundle);
    target.writeProject(project);
    target.writeEvents(EventLog(events));
    made = bundle;
    return made;
}

void pausedEditHour(benchmark::State &state)
{
    const QString bundle = hourRecording();
    if (bundle.isEmpty()) {
        state.SkipWithError("fixture could not be generated");
        return;
    }
    OpenPreview preview(bundle);
    if (!preview.player.ready() || preview.frames() == 0) {
        state.SkipWithError("the hour's preview showed no frame within 20 s");
        return;
    }
    preview.player.seek(120.0);
    spinUntil([&] { return false; }, 500);
    // The zoom under the playhead, dragged and refocused so that every edit changes the frame.
    const double at = preview.player.currentSourceTime();
    QUuid zoom;
    for (const ZoomSegment &segment : preview.document->project().edits.zooms) {
        if (segment.start <= at && at < segment.end)
            zoom = segment.id;
    }
    if (zoom.isNull()) {
        state.SkipWithError("no zoom under the playhead");
        return;
    }
    const QString key = QStringLiteral("zoom-drag-") + zoom.toString(QUuid::WithoutBraces).toUpper();
    // Each repetition opens the bundle again, which keeps the last repetition's saved edit: carry on from it.
    static double x = 0.3;
    for (auto _ : state) {
        x = x > 0.6 ? 0.3 : x + 0.01;
        const int before = preview.frames();
        QElapsedTimer clock;
        clock.start();
        preview.document->mutate(key, [&](Project &p) {
            for (ZoomSegment &segment : p.edits.zooms) {
                if (segment.id == zoom) {
                    segment.start = at - 1.5 - x;
                    segment.focus = Point { x, 0.4 };
                }
            }
        });
        const double edit = double(clock.nsecsElapsed()) / 1e6;
        spinUntil([&] { return preview.frames() > before; }, 5000);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        state.counters["editMs"] = edit;
    }
}
BENCHMARK(pausedEditHour)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(30)
    ->ComputeStatistics("p95", p95)->ReportAggregatesOnly(true);

// Both sides draw the same times, one sequence per codec.
std::vector<double> seekTimes()
{
    std::mt19937 random(11);
    std::vector<double> times;
    for (int i = 0; i < 200; ++i)
        times.push_back(std::uniform_real_distribution<double>(0.1, 9.8)(random));
    return times;
}

// The open previews of the seek benchmarks, kept across repetitions; main empties it while the
// QApplication still exists, as a player torn down after it would touch freed Qt state.
std::map<QString, std::unique_ptr<OpenPreview>> &seekPreviews()
{
    static std::map<QString, std::unique_ptr<OpenPreview>> previews;
    return previews;
}

void pausedSeek(benchmark::State &state, const QString &codec)
{
    const QString bundle = recording(codec, 10);
    if (bundle.isEmpty()) {
        state.SkipWithError("fixture could not be generated");
        return;
    }
    static std::map<QString, size_t> next;
    auto &preview = seekPreviews()[codec];
    if (!preview)
        preview = std::make_unique<OpenPreview>(bundle);
    const std::vector<double> times = seekTimes();
    for (auto _ : state) {
        const double t = times[next[codec]++ % times.size()];
        const int before = preview->frames();
        QElapsedTimer clock;
        clock.start();
        preview->player.seek(t);
        spinUntil([&] { return preview->frames() > before; });
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}

void ffmpegSeek(benchmark::State &state, const QString &codec)
{
    const QString bundle = recording(codec, 10);
    if (bundle.isEmpty()) {
        state.SkipWithError("fixture could not be generated");
        return;
    }
    static std::map<QString, size_t> next;
    const std::vector<double> times = seekTimes();
    const QString movie = QDir(bundle).filePath(QStringLiteral("screen.mov"));
    for (auto _ : state) {
        const double t = times[next[codec]++ % times.size()];
        QElapsedTimer clock;
        clock.start();
        QProcess process;
        process.start(QStringLiteral("ffmpeg"),
            { QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-ss"),
                QString::number(t, 'f', 4), QStringLiteral("-i"), movie, QStringLiteral("-frames:v"), QStringLiteral("1"),
                QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-") });
        process.waitForFinished(60000);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}

void seekRepetitions(benchmark::internal::Benchmark *b)
{
    b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(25)->ReportAggregatesOnly(true);
}
BENCHMARK_CAPTURE(pausedSeek, h264, QStringLiteral("libx264"))->Apply(seekRepetitions);
BENCHMARK_CAPTURE(ffmpegSeek, h264, QStringLiteral("libx264"))->Apply(seekRepetitions);
BENCHMARK_CAPTURE(pausedSeek, hevc, QStringLiteral("libx265"))->Apply(seekRepetitions);
BENCHMARK_CAPTURE(ffmpegSeek, hevc, QStringLiteral("libx265"))->Apply(seekRepetitions);

void playback(benchmark::State &state)
{
    const QString bundle = recording(QStringLiteral("libx264"), 60);
    if (bundle.isEmpty()) {
        state.SkipWithError("fixture could not be generated");
        return;
    }
    OpenPreview preview(bundle);
    for (auto _ : state) {
        const int before = preview.frames();
        preview.player.togglePlay();
        spinUntil([&] { return !preview.player.isPlaying(); }, 90000);
        state.counters["dropped"] = preview.player.player()->droppedFrames();
        state.counters["shown"] = preview.frames() - before;
        preview.player.seek(0);
    }
}
BENCHMARK(playback)->Unit(benchmark::kSecond)->Iterations(1);

void soundPlayback(benchmark::State &state)
{
    test::PulseServer pulse;
    const QString bundle = recording(QStringLiteral("libx264"), 10);
    if (!pulse.isRunning() || bundle.isEmpty()) {
        state.SkipWithError("no sound server or fixture");
        return;
    }
    pulse.setAsDefault();
    QProcess monitor;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_SERVER"), pulse.server());
    monitor.setProcessEnvironment(environment);
    monitor.start(QStringLiteral("parec"), { QStringLiteral("--device=speakers.monitor"), QStringLiteral("--format=s16le"),
        QStringLiteral("--rate=48000"), QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20") });
    monitor.waitForStarted();
    spinUntil([&] { return false; }, 1500); // the null sink's latency settles with a reader on its monitor
    OpenPreview preview(bundle, true);
    PlayerFrameSink *sink = preview.player.player()->frameSink();
    double worstLag = 0;
    QObject::connect(sink, &PlayerFrameSink::frameReady, [&] {
        if (preview.player.player()->isPlaying() && preview.player.currentTime() >= 0.3)
            worstLag = std::max(worstLag, std::fabs(preview.player.player()->clockSeconds() - sink->frameTime().seconds()));
    });
    for (auto _ : state) {
        preview.player.togglePlay();
        spinUntil([&] { return preview.player.currentTime() > 0.3; });
        const double from = preview.player.player()->currentTime().seconds();
        const int shownBefore = preview.frames();
        const int droppedBefore = preview.player.player()->droppedFrames();
        QElapsedTimer wall;
        wall.start();
        spinUntil([&] { return false; }, 3000);
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        state.counters["rate"] = (preview.player.player()->currentTime().seconds() - from) / seconds;
        state.counters["shownPerSecond"] = (preview.frames() - shownBefore) / seconds;
        state.counters["dropped"] = preview.player.player()->droppedFrames() - droppedBefore;
        state.counters["worstLagMs"] = worstLag * 1000;
        state.counters["followsSound"] = preview.player.player()->followsAudioClock() ? 1 : 0;
        preview.player.togglePlay();
    }
    monitor.terminate();
    monitor.waitForFinished();
}
BENCHMARK(soundPlayback)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
} // namespace corvelle

int main(int argc, char **argv)
{
    corvelle::test::TestEnvironment environment;
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    corvelle::seekPreviews().clear();
    return 0;
}
