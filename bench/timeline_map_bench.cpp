// Building and querying the timeline map of a long, heavily edited project: the map is rebuilt after
// every edit (sorted once, one sweep) and queried for every rendered frame (binary searches).
#include "core/model/timeline_map.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace corvelle;

// Random starts leave the segments unsorted and free to overlap, so the map gets no help from
// input order. The fixed seed repeats the same project on every run.
struct HeavyProject {
    double duration = 1800;
    Edits edits;
    QList<SpeedSegment> autos;

    explicit HeavyProject(int cuts)
    {
        std::mt19937 random(7);
        std::uniform_real_distribution<double> at(0, duration);
        for (int i = 0; i < cuts; ++i) {
            const double start = at(random);
            edits.cuts.push_back(TimeRange(start, start + 0.5));
        }
        // Integer division sets the mix: 10 cuts come with 2 speed segments here and 5 automatic
        // ones below, 100 cuts with 25 and 50.
        for (int i = 0; i < cuts / 4; ++i) {
            const double start = at(random);
            edits.speeds.push_back(SpeedSegment(start, start + 4, 2, true, true));
        }
        for (int i = 0; i < cuts / 2; ++i) {
            const double start = at(random);
            autos.push_back(SpeedSegment(start, start + 3, 3, false, true));
        }
    }
};

void buildMap(benchmark::State &state)
{
    const HeavyProject project(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(TimelineMap(project.duration, project.edits, project.autos));
}
BENCHMARK(buildMap)->Arg(10)->Arg(100)->Arg(400)->Arg(100'000)->Unit(benchmark::kMillisecond);

// A million cuts, the goal being well under a second per build.
void buildMapMillionCuts(benchmark::State &state)
{
    // A million cuts of 0.01 s cover at most 10,000 of the 36,000 s, so many separate gaps remain
    // for the map to keep.
    Edits edits;
    std::mt19937 random(11);
    const double duration = 36'000;
    std::uniform_real_distribution<double> at(0, duration);
    for (int i = 0; i < 1'000'000; ++i) {
        const double start = at(random);
        edits.cuts.push_back(TimeRange(start, start + 0.01));
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(TimelineMap(duration, edits, {}));
}
BENCHMARK(buildMapMillionCuts)->Unit(benchmark::kMillisecond);

void sourceTimePerFrame(benchmark::State &state)
{
    const HeavyProject project(int(state.range(0)));
    const TimelineMap map(project.duration, project.edits, project.autos);
    // Steps through output time as 60 fps playback would and wraps past the end, so queries stay
    // within the map.
    const double frame = 1.0 / 60;
    double t = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.sourceTime(t));
        t += frame;
        if (t > map.outputDuration())
            t = 0;
    }
    // Reports how many pieces the map holds, to set the query time against.
    state.counters["pieces"] = double(map.pieces.size());
}
BENCHMARK(sourceTimePerFrame)->Arg(10)->Arg(100)->Arg(400)->Arg(100'000);

void outputTimeClamped(benchmark::State &state)
{
    const HeavyProject project(int(state.range(0)));
    const TimelineMap map(project.duration, project.edits, project.autos);
    double s = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.outputTimeClamped(s));
        // Walks source time, hence the wrap at the project's duration and not at the shorter
        // output duration; one lap is about 4,865 queries.
        s += 0.37;
        if (s > project.duration)
            s = 0;
    }
}
BENCHMARK(outputTimeClamped)->Arg(10)->Arg(100)->Arg(400);

} // namespace

BENCHMARK_MAIN();
