/*
 * Turns the four auto-edit settings records to and from JSON and works out which part of a
 * recording dead-air trimming keeps. Each reader asks a RecordReader for one key at a time with a
 * fallback, and the matching writer puts out the same keys, so a key string has to change in both.
 * The trimming calculation depends only on its arguments and the stored padding, and it leaves the
 * record unchanged.
 */
#include "core/model/auto_edit_settings.h"

#include "core/model/json_record.h"

#include <algorithm>

namespace corvelle {

KeystrokeSettings KeystrokeSettings::fromJson(const QJsonValue &value, const QString &path)
{
    const RecordReader r(value, path);
    // A default-constructed record supplies the fallbacks, so the member initialisers in the
    // header are the one place to change a default.
    const KeystrokeSettings d;
    KeystrokeSettings s;
    s.enabled = r.get<bool>("enabled", d.enabled);
    s.mode = r.get<KeystrokeMode>("mode", d.mode);
    s.position = r.get<VerticalSide>("position", d.position);
    s.style = r.get<QString>("style", d.style);
    return s;
}

QJsonObject KeystrokeSettings::toJson() const
{
    return RecordWriter()
        .put("enabled", enabled)
        .put("mode", mode)
        .put("position", position)
        .put("style", style)
        .object();
}

CaptionSettings CaptionSettings::fromJson(const QJsonValue &value, const QString &path)
{
    const RecordReader r(value, path);
    const CaptionSettings d;
    CaptionSettings s;
    s.enabled = r.get<bool>("enabled", d.enabled);
    s.style = r.get<QString>("style", d.style);
    s.position = r.get<VerticalSide>("position", d.position);
    s.twoLines = r.get<bool>("twoLines", d.twoLines);
    s.oneWord = r.get<bool>("oneWord", d.oneWord);
    return s;
}

QJsonObject CaptionSettings::toJson() const
{
    return RecordWriter()
        .put("enabled", enabled)
        .put("style", style)
        .put("position", position)
        .put("twoLines", twoLines)
        .put("oneWord", oneWord)
        .object();
}

FillerWordSettings FillerWordSettings::fromJson(const QJsonValue &value, const QString &path)
{
    const RecordReader r(value, path);
    FillerWordSettings s;
    s.enabled = r.get<bool>("enabled", false);
    s.alsoCut = r.get<QList<QString>>("alsoCut", {});
    s.appliedCuts = r.get<QList<TimeRange>>("appliedCuts", {});
    return s;
}

QJsonObject FillerWordSettings::toJson() const
{
    return RecordWriter()
        .put("enabled", enabled)
        .put("alsoCut", alsoCut)
        .put("appliedCuts", appliedCuts)
        .object();
}

std::optional<DeadAirTrim::Span> DeadAirTrim::trim(const QList<TimeRange> &speech, double duration) const
{
    if (speech.isEmpty())
        return std::nullopt;
    double first = speech.first().start;
    double last = speech.first().end;
    // The ranges may come unsorted or overlapping, since the scan takes the smallest start and the
    // largest end. With 12-15 and 3-4, padding 0.5 and duration 20, it finds 3 and 15 and the kept
    // span is 2.5 to 15.5.
    for (const TimeRange &range : speech) {
        first = std::min(first, range.start);
        last = std::max(last, range.end);
    }
    const double start = std::max(first - padding, 0.0);
    const double end = std::min(last + padding, duration);
    // Written as a negation so that a length of NaN is rejected too; a plain "<= 0.5" would let it
    // through.
    if (!(end - start > 0.5))
        return std::nullopt;
    Span span;
    span.start = start;
    // An end within 0.01 s of the duration stays absent. Speech up to 19.8 of 20 s is clamped from
    // 20.3 to 20, so only the start is trimmed.
    if (end < duration - 0.01)
        span.end = end;
    return span;
}

DeadAirTrim DeadAirTrim::fromJson(const QJsonValue &value, const QString &path)
{
    const RecordReader r(value, path);
    DeadAirTrim s;
    s.enabled = r.get<bool>("enabled", false);
    // These literals repeat the header's initialisers, so a new default padding has to be set in
    // both places.
    s.padding = r.get<double>("padding", 0.5);
    return s;
}

QJsonObject DeadAirTrim::toJson() const
{
    return RecordWriter().put("enabled", enabled).put("padding", padding).object();
}

} // namespace corvelle
