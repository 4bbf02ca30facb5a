#include "core/automation/cursor_path.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvelle {

namespace {

constexpr double sampleStep = 1.0 / CursorPath::rate;
// Beyond this many samples j / 240 stops being exact; nobody records for 1.2 million years.
constexpr double maxSamples = 9.0e15;
// Seconds after which a spring at rest is usually settled to well below what anyone can see.
constexpr double settleReserve = 6.0;
// A target that has stood still this long is held whether or not the spring reports rest: a sane track
// is settled far below 1e-12 by then, and one overflowed by absurd coordinates from a damaged file
// (1e308) never comes to rest and would otherwise be stored sample by sample to the end.
constexpr double forcedHold = 10.0;

struct PointerSample {
    double t;
    double x;
    double y;
};

bool isPointerSample(const InputEvent &event)
{
    switch (event.type) {
    case InputEventType::move:
    case InputEventType::drag:
    case InputEventType::down:
    case InputEventType::up:
        return event.x.has_value() && event.y.has_value();
    default:
        return false;
    }
}

double smoothstep(double x)
{
    return x * x * (3.0 - 2.0 * x);
}

double rangeWeight(double time, const TimeRange &range, double edge)
{
    const double h = std::max(std::min((range.end - range.start) / 2.0, edge), 0.000001);
    const double u = std::clamp((time - range.start) / h, 0.0, 1.0);
    const double v = std::clamp((range.end - time) / h, 0.0, 1.0);
    return smoothstep(u) * smoothstep(v);
}

// The boost weight for times that only grow: ranges enter the active set once their start has passed and
// leave it once their end has. The maximum over the active set equals the maximum over all ranges holding
// the time, because the others contribute nothing.
class BoostTracker {
public:
    explicit BoostTracker(const QList<TimeRange> &ranges)
        : m_ranges(ranges)
    {
        std::stable_sort(m_ranges.begin(), m_ranges.end(),
            [](const TimeRange &a, const TimeRange &b) { return a.start < b.start; });
    }

    double weight(double time)
    {
        while (m_next < m_ranges.size() && m_ranges[m_next].start < time)
            m_active.push_back(m_ranges[m_next++]);
        m_active.removeIf([time](const TimeRange &r) { return !(time < r.end); });
        double best = 0;
        for (const TimeRange &r : m_active) {
            if (r.start < time && time < r.end)
                best = std::max(best, rangeWeight(time, r, CursorSmoothing::edge));
        }
        return best;
    }

private:
    QList<TimeRange> m_ranges;
    QList<TimeRange> m_active;
    qsizetype m_next = 0;
};

bool settled(double position, double velocity, double target)
{
    const double scale = std::max(1.0, std::abs(target));
    return std::abs(position - target) <= 1e-13 * scale && std::abs(velocity) <= 1e-11 * scale;
}

// The first sample index whose time reaches `time`, within [from, limit].
std::int64_t firstSampleAtOrAfter(double time, std::int64_t from, std::int64_t limit)
{
    if (!std::isfinite(time))
        return limit;
    const double guess = std::ceil(time * CursorPath::rate);
    std::int64_t j = guess <= double(from) ? from : guess >= double(limit) ? limit : std::int64_t(guess);
    while (j > from && double(j - 1) / CursorPath::rate >= time)
        --j;
    while (j < limit && double(j) / CursorPath::rate < time)
        ++j;
    return j;
}

} // namespace

CursorPath::CursorPath(
    const QList<InputEvent> &events, double duration, double smoothing, const QList<TimeRange> &boost)
    : m_duration(duration)
{
    std::vector<PointerSample> samples;
    samples.reserve(std::size_t(events.size()));
    for (const InputEvent &event : events) {
        // Events are only ever ordered and compared by time; one without a real time has no place.
        if (!std::isfinite(event.t))
            continue;
        if (isPointerSample(event))
            samples.push_back({ event.t, *event.x, *event.y });
        if (event.type == InputEventType::down && event.x && event.y)
            m_clicks.push_back(event);
        if (event.type == InputEventType::up)
            m_ups.push_back(event.t);
    }
    const auto byTime = [](const auto &a, const auto &b) { return a.t < b.t; };
    std::stable_sort(samples.begin(), samples.end(), byTime);
    std::stable_sort(m_clicks.begin(), m_clicks.end(), byTime);
    std::sort(m_ups.begin(), m_ups.end());
    m_moveTimes.reserve(samples.size());
    for (const PointerSample &s : samples)
        m_moveTimes.push_back(s.t);
    m_downs.reserve(std::size_t(m_clicks.size()));
    for (const InputEvent &click : m_clicks)
        m_downs.push_back(click.t);

    if (samples.empty() || !(duration > 0))
        return;

    const std::int64_t n = std::int64_t(std::min(std::ceil(duration * rate), maxSamples));
    m_sampleCount = n + 1;
    const std::size_t count = samples.size();
    const double first = samples.front().t;

    const double s = std::clamp(std::isnan(smoothing) ? 0.0 : smoothing, 0.0, 1.0);
    const bool spring = !(s < 0.01 && boost.empty());
    BoostTracker boostTracker(boost);

    // Reserve for what is likely stored: a few seconds of settling after each sample at most, however far
    // apart the samples lie. A bogus time far out must not reserve for the stretch before it.
    double expected = 2.0 + settleReserve * rate;
    for (std::size_t i = 1; i < samples.size(); ++i)
        expected += std::min(samples[i].t - samples[i - 1].t, settleReserve) * rate + 1.0;
    expected = std::min(expected, double(m_sampleCount));
    m_xs.reserve(std::size_t(expected));
    m_ys.reserve(std::size_t(expected));

    std::size_t a = 0; // samples at or before the current time
    std::size_t downIndex = 0;
    double px = 0, py = 0, vx = 0, vy = 0;
    bool runOpen = false;

    for (std::int64_t j = 0; j <= n;) {
        const double T = double(j) / rate;
        while (a < count && samples[a].t <= T)
            ++a;

        double tx, ty;
        bool holdsAhead = false; // the target keeps this value until samples[a].t (or forever)
        const double stillSince = a > 0 ? samples[a - 1].t : -std::numeric_limits<double>::infinity();
        if (T <= first) {
            tx = samples.front().x;
            ty = samples.front().y;
            holdsAhead = a == 0;
        } else if (a == count) {
            tx = samples.back().x;
            ty = samples.back().y;
            holdsAhead = true;
        } else {
            const PointerSample &from = samples[a - 1];
            const PointerSample &to = samples[a];
            const double d = to.t - from.t;
            if (d >= 0.000001 && d > 0.25) {
                tx = from.x;
                ty = from.y;
                holdsAhead = true;
            } else {
                const double g = (T - from.t) / std::max(d, 0.000001);
                tx = from.x + (to.x - from.x) * g;
                ty = from.y + (to.y - from.y) * g;
                holdsAhead = from.x == to.x && from.y == to.y;
            }
        }

        if (j == 0) {
            px = tx;
            py = ty;
        }
        if (spring) {
            const double effective = (s < 0.95 && !boost.empty())
                ? s + (CursorSmoothing::boosted - s) * boostTracker.weight(T)
                : s;
            double omega = 40.0 - 33.0 * effective;
            while (downIndex < m_downs.size() && m_downs[downIndex] < T - 0.12)
                ++downIndex;
            if (downIndex < m_downs.size() && std::abs(m_downs[downIndex] - T) < 0.12)
                omega = std::max(omega, 45.0);
            vx += (omega * omega * (tx - px) - 2.0 * omega * vx) * sampleStep;
            px += vx * sampleStep;
            vy += (omega * omega * (ty - py) - 2.0 * omega * vy) * sampleStep;
            py += vy * sampleStep;
        } else {
            px = tx;
            py = ty;
        }

        if (!runOpen) {
            m_runs.push_back({ j, m_xs.size(), 0 });
            runOpen = true;
        }
        m_xs.push_back(px);
        m_ys.push_back(py);
        ++m_runs.back().count;

        // Hold instead of store while the target stands still and the spring has come to rest.
        std::int64_t next = j + 1;
        if (holdsAhead
            && (!spring || (settled(px, vx, tx) && settled(py, vy, ty)) || T - stillSince >= forcedHold)) {
            const double change = a < count ? samples[a].t : std::numeric_limits<double>::infinity();
            next = firstSampleAtOrAfter(change, j + 1, n + 1);
            if (next > j + 1)
                runOpen = false;
        }
        j = next;
    }

    if (m_xs.capacity() > m_xs.size() + m_xs.size() / 8) {
        m_xs.shrink_to_fit();
        m_ys.shrink_to_fit();
    }
}

Point CursorPath::sample(std::int64_t index) const
{
    auto run = std::upper_bound(
        m_runs.begin(), m_runs.end(), index, [](std::int64_t i, const Run &r) { return i < r.firstSample; });
    --run; // the first run starts at sample 0
    const std::int64_t within
        = std::min<std::int64_t>(index - run->firstSample, std::int64_t(run->count) - 1);
    const std::size_t at = run->offset + std::size_t(within);
    return { m_xs[at], m_ys[at] };
}

std::optional<Point> CursorPath::position(double time) const
{
    if (isEmpty())
        return std::nullopt;
    const double last = double(m_sampleCount - 1);
    const double f = std::isnan(time) ? 0.0 : std::max(std::min(time * rate, last), 0.0);
    const std::int64_t i = std::int64_t(std::floor(f));
    const std::int64_t k = std::min(i + 1, m_sampleCount - 1);
    const Point a = sample(i);
    const Point b = k == i ? a : sample(k);
    const double fraction = f - double(i);
    return Point { a.x + fraction * (b.x - a.x), a.y + fraction * (b.y - a.y) };
}

QList<InputEvent> CursorPath::activeClicks(double time, double window) const
{
    const auto end = std::upper_bound(m_downs.begin(), m_downs.end(), time);
    // Searched, not walked back: a burst of clicks would otherwise cost every frame its length.
    auto begin = std::partition_point(m_downs.begin(), end, [&](double t) { return !(time - t < window); });
    if (end - begin > maxActiveClicks)
        begin = end - maxActiveClicks;
    return m_clicks.mid(begin - m_downs.begin(), end - begin);
}

bool CursorPath::isPressed(double time) const
{
    const auto down = std::upper_bound(m_downs.begin(), m_downs.end(), time);
    if (down == m_downs.begin())
        return false;
    const double press = *(down - 1);
    const auto up = std::upper_bound(m_ups.begin(), m_ups.end(), time);
    const double release = up == m_ups.begin() ? -1.0 : *(up - 1);
    return press > release && time - press < 1.5;
}

double CursorPath::idleTime(double time) const
{
    double latest = -std::numeric_limits<double>::infinity();
    bool found = false;
    for (const std::vector<double> *times : { &m_moveTimes, &m_downs }) {
        const auto it = std::upper_bound(times->begin(), times->end(), time);
        if (it != times->begin()) {
            latest = std::max(latest, *(it - 1));
            found = true;
        }
    }
    return found ? time - latest : std::numeric_limits<double>::infinity();
}

double CursorPath::visibility(double time, bool hideWhenIdle, double delay) const
{
    if (!hideWhenIdle)
        return 1.0;
    const double idle = idleTime(time);
    if (std::isinf(idle))
        return 0.0;
    if (idle < delay)
        return 1.0;
    return std::max(1.0 - (idle - delay) / 0.35, 0.0);
}

namespace CursorSmoothing {

QList<TimeRange> ranges(const QList<SpeedSegment> &speeds)
{
    QList<TimeRange> result;
    for (const SpeedSegment &segment : speeds) {
        if (segment.smoothCursor && segment.speed > 1.0001 && segment.end > segment.start)
            result.push_back(TimeRange(segment.start, segment.end));
    }
    return result;
}

double weight(double time, const QList<TimeRange> &ranges, double edge)
{
    double best = 0;
    for (const TimeRange &range : ranges) {
        if (range.start < time && time < range.end)
            best = std::max(best, rangeWeight(time, range, edge));
    }
    return best;
}

double smoothing(double time, double base, const QList<TimeRange> &ranges)
{
    if (ranges.empty() || !(base < boosted))
        return base;
    return base + (boosted - base) * weight(time, ranges, edge);
}

} // namespace CursorSmoothing

} // namespace corvelle
