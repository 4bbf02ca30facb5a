/*
 * Does the arithmetic behind media times and ranges, with 128-bit intermediates. Sums and
 * differences pick a common scale, bring both operands to it and only then add or subtract, while
 * comparisons cross-multiply and so involve no rounding. Results outside the 64-bit tick range are
 * pinned to its nearer end instead of wrapping around.
 */
#include "core/media/media_time.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace corvelle {

namespace {

using Wide = WideInt;

int64_t clampToInt64(Wide v)
{
    if (v > Wide(std::numeric_limits<int64_t>::max()))
        return std::numeric_limits<int64_t>::max();
    if (v < Wide(std::numeric_limits<int64_t>::min()))
        return std::numeric_limits<int64_t>::min();
    return int64_t(v);
}

// Nearest integer of n / d (d > 0), halves away from zero.
Wide roundedDivision(Wide n, Wide d)
{
    if (n >= 0)
        return (n + d / 2) / d;
    // Integer division truncates toward zero, so a negative n is mirrored first: -7 / 2 gives -((7
    // + 1) / 2) = -4, matching 7 / 2 = 4.
    return -((-n + d / 2) / d);
}

// The scale a sum of two times is expressed in: their lcm when it fits 32 bits, else the finer one.
int32_t commonScale(int32_t a, int32_t b)
{
    if (a == b)
        return a;
    // Taken in 64 bits, as the lcm of two 32-bit scales may not fit 32. Scales 60000 and 44100
    // give 8820000, where both operands convert without rounding.
    const int64_t l = std::lcm(int64_t(a), int64_t(b));
    if (l <= std::numeric_limits<int32_t>::max())
        return int32_t(l);
    return std::max(a, b);
}

Wide valueAt(const MediaTime &t, int32_t scale)
{
    if (t.timeScale == scale)
        return t.value;
    return roundedDivision(Wide(t.value) * scale, t.timeScale);
}

} // namespace

MediaTime MediaTime::fromSeconds(double seconds, int32_t timeScale)
{
    if (timeScale <= 0)
        timeScale = defaultTimeScale;
    // NaN and infinities become time 0.
    if (!std::isfinite(seconds))
        return MediaTime(0, timeScale);
    const double ticks = std::round(seconds * double(timeScale));
    // 9.2e18 lies just below 2^63; converting a double beyond the int64_t range would be undefined
    // behaviour.
    if (ticks >= 9.2e18)
        return MediaTime(std::numeric_limits<int64_t>::max(), timeScale);
    if (ticks <= -9.2e18)
        return MediaTime(std::numeric_limits<int64_t>::min(), timeScale);
    return MediaTime(int64_t(ticks), timeScale);
}

MediaTime MediaTime::convertedTo(int32_t scale) const
{
    if (scale <= 0)
        scale = defaultTimeScale;
    return MediaTime(clampToInt64(valueAt(*this, scale)), scale);
}

bool operator==(const MediaTime &a, const MediaTime &b)
{
    return Wide(a.value) * b.timeScale == Wide(b.value) * a.timeScale;
}

std::strong_ordering operator<=>(const MediaTime &a, const MediaTime &b)
{
    return Wide(a.value) * b.timeScale <=> Wide(b.value) * a.timeScale;
}

MediaTime operator+(const MediaTime &a, const MediaTime &b)
{
    const int32_t scale = commonScale(a.timeScale, b.timeScale);
    return MediaTime(clampToInt64(valueAt(a, scale) + valueAt(b, scale)), scale);
}

MediaTime operator-(const MediaTime &a, const MediaTime &b)
{
    const int32_t scale = commonScale(a.timeScale, b.timeScale);
    return MediaTime(clampToInt64(valueAt(a, scale) - valueAt(b, scale)), scale);
}

MediaTime MediaTime::scaled(const MediaTime &numerator, const MediaTime &denominator) const
{
    // value * (n.v / n.s) / (d.v / d.s) = value * n.v * d.s / (n.s * d.v)
    const Wide n = Wide(value) * numerator.value * denominator.timeScale;
    const Wide d = Wide(numerator.timeScale) * denominator.value;
    if (d == 0)
        return *this;
    // roundedDivision() needs a positive divisor, so the sign moves to the numerator.
    if (d < 0)
        return MediaTime(clampToInt64(roundedDivision(-n, -d)), timeScale);
    return MediaTime(clampToInt64(roundedDivision(n, d)), timeScale);
}

MediaTimeRange MediaTimeRange::intersection(const MediaTimeRange &other) const
{
    const MediaTime s = max(start, other.start);
    const MediaTime e = min(end(), other.end());
    // Ranges that only touch end up here too, since ends are exclusive: 0 to 2 and 2 to 5 share
    // nothing.
    if (e <= s)
        return MediaTimeRange(s, MediaTime(0, s.timeScale));
    return MediaTimeRange::fromStartEnd(s, e);
}

} // namespace corvelle
