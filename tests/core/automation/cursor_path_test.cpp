/*
 * Checks a cursor track that is built once from input events and then asked for position, press
 * state, idle time, visibility and click effects at any time. ReferenceTrack redoes the
 * interpolation and the spring over the whole duration at 240 steps per second, and the stored
 * path, which keeps fewer samples, has to agree with it to 1e-12. Other tests pin single rules
 * with hand-worked numbers. The last ones feed in huge durations, far-off or non-finite event
 * times, overflowing coordinates and a flood of clicks, and bound what is stored or returned.
 */
#include "core/automation/cursor_path.h"

#include "support/input_event_fixtures.h"

#include <limits>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace corvelle;
using namespace corvelle::fixtures;

namespace {

// The track sampled over the whole duration, written as plainly as possible, to hold the stored path
// against.
struct ReferenceTrack {
    std::vector<double> xs, ys;

    // Works in three passes: collect the pointer events that have coordinates, lay them on the 240
    // per second grid, then run the spring over that grid in place. At least one such event must
    // be given, since samples.front() is read without a check.
    ReferenceTrack(QList<InputEvent> events, double duration, double smoothing, const QList<TimeRange> &boost)
    {
        QList<InputEvent> samples;
        std::vector<double> downs;
        for (const InputEvent &e : events) {
            const bool pointer = e.type == InputEventType::move || e.type == InputEventType::drag
                || e.type == InputEventType::down || e.type == InputEventType::up;
            if (pointer && e.x && e.y)
                samples.push_back(e);
            if (e.type == InputEventType::down && e.x && e.y)
                downs.push_back(e.t);
        }
        // A stable sort keeps recorded order for equal times, so of several samples at one instant
        // the last recorded becomes samples[a - 1] and sets the position.
        std::stable_sort(samples.begin(), samples.end(), [](auto &a, auto &b) { return a.t < b.t; });
        std::sort(downs.begin(), downs.end());
        // Rounding up makes the grid reach the end of the duration, and both ends are included:
        // one second gives n = 240 and 241 samples.
        const long n = long(std::ceil(duration * 240));
        // Index of the first sample later than T. T only grows, so the index never moves back and
        // the pass stays linear.
        qsizetype a = 0;
        for (long j = 0; j <= n; ++j) {
            const double T = double(j) / 240;
            while (a < samples.size() && samples[a].t <= T)
                ++a;
            double x, y;
            if (T <= samples.front().t) {
                x = *samples.front().x;
                y = *samples.front().y;
            } else if (a == samples.size()) {
                x = *samples.back().x;
                y = *samples.back().y;
            } else {
                const auto &p = samples[a - 1];
                const auto &q = samples[a];
                const double d = q.t - p.t;
                // A gap above 0.25 s holds the earlier point until T reaches the next sample and
                // the index moves on. A gap of exactly 0.25 s still glides.
                if (d >= 0.000001 && d > 0.25) {
                    x = *p.x;
                    y = *p.y;
                } else {
                    // The floor on d keeps the divisor away from zero for samples at almost the
                    // same time.
                    const double g = (T - p.t) / std::max(d, 0.000001);
                    x = *p.x + (*q.x - *p.x) * g;
                    y = *p.y + (*q.y - *p.y) * g;
                }
            }
            xs.push_back(x);
            ys.push_back(y);
        }
        const double s = std::clamp(smoothing, 0.0, 1.0);
        // Below 0.01 the raw track is the result, unless there is a boost range. With one, the
        // spring runs over the whole track, even at times the range does not touch.
        if (s < 0.01 && boost.empty())
            return;
        // The spring starts at rest on the first point, so a still target gives no movement at the
        // start.
        double px = xs[0], py = ys[0], vx = 0, vy = 0;
        const double dt = 1.0 / 240;
        for (long j = 0; j <= n; ++j) {
            const double T = double(j) / 240;
            // A base of 0.95 or more is used as it is; boost applies just to lower values.
            const double eff = s < 0.95 && !boost.empty() ? CursorSmoothing::smoothing(T, s, boost) : s;
            // Stiffness falls linearly from 40 without smoothing to 7 at full smoothing; 0.6 gives
            // 40 - 19.8 = 20.2.
            double w = 40 - 33 * eff;
            // With the presses sorted, the first one at or after T - 0.12 is the single candidate
            // to test. Close to a press the stiffness is at least 45, so the cursor follows its
            // target more tightly there.
            const auto near = std::lower_bound(downs.begin(), downs.end(), T - 0.12);
            if (near != downs.end() && std::abs(*near - T) < 0.12)
                w = std::max(w, 45.0);
            // A critically damped spring. Velocity is updated first and the position then uses the
            // new velocity; swapping the two would change the results that the stored path is
            // compared with. Writing back into xs[j] is fine because later steps read later
            // targets and the carried px and vx.
            vx += (w * w * (xs[j] - px) - 2 * w * vx) * dt;
            px += vx * dt;
            vy += (w * w * (ys[j] - py) - 2 * w * vy) * dt;
            py += vy * dt;
            xs[j] = px;
            ys[j] = py;
        }
    }

    // Interpolates between grid samples. Times outside the track clamp to its first or last
    // sample, and at the last one k equals i, so nothing past the end is read.
    Point at(double t) const
    {
        const double f = std::max(std::min(t * 240, double(xs.size() - 1)), 0.0);
        const std::size_t i = std::size_t(f);
        const std::size_t k = std::min(i + 1, xs.size() - 1);
        return { xs[i] + (f - i) * (xs[k] - xs[i]), ys[i] + (f - i) * (ys[k] - ys[i]) };
    }
};

void expectNear(Point a, Point b, double tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
}

} // namespace

TEST(CursorPath, EmptyWithoutPointerSamplesOrDuration)
{
    // A key event gives no cursor position, so a duration alone is not enough to build a track.
    const CursorPath keysOnly({ key(1, 0, "a") }, 10, 0.6, {});
    EXPECT_TRUE(keysOnly.isEmpty());
    EXPECT_FALSE(keysOnly.position(1).has_value());

    // Without a duration the track is empty, but clicks, presses and idle times still answer.
    const CursorPath noDuration({ move(0.2, 0.1, 0.1), down(1, 0.4, 0.4), up(1.2, 0.4, 0.4) }, 0, 0.6, {});
    EXPECT_TRUE(noDuration.isEmpty());
    EXPECT_FALSE(noDuration.position(1).has_value());
    EXPECT_EQ(noDuration.clicks().size(), 1u);
    EXPECT_EQ(noDuration.activeClicks(1.1, 0.55).size(), 1u);
    EXPECT_TRUE(noDuration.isPressed(1.1));
    // Idle time counts from the latest event, here the release at 1.2, not from the press at 1.
    EXPECT_DOUBLE_EQ(noDuration.idleTime(2.0), 0.8);
}

TEST(CursorPath, ResamplesHoldingBeforeTheFirstSample)
{
    const CursorPath path({ move(0.5, 0.2, 0.3), move(0.6, 0.4, 0.3) }, 1, 0, {});
    EXPECT_EQ(path.sampleCount(), 241);
    for (double t : { 0.0, 0.1, 0.25, 0.5 })
        EXPECT_EQ(*path.position(t), (Point { 0.2, 0.3 })) << t;
    // 0.55 is grid step 132, halfway between the two moves: 0.2 + 0.5 * 0.2 = 0.3.
    expectNear(*path.position(0.55), Point { 0.3, 0.3 }, 1e-12);
    EXPECT_EQ(*path.position(5.0), (Point { 0.4, 0.3 })); // past the end: the last sample
    EXPECT_EQ(*path.position(-1.0), (Point { 0.2, 0.3 }));
}

TEST(CursorPath, GlidesAcrossShortGapsAndJumpsAcrossLongOnes)
{
    // 0.3 s apart: hold, then jump when the second sample is reached.
    const CursorPath jump({ move(1.0, 0.0, 0.0), move(1.3, 1.0, 1.0) }, 2, 0, {});
    EXPECT_EQ(*jump.position(1.2), (Point { 0.0, 0.0 }));
    EXPECT_EQ(*jump.position(1.3), (Point { 1.0, 1.0 }));
    // 0.25 s apart: a straight glide.
    const CursorPath glide({ move(1.0, 0.0, 0.0), move(1.25, 1.0, 1.0) }, 2, 0, {});
    // 1.125 and 1.2 are steps 270 and 288, so these values come straight from the glide: 0.125 /
    // 0.25 = 0.5 and 0.2 / 0.25 = 0.8.
    expectNear(*glide.position(1.125), Point { 0.5, 0.5 }, 1e-12);
    expectNear(*glide.position(1.2), Point { 0.8, 0.8 }, 1e-12);
}

// One step toward a target that jumps from 0 to 1 moves the spring by omega^2 dt^2.
TEST(CursorPath, SpringStiffnessFollowsSmoothingBoostAndClicks)
{
    struct Case {
        const char *name;
        double smoothing;
        QList<TimeRange> boost;
        bool click;
        double omega; // 0: unsmoothed, the track jumps to the target
    };
    // The expected stiffness is 40 - 33 * smoothing after clamping to 0..1, so 2.0 acts as 1 and
    // -1.0 as 0. A boost range far away at 50 s adds no smoothing at the start but still switches
    // the spring on, hence 40 and not a jump.
    const std::vector<Case> cases = {
        { "no smoothing", 0, {}, false, 0 },
        { "below the threshold", 0.009, {}, false, 0 },
        { "no smoothing but a boost elsewhere", 0, { { 50, 60 } }, false, 40 },
        { "0.6", 0.6, {}, false, 20.2 },
        { "full", 1.0, {}, false, 7 },
        { "above full", 2.0, {}, false, 7 },
        { "negative", -1.0, { { 50, 60 } }, false, 40 },
        { "near a press", 0.6, {}, true, 45 },
    };
    const double dt = 1.0 / 240;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The second move lies exactly on grid step one, so that step is the first to pull on a
        // spring resting at 0.
        QList<InputEvent> events { move(0, 0, 0), move(dt, 1, 1) };
        // The press is within 0.12 s of step one but later than it, so it raises the stiffness
        // without moving the target of that step.
        if (c.click)
            events.push_back(down(0.05, 0, 0));
        const CursorPath path(events, 1, c.smoothing, c.boost);
        const double expected = c.omega == 0 ? 1.0 : c.omega * c.omega * dt * dt;
        EXPECT_NEAR(path.position(dt)->x, expected, 1e-12);
    }
}

TEST(CursorPath, BoostRampsSmoothingAtTheRangeEnds)
{
    const QList<TimeRange> boost { { 10, 20 } };
    struct Case {
        double t;
        double expected;
    };
    // The ramp takes 0.4 s at each end of the range. At 10.2 it is half way, 0.6 + 0.5 * (0.95 -
    // 0.6) = 0.775, and at both edges the base value still applies.
    for (const Case c : { Case { 10, 0.6 }, Case { 10.2, 0.775 }, Case { 10.4, 0.95 }, Case { 15, 0.95 },
             Case { 19.6, 0.95 }, Case { 19.8, 0.775 }, Case { 20, 0.6 }, Case { 9, 0.6 } }) {
        EXPECT_NEAR(CursorSmoothing::smoothing(c.t, 0.6, boost), c.expected, 1e-12) << c.t;
    }
    const QList<TimeRange> shortRange { { 10, 10.5 } };
    // Two ramps of 0.4 s do not fit into 0.5 s, yet the middle of the range still reaches full
    // weight, only 0.25 s from either end.
    EXPECT_DOUBLE_EQ(CursorSmoothing::weight(10.25, shortRange, 0.4), 1.0);
    EXPECT_LT(CursorSmoothing::weight(10.2, shortRange, 0.4), 1.0);
    // A base above 0.95 is not pulled down to the boosted value.
    EXPECT_DOUBLE_EQ(CursorSmoothing::smoothing(15, 0.97, boost), 0.97);
    EXPECT_DOUBLE_EQ(CursorSmoothing::smoothing(15, 0.6, {}), 0.6);
}

TEST(CursorPath, BoostRangesComeFromSmoothSpeedUps)
{
    const auto speed = [](double start, double end, double factor, bool smooth) {
        SpeedSegment s;
        s.start = start;
        s.end = end;
        s.speed = factor;
        s.smoothCursor = smooth;
        return s;
    };
    // Left out are the speed-up of 1.0001, too close to normal speed, the segment without
    // smoothing and the empty one at 9. The others keep their input order and are not sorted by
    // time.
    const auto ranges = CursorSmoothing::ranges({ speed(5, 8, 2, true), speed(1, 2, 1.0001, true),
        speed(3, 4, 3, false), speed(9, 9, 3, true), speed(0, 1, 1.5, true) });
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0], TimeRange(5, 8));
    EXPECT_EQ(ranges[1], TimeRange(0, 1));
}

TEST(CursorPath, PressedWhileHeldUpToOneAndAHalfSeconds)
{
    // A press with no release counts as held for 1.5 s, so it ends at 2.5, which is itself
    // excluded.
    const CursorPath held({ down(1.0, 0.5, 0.5) }, 5, 0.6, {});
    struct Case {
        double t;
        bool pressed;
    };
    for (const Case c :
        { Case { 0.99, false }, Case { 1.0, true }, Case { 2.49, true }, Case { 2.5, false } })
        EXPECT_EQ(held.isPressed(c.t), c.pressed) << c.t;

    const CursorPath clicked({ down(1.0, 0.5, 0.5), up(1.2, 0.5, 0.5) }, 5, 0.6, {});
    EXPECT_TRUE(clicked.isPressed(1.1));
    EXPECT_FALSE(clicked.isPressed(1.2));
    // Press and release at the same instant leave an empty interval, so the button is never seen
    // as down.
    const CursorPath instant({ down(1.0, 0.5, 0.5), up(1.0, 0.5, 0.5) }, 5, 0.6, {});
    EXPECT_FALSE(instant.isPressed(1.0));
}

TEST(CursorPath, IdleFadeAndActiveClicks)
{
    const CursorPath path({ move(0, 0.5, 0.5), down(1.0, 0.5, 0.5) }, 10, 0.6, {});
    struct Case {
        double t;
        double visibility;
    };
    // The last event is at 1.0, so with a limit of 2.5 the fade starts at 3.5. It lasts 0.35 s:
    // 3.675 is half way and 3.85 is fully hidden.
    for (const Case c :
        { Case { 2.0, 1 }, Case { 3.49, 1 }, Case { 3.675, 0.5 }, Case { 3.85, 0 }, Case { 9, 0 } })
        EXPECT_NEAR(path.visibility(c.t, true, 2.5), c.visibility, 1e-9) << c.t;
    EXPECT_DOUBLE_EQ(path.visibility(9, false, 2.5), 1.0);
    // Before the first event idle time is infinite, which hides the cursor.
    EXPECT_DOUBLE_EQ(path.visibility(-1, true, 2.5), 0.0); // nothing yet
    EXPECT_TRUE(std::isinf(path.idleTime(-1)));
    // Events after the asked time do not count: 0.5 is measured from the move at 0, and 1.5 from
    // the press at 1.
    EXPECT_DOUBLE_EQ(path.idleTime(0.5), 0.5);
    EXPECT_DOUBLE_EQ(path.idleTime(1.5), 0.5);

    // A click is active from its own time up to, but not including, 0.55 s later.
    EXPECT_TRUE(path.activeClicks(0.99, 0.55).empty());
    EXPECT_EQ(path.activeClicks(1.0, 0.55).size(), 1u);
    EXPECT_EQ(path.activeClicks(1.549, 0.55).size(), 1u);
    EXPECT_TRUE(path.activeClicks(1.55, 0.55).empty());
}

TEST(CursorPath, MatchesTheFullyResampledTrack)
{
    // Glides, long gaps, idle spells, clicks and a boost range, compared at every sample and between.
    auto events = syntheticSession(40, 7);
    events.push_back(move(52.0, 0.9, 0.1)); // a long gap
    const QList<TimeRange> boost { { 5, 9 }, { 20, 20.5 } };
    // Covers the raw track, the spring with boost ranges, and the value from which boost no longer
    // applies.
    for (double smoothing : { 0.0, 0.6, 0.95 }) {
        SCOPED_TRACE(smoothing);
        const double duration = 60;
        const CursorPath path(events, duration, smoothing, smoothing == 0.6 ? boost : QList<TimeRange> {});
        const ReferenceTrack reference(
            events, duration, smoothing, smoothing == 0.6 ? boost : QList<TimeRange> {});
        EXPECT_LT(path.storedSampleCount(), reference.xs.size());
        double worst = 0;
        for (std::size_t j = 0; j < reference.xs.size(); ++j) {
            // The second offset falls between grid steps, so interpolation is compared as well as
            // the samples themselves.
            for (double offset : { 0.0, 0.37 }) {
                const double t = (double(j) + offset) / 240;
                const Point a = *path.position(t);
                const Point b = reference.at(t);
                worst = std::max({ worst, std::abs(a.x - b.x), std::abs(a.y - b.y) });
            }
        }
        EXPECT_LE(worst, 1e-12);
    }
}

TEST(CursorPath, BogusLongDurationCostsNoMemory)
{
    const QList<InputEvent> events { move(1, 0.1, 0.2), move(1.1, 0.3, 0.4), down(2, 0.3, 0.4),
        up(2.1, 0.3, 0.4), move(3, 0.8, 0.7) };
    const CursorPath path(events, 1e7, 0.6, { { 0, 1e7 } });
    EXPECT_EQ(path.sampleCount(), std::int64_t(2.4e9) + 1);
    EXPECT_LT(path.storedSampleCount(), 10000u); // a few seconds of samples, not 2.4 billion
    EXPECT_LT(path.trackBytes(), 1u << 20);

    // Thirty seconds of reference are enough: the events end at 3 s, and a longer duration would
    // not change earlier steps.
    const ReferenceTrack reference(events, 30, 0.6, { { 0, 1e7 } });
    for (double t : { 0.0, 1.05, 2.0, 2.5, 3.01, 5.0, 9.0, 12.5, 29.9 })
        expectNear(*path.position(t), reference.at(t), 1e-12);
    // Long settled: the full track rests on the last point.
    for (double t : { 1e3, 1e6, 1e7 - 0.001, 1e7, 2e7 })
        expectNear(*path.position(t), Point { 0.8, 0.7 }, 1e-12);

    // Coordinates that overflow the spring never come to rest; the still target is held all the same.
    const CursorPath overflowing({ move(1, 1e308, 0.5), move(1.1, -1e308, 0.5) }, 1e7, 0.6, {});
    EXPECT_LT(overflowing.storedSampleCount(), 10000u);
}

TEST(CursorPath, BogusEventTimeCostsNoMemory)
{
    // The gap before the last move is almost five million seconds, about 1.2 billion grid steps,
    // during which the cursor stands still.
    const QList<InputEvent> events { move(1, 0.1, 0.2), move(2, 0.3, 0.4), move(5e6, 0.9, 0.9) };
    const CursorPath path(events, 1e7, 0.6, {});
    EXPECT_LT(path.storedSampleCount(), 10000u);
    EXPECT_LT(path.trackBytes(), 1u << 20);
    expectNear(*path.position(4e6), Point { 0.3, 0.4 }, 1e-12);
    expectNear(*path.position(5e6 + 30), Point { 0.9, 0.9 }, 1e-12);
    // The same jump moved close to zero: the old point is held, and the new one takes over at 0.5
    // because the gap is longer than 0.25 s.
    const ReferenceTrack reference({ move(0, 0.3, 0.4), move(0.5, 0.9, 0.9) }, 10, 0.6, {});
    // Settled on the old point, the spring moves from there exactly as from a fresh start.
    for (int k : { 0, 1, 3, 24, 120 })
        expectNear(*path.position(5e6 + k / 240.0), reference.at(0.5 + k / 240.0), 1e-6);
}

TEST(CursorPath, EventsWithoutARealTimeAreLeftOut)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // NaN compares false with everything, which would break the ordering a sort relies on, and an
    // infinite time is never reached. Just the move at 1 s remains, and its point is held
    // throughout.
    const QList<InputEvent> events { move(nan, 0.9, 0.9), move(1, 0.1, 0.2), move(inf, 0.5, 0.5) };
    const CursorPath path(events, 2, 0, {});
    ASSERT_FALSE(path.isEmpty());
    expectNear(*path.position(0), Point { 0.1, 0.2 }, 1e-12);
    expectNear(*path.position(2), Point { 0.1, 0.2 }, 1e-12);
    EXPECT_EQ(path.idleTime(1.5), 0.5);
}

// A burst of clicks (100,000 in two seconds) gives every frame only the latest few effects, found by search.
TEST(CursorPath, ABurstOfClicksIsBoundedPerFrame)
{
    QList<InputEvent> events;
    for (int i = 0; i < 100000; ++i)
        events.append(InputEvent { .t = 2.0 * i / 100000, .type = InputEventType::down, .x = 0.5, .y = 0.5, .button = 0 });
    const CursorPath path(events, 3, 0.5, {});
    // Clicks are 20 microseconds apart, so the 0.55 s window holds about 27,500 of them before the
    // cap. The latest ones are returned, oldest first.
    const QList<InputEvent> active = path.activeClicks(1.0, 0.55);
    ASSERT_EQ(active.size(), CursorPath::maxActiveClicks);
    EXPECT_LE(active.back().t, 1.0);
    EXPECT_GT(active.back().t, 1.0 - 1e-4) << "the latest clicks are kept";
    EXPECT_LT(active.front().t, active.back().t);
    // The last click is just before 2.0 and ends before 2.55, so nothing is active any more.
    EXPECT_EQ(path.activeClicks(2.6, 0.55).size(), 0);
}
