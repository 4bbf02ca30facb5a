/*
 * Reads and writes a time range as a JSON record and hashes it over the two fields equality
 * compares, leaving a reversed range reversed.
 */
#include "core/model/time_range.h"

#include "core/model/json_record.h"

#include <QHashFunctions>

namespace corvelle {

TimeRange TimeRange::fromJson(const QJsonValue &value, const QString &path)
{
    const RecordReader r(value, path);
    return unordered(r.required<double>("start"), r.required<double>("end"));
}

QJsonObject TimeRange::toJson() const
{
    return RecordWriter().put("start", start).put("end", end).object();
}

size_t qHash(const TimeRange &range, size_t seed) noexcept
{
    return qHashMulti(seed, range.start, range.end);
}

} // namespace corvelle
