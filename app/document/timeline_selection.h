#pragma once

#include "core/model/time_range.h"

#include <QMetaType>
#include <QUuid>

namespace corvelle {

// The selected timeline block: a stored item by id, a cut, free range or typing speed-up span by its
// range in joined source seconds, or one of the three blocks without payload. Only the payload of the
// kind counts for equality (ranges exactly, start with start and end with end).
struct TimelineSelection {
    enum class Kind { zoom, layout, speed, cut, range, autoSpeed, callout, screen, defaultLayout, audio };

    Kind kind = Kind::screen;
    QUuid id;
    TimeRange timeRange;

    static TimelineSelection zoom(const QUuid &id) { return withID(Kind::zoom, id); }
    static TimelineSelection layout(const QUuid &id) { return withID(Kind::layout, id); }
    static TimelineSelection speed(const QUuid &id) { return withID(Kind::speed, id); }
    static TimelineSelection callout(const QUuid &id) { return withID(Kind::callout, id); }
    static TimelineSelection cut(TimeRange range) { return withRange(Kind::cut, range); }
    static TimelineSelection range(TimeRange range) { return withRange(Kind::range, range); }
    static TimelineSelection autoSpeed(TimeRange range) { return withRange(Kind::autoSpeed, range); }
    static TimelineSelection screen() { return { Kind::screen, {}, {} }; }
    static TimelineSelection defaultLayout() { return { Kind::defaultLayout, {}, {} }; }
    static TimelineSelection audio() { return { Kind::audio, {}, {} }; }

    bool hasID() const
    {
        return kind == Kind::zoom || kind == Kind::layout || kind == Kind::speed || kind == Kind::callout;
    }
    bool hasRange() const { return kind == Kind::cut || kind == Kind::range || kind == Kind::autoSpeed; }

    bool operator==(const TimelineSelection &other) const
    {
        if (kind != other.kind)
            return false;
        if (hasID())
            return id == other.id;
        if (hasRange())
            return timeRange.start == other.timeRange.start && timeRange.end == other.timeRange.end;
        return true;
    }

private:
    static TimelineSelection withID(Kind kind, const QUuid &id) { return { kind, id, {} }; }
    static TimelineSelection withRange(Kind kind, TimeRange range) { return { kind, {}, range }; }
};

} // namespace corvelle

Q_DECLARE_METATYPE(corvelle::TimelineSelection)
