#pragma once

#include <QtGlobal>

#include <compare>
#include <cstdint>

namespace corvelle {

// 128-bit intermediates for exact products of 64-bit tick counts and 32-bit time scales.
__extension__ typedef __int128 WideInt;

// An exact media time: value / timeScale seconds, as the composition, the reader and the writer count
// time. Comparisons, sums and differences are exact, also between different time scales: they
// cross-multiply in 128-bit intermediates, and a sum is expressed in the least common multiple of the
// two scales when that fits (otherwise in the finer scale, rounded to its nearest tick).
struct MediaTime {
    static constexpr int32_t defaultTimeScale = 60000;

    int64_t value = 0;
    int32_t timeScale = defaultTimeScale;

    constexpr MediaTime() = default;
    constexpr MediaTime(int64_t value, int32_t timeScale)
        : value(value)
        , timeScale(timeScale > 0 ? timeScale : defaultTimeScale)
    {
    }

    // Seconds at the given scale (60000 unless told), rounded to the nearest tick, halves away from 0.
    static MediaTime fromSeconds(double seconds, int32_t timeScale = defaultTimeScale);
    static constexpr MediaTime zero() { return MediaTime(0, defaultTimeScale); }

    double seconds() const { return double(value) / double(timeScale); }
    // The same instant at another scale, rounded to the nearest tick.
    MediaTime convertedTo(int32_t timeScale) const;
    bool isZero() const { return value == 0; }

    friend bool operator==(const MediaTime &a, const MediaTime &b);
    friend std::strong_ordering operator<=>(const MediaTime &a, const MediaTime &b);
    friend MediaTime operator+(const MediaTime &a, const MediaTime &b);
    friend MediaTime operator-(const MediaTime &a, const MediaTime &b);
    MediaTime operator-() const { return MediaTime(-value, timeScale); }
    MediaTime &operator+=(const MediaTime &other) { return *this = *this + other; }
    MediaTime &operator-=(const MediaTime &other) { return *this = *this - other; }

    // This time multiplied by numerator / denominator (both > 0), in this time's scale, rounded to
    // the nearest tick. Used to stretch ranges to a new length.
    MediaTime scaled(const MediaTime &numerator, const MediaTime &denominator) const;
};

inline MediaTime min(const MediaTime &a, const MediaTime &b)
{
    return b < a ? b : a;
}
inline MediaTime max(const MediaTime &a, const MediaTime &b)
{
    return a < b ? b : a;
}

// A span of media time, start and duration (never negative once built by the constructor).
struct MediaTimeRange {
    MediaTime start;
    MediaTime duration;

    MediaTimeRange() = default;
    MediaTimeRange(MediaTime start, MediaTime duration)
        : start(start)
        , duration(duration.value < 0 ? MediaTime(0, duration.timeScale) : duration)
    {
    }
    static MediaTimeRange fromStartEnd(MediaTime start, MediaTime end) { return { start, end - start }; }

    MediaTime end() const { return start + duration; }
    bool isEmpty() const { return duration.value <= 0; }
    // Half open: start <= t < end.
    bool contains(const MediaTime &t) const { return start <= t && t < end(); }
    // The common part; an empty range at the later start when they do not overlap.
    MediaTimeRange intersection(const MediaTimeRange &other) const;

    bool operator==(const MediaTimeRange &) const = default;
};

} // namespace corvelle
