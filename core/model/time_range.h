#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QtGlobal>

namespace corvelle {

// A span of seconds: source, output or recording seconds, as the field holding it says. Nothing
// forces start <= end in a stored value; only the two-argument constructor orders its arguments.
struct TimeRange {
    double start = 0;
    double end = 0;

    TimeRange() = default;
    // Orders a and b.
    TimeRange(double a, double b)
        : start(b < a ? b : a)
        , end(a <= b ? b : a)
    {
    }
    // Keeps start and end as given, as a stored range is read.
    static TimeRange unordered(double start, double end)
    {
        TimeRange range;
        range.start = start;
        range.end = end;
        return range;
    }

    double duration() const { return end - start; }
    // Half open: start <= t < end.
    bool contains(double t) const { return start <= t && t < end; }
    // Ranges that only touch do not overlap.
    bool overlaps(const TimeRange &other) const { return start < other.end && other.start < end; }

    // Strict record: both keys required, read without reordering.
    static TimeRange fromJson(const QJsonValue &value, const QString &path = {});
    QJsonObject toJson() const;

    bool operator==(const TimeRange &) const = default;
};

size_t qHash(const TimeRange &range, size_t seed = 0) noexcept;

} // namespace corvelle
