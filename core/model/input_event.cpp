/*
 * Converts recorded input events and their log to and from JSON, and picks subsets out of a log.
 * Events are decoded one by one through RecordReader, so a failure carries a path such as
 * events[3].type and ends the whole read. The list constructor sorts by time, while fromJson keeps
 * the stored order. The subset methods copy the matching events and keep whatever order the log
 * has.
 */
#include "core/model/input_event.h"

#include "core/model/json_record.h"

#include <algorithm>

namespace corvelle {

// Events are kept by the million; a field that grows the record shows here.
static_assert(sizeof(void *) != 8 || sizeof(InputEvent) <= 88);

std::optional<Point> InputEvent::point() const
{
    // Tests presence and not value: x 0 with y 0.5 still gives a point.
    if (x && y)
        return Point { *x, *y };
    return std::nullopt;
}

bool InputEvent::isTypingKey() const
{
    if (type != InputEventType::key)
        return false;
    if (!mods)
        return true;
    // Shift, opt and fn still count as typing: mods holding only "shift" gives true, "cmd" with
    // "shift" gives false.
    return !mods->contains(QStringLiteral("cmd")) && !mods->contains(QStringLiteral("ctrl"));
}

InputEvent InputEvent::fromJson(const QJsonValue &value, const QString &path)
{
    const RecordReader r(value, path);
    InputEvent e;
    e.t = r.required<double>("t");
    e.type = r.required<InputEventType>("type");
    e.x = r.optional<double>("x");
    e.y = r.optional<double>("y");
    e.button = r.optional<int>("button");
    e.keyCode = r.optional<int>("keyCode");
    e.chars = r.optional<QString>("chars");
    e.mods = r.optional<QStringList>("mods");
    e.app = r.optional<QString>("app");
    return e;
}

QJsonObject InputEvent::toJson() const
{
    // The text fields are converted to std::optional so that the put overload that skips absent
    // values is chosen; template deduction would not convert a CompactOptional by itself.
    return RecordWriter()
        .put("t", t)
        .put("type", type)
        .put("x", x)
        .put("y", y)
        .put("button", button)
        .put("keyCode", keyCode)
        .put("chars", std::optional<QString>(chars))
        .put("mods", std::optional<QStringList>(mods))
        .put("app", std::optional<QString>(app))
        .object();
}

EventLog::EventLog(QList<InputEvent> list)
    : events(std::move(list))
{
    // Events with equal t keep their list order, so a down listed before its up stays before it.
    std::stable_sort(
        events.begin(), events.end(), [](const InputEvent &a, const InputEvent &b) { return a.t < b.t; });
}

namespace {

template <typename Keep> QList<InputEvent> filtered(const QList<InputEvent> &events, Keep keep)
{
    QList<InputEvent> result;
    for (const InputEvent &event : events) {
        if (keep(event))
            result.append(event);
    }
    return result;
}

} // namespace

QList<InputEvent> EventLog::clicks() const
{
    return filtered(events, [](const InputEvent &e) { return e.type == InputEventType::down; });
}

QList<InputEvent> EventLog::keys() const
{
    return filtered(events, [](const InputEvent &e) { return e.type == InputEventType::key; });
}

QList<InputEvent> EventLog::pointerSamples() const
{
    return filtered(events, [](const InputEvent &e) {
        const bool pointerType = e.type == InputEventType::move || e.type == InputEventType::drag
            || e.type == InputEventType::down || e.type == InputEventType::up;
        // Scroll events are left out even when they carry a position.
        return pointerType && e.x && e.y;
    });
}

EventLog EventLog::fromJson(const QJsonValue &value, const QString &path)
{
    const RecordReader r(value, path);
    EventLog log;
    log.formatVersion = r.required<qint64>("formatVersion");
    log.events = r.required<QList<InputEvent>>("events");
    return log;
}

QJsonObject EventLog::toJson() const
{
    // The layout has one version: a log read with another number is written back as version 1.
    return RecordWriter().put("formatVersion", qint64(1)).put("events", events).object();
}

} // namespace corvelle
