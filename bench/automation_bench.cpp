// Everything the render scene derives from a one-hour recording each time it is rebuilt: both cursor
// paths, the typing speed-ups, the keystroke chips and the caption cues. Goal: under 200 ms on one core,
// with the two cursor tracks under 64 MB together.
#include "core/automation/caption_grouper.h"
#include "core/automation/cursor_path.h"
#include "core/automation/keystroke_chips.h"
#include "core/automation/typing_detector.h"
#include "core/automation/zoom_generator.h"

#include "support/input_event_fixtures.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

using namespace corvelle;

// Times the scene automation over one synthetic hour, first as a whole and then part by part. The
// cases that work on the hour read the same shared recording, which is built on first use and
// stays constant afterwards. They fetch it before their timing loop, so generating it does not
// count. Result sizes are noted during the loop and published as counters once it has ended. The
// damaged-file case brings its own three events instead.
constexpr double hour = 3600;

struct Recording {
    QList<InputEvent> events = fixtures::syntheticSession(hour, 11, 124);
    QList<TranscriptWord> words = fixtures::syntheticWords(hour, 12);
    QList<TimeRange> speech;
    QList<SpeedSegment> speeds;

    Recording()
    {
        // Each minute gets speech and a speed segment that do not overlap: for i = 1 speech runs
        // from 65 to 85 s and the segment from 90 to 100 s. The last segment ends at 3580 s,
        // inside the hour.
        for (int i = 0; i < 60; ++i) {
            speech.push_back(TimeRange(60.0 * i + 5, 60.0 * i + 25));
            speeds.push_back(SpeedSegment(60.0 * i + 30, 60.0 * i + 40, 2, false, true));
        }
    }
};

const Recording &recording()
{
    // A function-local static is built on the first call, so a run filtered down to bogusDuration
    // does not pay for the hour.
    static const Recording r;
    return r;
}

double trackMegabytes(const CursorPath &path)
{
    return double(path.trackBytes()) / (1024.0 * 1024.0);
}

void renderSceneAutomation(benchmark::State &state)
{
    const Recording &r = recording();
    double megabytes = 0;
    qsizetype chips = 0, cues = 0, speedUps = 0;
    for (auto _ : state) {
        // The drawn path takes smoothing ranges derived from the speed segments, while the follow
        // path below takes an empty list. The two tracks therefore have to be built separately.
        const auto drawn
            = std::make_shared<const CursorPath>(r.events, hour, 0.6, CursorSmoothing::ranges(r.speeds));
        const auto follow = std::make_shared<const CursorPath>(r.events, hour, 0.95, QList<TimeRange> {});
        const auto typing = TypingDetector::speedSegments(r.events, TypingSpeedUp(), r.speech);
        const auto keyChips = KeystrokeChips::chips(r.events, KeystrokeMode::allKeys);
        const auto captionCues = CaptionGrouper::cues(r.words, 2, CaptionGrouper::maxCharsPerLine);
        // Both tracks are added up because the 64 MB goal is for the pair. The input is the same
        // on each pass, so keeping the last value is enough.
        megabytes = trackMegabytes(*drawn) + trackMegabytes(*follow);
        chips = keyChips.size();
        cues = captionCues.size();
        speedUps = typing.size();
        benchmark::DoNotOptimize(drawn);
        benchmark::DoNotOptimize(follow);
    }
    state.counters["events"] = double(r.events.size());
    state.counters["trackMB"] = megabytes;
    state.counters["chips"] = double(chips);
    state.counters["cues"] = double(cues);
    state.counters["speedUps"] = double(speedUps);
}
// A minimum of two seconds makes the library repeat the rebuild until the average rests on more
// than a few passes.
BENCHMARK(renderSceneAutomation)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void cursorPathOnly(benchmark::State &state)
{
    const Recording &r = recording();
    // Uses the same arguments as the drawn path above, including the smoothing ranges, so the
    // result can be set against the full rebuild.
    for (auto _ : state)
        benchmark::DoNotOptimize(CursorPath(r.events, hour, 0.6, CursorSmoothing::ranges(r.speeds)));
}
BENCHMARK(cursorPathOnly)->Unit(benchmark::kMillisecond);

void keystrokeChipsOnly(benchmark::State &state)
{
    const Recording &r = recording();
    for (auto _ : state)
        benchmark::DoNotOptimize(KeystrokeChips::chips(r.events, KeystrokeMode::allKeys));
}
BENCHMARK(keystrokeChipsOnly)->Unit(benchmark::kMillisecond);

void captionCuesOnly(benchmark::State &state)
{
    const Recording &r = recording();
    for (auto _ : state)
        benchmark::DoNotOptimize(CaptionGrouper::cues(r.words, 2, CaptionGrouper::maxCharsPerLine));
}
BENCHMARK(captionCuesOnly)->Unit(benchmark::kMillisecond);

void zoomGeneration(benchmark::State &state)
{
    const Recording &r = recording();
    // Built outside the loop so that generate() alone is timed.
    const ZoomGenerator generator(2.0, 16.0 / 9.0);
    for (auto _ : state)
        benchmark::DoNotOptimize(generator.generate(r.events, hour));
}
BENCHMARK(zoomGeneration)->Unit(benchmark::kMillisecond);

// A damaged file claiming 1e7 s with a handful of events: held, not sampled.
void bogusDuration(benchmark::State &state)
{
    const QList<InputEvent> events { fixtures::move(1, 0.1, 0.2), fixtures::down(2, 0.3, 0.4),
        fixtures::move(3, 0.8, 0.7) };
    double megabytes = 0;
    for (auto _ : state) {
        // Building the path is part of the timed work, since that is where a claimed length of 1e7
        // s would cost memory. The query at 5e6 s lies in the middle of that length.
        const CursorPath path(events, 1e7, 0.6, {});
        megabytes = trackMegabytes(path);
        benchmark::DoNotOptimize(path.position(5e6));
    }
    state.counters["trackMB"] = megabytes;
}
BENCHMARK(bogusDuration)->Unit(benchmark::kMicrosecond);

// Per-frame queries the renderer makes of the drawn path and the cue list.
void perFrameQueries(benchmark::State &state)
{
    const Recording &r = recording();
    // The path and the cues are prepared before the loop, so the figure covers the four lookups of
    // one frame and no building.
    const CursorPath path(r.events, hour, 0.6, {});
    const auto cues = CaptionGrouper::cues(r.words, 2, 38);
    double t = 0;
    for (auto _ : state) {
        // Time advances by one 60 fps frame per pass and returns to 0 after the hour, about
        // 216,000 passes, so long runs keep asking for times inside the recording.
        t += 1.0 / 60;
        if (t > hour)
            t = 0;
        benchmark::DoNotOptimize(path.position(t));
        benchmark::DoNotOptimize(path.isPressed(t));
        benchmark::DoNotOptimize(path.idleTime(t));
        benchmark::DoNotOptimize(CaptionGrouper::find(t, cues));
    }
}
BENCHMARK(perFrameQueries);

} // namespace

BENCHMARK_MAIN();
