// The timeline's assets for a one-hour recording: a 1080p60 HEVC screen.mov with a key frame every 2 s
// (a 2-minute encode joined 30 times by stream copy, as long takes are) and a one-hour AAC mic.m4a.
// - ffmpegAudio: `ffmpeg -i mic.m4a -f null -`, the yardstick.
// - hourLoad: TimelineAssets::load until both lists are published whole (60 thumbnails, 72,000
//   peaks), with the longest gap of a 16 ms timer on the GUI thread meanwhile (goals: at most 1.5 times
//   ffmpegAudio; no gap over 50 ms). The files' modification time is moved before each run, so the
//   per-clip cache never answers.
// - reorderReload: three recordings whose material is cached, loaded again in another order, until
//   both lists are whole (goal: within 50 ms).
// The media are made once with the ffmpeg command line in $CORVELLE_BENCH_MEDIA (default
// /tmp/corvelle-assets-bench/Hour.corvelle) and kept for later runs; making them takes minutes.
#include "app/timeline/timeline_assets.h"
#include "core/model/project.h"
#include "core/storage/project_bundle.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>

#include <algorithm>

namespace corvelle {
namespace {

QString mediaFolder()
{
    const QString set = qEnvironmentVariable("CORVELLE_BENCH_MEDIA");
    return set.isEmpty() ? QStringLiteral("/tmp/corvelle-assets-bench/Hour.corvelle") : set;
}

bool ffmpeg(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("ffmpeg"), QStringList {QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error")} + arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// screen.mov and mic.m4a in the bundle folder, made when missing; empty when they cannot be made.
QString media()
{
    static const QString folder = [] {
        const QDir dir(mediaFolder());
        QDir().mkpath(dir.path());
        const QString screen = dir.filePath(QStringLiteral("screen.mov"));
        const QString mic = dir.filePath(QStringLiteral("mic.m4a"));
        if (!QFileInfo::exists(screen)) {
            const QString part = dir.filePath(QStringLiteral("part.mov"));
            const QString list = dir.filePath(QStringLiteral("parts.txt"));
            QFile file(list);
            if (!file.open(QIODevice::WriteOnly))
                return QString();
            for (int i = 0; i < 30; ++i)
                file.write("file 'part.mov'\n");
            file.close();
            const bool made = ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                  QStringLiteral("testsrc2=size=1920x1080:rate=60"), QStringLiteral("-t"), QStringLiteral("120"),
                                  QStringLiteral("-c:v"), QStringLiteral("libx265"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                                  QStringLiteral("-x265-params"), QStringLiteral("keyint=120:min-keyint=120:bframes=0:log-level=error"),
                                  QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-tag:v"), QStringLiteral("hvc1"), part})
                && ffmpeg({QStringLiteral("-f"), QStringLiteral("concat"), QStringLiteral("-safe"), QStringLiteral("0"), QStringLiteral("-i"),
                    list, QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-tag:v"), QStringLiteral("hvc1"), screen});
            QFile::remove(part);
            QFile::remove(list);
            if (!made)
                return QString();
        }
        if (!QFileInfo::exists(mic)
            && !ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("sine=frequency=220:sample_rate=48000,tremolo=f=0.5:d=0.9"), QStringLiteral("-t"), QStringLiteral("3600"),
                QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"),
                QStringLiteral("64k"), mic}))
            return QString();
        return dir.path();
    }();
    return folder;
}

Clip hourClip(double duration)
{
    Clip clip(duration, Size {1920, 1080}, Rect {0, 0, 1920, 1080}, SourceKind::display, QStringLiteral("Display"));
    clip.micFile = QStringLiteral("mic.m4a");
    return clip;
}

// A new modification time for both files, so the per-clip cache has nothing for them.
void touchMedia(const QString &folder)
{
    static int step = 0;
    const QDateTime when = QDateTime::currentDateTime().addSecs(++step);
    for (const QString &name : {QStringLiteral("screen.mov"), QStringLiteral("mic.m4a")}) {
        QFile file(QDir(folder).filePath(name));
        if (file.open(QIODevice::ReadWrite))
            file.setFileTime(when, QFileDevice::FileModificationTime);
    }
}

struct LoadResult {
    double seconds = 0;
    double worstGapMs = 0;
    bool complete = false;
};

// Loads and runs the event loop until each list has been published `jobs` times after the load's
// emptying, timing a 16 ms timer on the way.
LoadResult loadWhole(TimelineAssets &assets, const ProjectBundle &bundle, const QList<Clip> &clips)
{
    int thumbs = 0;
    int peaks = 0;
    const int jobs = int(clips.size());
    QEventLoop loop;
    const auto check = [&] {
        if (thumbs > jobs && peaks > jobs)
            loop.quit();
    };
    const auto a = QObject::connect(&assets, &TimelineAssets::thumbnailsChanged, [&] { ++thumbs; check(); });
    const auto b = QObject::connect(&assets, &TimelineAssets::peaksChanged, [&] { ++peaks; check(); });
    LoadResult result;
    QElapsedTimer since;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(16);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        result.worstGapMs = std::max(result.worstGapMs, double(since.nsecsElapsed()) / 1e6);
        since.restart();
    });
    QTimer::singleShot(20 * 60 * 1000, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    since.start();
    ticker.start();
    assets.load(bundle, clips);
    if (!(thumbs > jobs && peaks > jobs))
        loop.exec();
    result.seconds = double(clock.nsecsElapsed()) / 1e9;
    result.complete = thumbs > jobs && peaks > jobs;
    QObject::disconnect(a);
    QObject::disconnect(b);
    return result;
}

void ffmpegAudio(benchmark::State &state)
{
    const QString folder = media();
    if (folder.isEmpty()) {
        state.SkipWithError("the media could not be made");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        ffmpeg({QStringLiteral("-i"), QDir(folder).filePath(QStringLiteral("mic.m4a")), QStringLiteral("-f"), QStringLiteral("null"),
            QStringLiteral("-")});
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(ffmpegAudio)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void hourLoad(benchmark::State &state)
{
    const QString folder = media();
    if (folder.isEmpty()) {
        state.SkipWithError("the media could not be made");
        return;
    }
    const ProjectBundle bundle(folder);
    double worstGap = 0;
    qsizetype thumbnails = 0;
    qsizetype peaks = 0;
    for (auto _ : state) {
        touchMedia(folder);
        TimelineAssets assets;
        const LoadResult result = loadWhole(assets, bundle, {hourClip(3600)});
        if (!result.complete) {
            state.SkipWithError("the load did not finish");
            return;
        }
        state.SetIterationTime(result.seconds);
        worstGap = std::max(worstGap, result.worstGapMs);
        thumbnails = assets.thumbnails().size();
        peaks = assets.peaks().size();
    }
    state.counters["worst_timer_gap_ms"] = worstGap;
    state.counters["thumbnails"] = double(thumbnails);
    state.counters["peaks"] = double(peaks);
}
BENCHMARK(hourLoad)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void reorderReload(benchmark::State &state)
{
    const QString folder = media();
    if (folder.isEmpty()) {
        state.SkipWithError("the media could not be made");
        return;
    }
    const ProjectBundle bundle(folder);
    touchMedia(folder);
    QList<Clip> clips {hourClip(3600), hourClip(600), hourClip(300)};
    TimelineAssets assets;
    if (!loadWhole(assets, bundle, clips).complete) { // fills the cache
        state.SkipWithError("the first load did not finish");
        return;
    }
    for (auto _ : state) {
        std::rotate(clips.begin(), clips.begin() + 1, clips.end());
        const LoadResult result = loadWhole(assets, bundle, clips);
        if (!result.complete) {
            state.SkipWithError("the reload did not finish");
            return;
        }
        state.SetIterationTime(result.seconds);
    }
}
BENCHMARK(reorderReload)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace corvelle

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
