/*
 * Builds, reads and writes the edits of a project: trims, cuts, speed, zoom and layout segments,
 * callouts, styles and the auto-edit settings. Strictness differs by level. Edits itself accepts
 * the absence of any key, segments insist on their times and main values but fill in ids and
 * flags, and the typing and auto-zoom settings insist on nearly everything. Segments built in code
 * get their id from the constructor, those read from JSON keep the stored one.
 */
#include "core/model/edits.h"

#include "core/model/json_record.h"

#include <algorithm>

namespace corvelle {

// Each construction draws a fresh random id, so two segments made from the same values can still
// be told apart. The times and the speed are stored unchecked.
SpeedSegment::SpeedSegment(double start, double end, double speed, bool muteAudio, bool smoothCursor)
    : id(QUuid::createUuid())
    , start(start)
    , end(end)
    , speed(speed)
    , muteAudio(muteAudio)
    , smoothCursor(smoothCursor)
{
}

SpeedSegment SpeedSegment::fromJson(const QJsonValue &value, const QString &path)
{
    const RecordReader r(value, path);
    SpeedSegment s;
    // The fallback id is new at each reading, so a segment stored without one has no lasting
    // identity until it has been written back.
    s.id = r.get<QUuid>("id", QUuid::createUuid());
    s.start = r.required<double>("start");
    s.end = r.required<double>("end");
    s.speed = r.required<double>("speed");
    s.muteAudio = r.get<bool>("muteAudio", false);
    s.smoothCursor = r.get<bool>("smoothCursor", true);
    return s;
}

QJsonObject SpeedSegment::toJson() const
{
    return RecordWriter()
        .put("id", id)
        .put("start", start)
        .put("end", end)
        .put("speed", speed)
        .put("muteAudio", muteAudio)
        .put("smoothCursor", smoothCursor)
        .object();
}

// ease and easeDuration are not parameters and keep the defaults of their member declarations; a
// caller who wants other values sets them afterwards.
ZoomSegment::ZoomSegment(double start, double end, double scale, Point focus, bool followCursor, bool isAuto)
    : id(QUuid::createUuid())
    , start(start)
    , end(end)
    , scale(scale)
    , focus(focus)
    , followCursor(followCursor)
    , isAuto(isAuto)
{
}

ZoomSegment ZoomSegment::fromJson(const QJsonValue &value, const QString &path)
{
    const RecordReader r(value, path);
    ZoomSegment z;
    z.id = r.get<QUuid>("id", QUuid::createUuid());
    z.start = r.required<double>("start");
    z.end = r.required<double>("end");
    z.scale = r.required<double>("scale");
    z.focus = r.required<Point>("focus");
    z.followCursor = r.get<bool>("followCursor", true);
    z.isAuto = r.get<bool>("isAuto", false);
    z.ease = r.get<bool>("ease", true);
    // Stays absent when the key is missing, so that code using the segment can tell an unset
    // duration from a chosen one.
    z.easeDuration = r.optional<double>("easeDuration");
    return z;
}

QJsonObject ZoomSegment::toJson() const
{
    return RecordWriter()
        .put("id", id)
        .put("start", start)
        .put("end", end)
        .put("scale", scale)
        .put("focus", focus)
        .put("followCursor", followCursor)
        .put("isAuto", isAuto)
        .put("ease", ease)
        .put("easeDuration", easeDuration)
        .object();
}

LayoutSegment::LayoutSegment(double start, LayoutKind layout, LayoutTransition transition)
    : id(QUuid::createUuid())
    , start(start)
    , layout(layout)
    , transition(transition)
{
}

LayoutSegment LayoutSegment::fromJson(const QJsonValue &value, const QString &path)
{
    const RecordReader r(value, path);
    LayoutSegment l;
    l.id = r.get<QUuid>("id", QUuid::createUuid());
    // The record has a start but no end key, so nothing in it says how long the layout lasts.
    l.start = r.required<double>("start");
    l.layout = r.required<LayoutKind>("layout");
    l.transition = r.get<LayoutTransition>("transition", LayoutTransition::slide);
    return l;
}

QJsonObject LayoutSegment::toJson() const
{
    return RecordWriter()
        .put("id", id)
        .put("start", start)
        .put("layout", layout)
        .put("transition", transition)
        .object();
}

TypingSpeedUp TypingSpeedUp::fromJson(const QJsonValue &value, const QString &path)
{
    const RecordReader r(value, path);
    TypingSpeedUp t;
    // A partial object is not completed with defaults: only keepSpeechOptional may be missing.
    // Defaults apply when the whole typingSpeedUp key is absent, and then Edits::fromJson()
    // supplies them. A new key should therefore be read as optional or with a fallback, or
    // projects saved before it existed would lack a required key.
    t.enabled = r.required<bool>("enabled");
    t.speed = r.required<double>("speed");
    t.maxGap = r.required<double>("maxGap");
    t.minDuration = r.required<double>("minDuration");
    t.keepSpeechOptional = r.optional<bool>("keepSpeechOptional");
    return t;
}

QJsonObject TypingSpeedUp::toJson() const
{
    return RecordWriter()
        .put("enabled", enabled)
        .put("speed", speed)
        .put("maxGap", maxGap)
        .put("minDuration", minDuration)
        .put("keepSpeechOptional", keepSpeechOptional)
        .object();
}

AutoZoomSettings AutoZoomSettings::fromJson(const QJsonValue &value, const QString &path)
{
    const RecordReader r(value, path);
    AutoZoomSettings a;
    // Both keys are required once the object is present, as with the typing settings above.
    a.enabled = r.required<bool>("enabled");
    a.defaultScale = r.required<double>("defaultScale");
    return a;
}

QJsonObject AutoZoomSettings::toJson() const
{
    return RecordWriter().put("enabled", enabled).put("defaultScale", defaultScale).object();
}

void Edits::add(const Callout &callout)
{
    callouts.append(callout);
    // The sort is stable, so a new callout lands behind those with the same start: adding one at 4
    // to starts 1, 4, 4 puts it last, and adding one at 2 puts it second. It covers the whole list
    // because fromJson() does not sort what it reads. Indexes and references into callouts taken
    // before the call may no longer fit.
    std::stable_sort(callouts.begin(), callouts.end(),
        [](const Callout &a, const Callout &b) { return a.start < b.start; });
}

Edits Edits::fromJson(const QJsonValue &value, const QString &path)
{
    const RecordReader r(value, path);
    Edits e;
    e.trimStart = r.get<double>("trimStart", 0);
    // No fallback is possible here, since the length of the recording is not known while reading.
    e.trimEnd = r.optional<double>("trimEnd");
    e.cuts = r.get<QList<TimeRange>>("cuts", {});
    e.speeds = r.get<QList<SpeedSegment>>("speeds", {});
    e.zooms = r.get<QList<ZoomSegment>>("zooms", {});
    e.layouts = r.get<QList<LayoutSegment>>("layouts", {});
    e.typingSpeedUp = r.get<TypingSpeedUp>("typingSpeedUp", {});
    e.autoZoom = r.get<AutoZoomSettings>("autoZoom", {});
    e.callouts = r.get<QList<Callout>>("callouts", {});
    // A missing key brings in the built-in styles, whose fixed ids callouts can refer to. An empty
    // list is a different case: resolving a callout against it ends at the single built-in
    // fallback style.
    e.textStyles = r.get<QList<TextStyleDef>>("textStyles", TextStyleDef::defaults());
    e.shapeStyles = r.get<QList<ShapeStyleDef>>("shapeStyles", ShapeStyleDef::defaults());
    e.keystrokes = r.get<KeystrokeSettings>("keystrokes", {});
    e.fillerWords = r.get<FillerWordSettings>("fillerWords", {});
    e.captions = r.get<CaptionSettings>("captions", {});
    e.deadAir = r.get<DeadAirTrim>("deadAir", {});
    e.splits = r.get<QList<double>>("splits", {});
    return e;
}

QJsonObject Edits::toJson() const
{
    // The keys must match those in fromJson(). A member left out here is lost at the next save,
    // and one left out there is never loaded.
    return RecordWriter()
        .put("trimStart", trimStart)
        .put("trimEnd", trimEnd)
        .put("cuts", cuts)
        .put("speeds", speeds)
        .put("zooms", zooms)
        .put("layouts", layouts)
        .put("typingSpeedUp", typingSpeedUp)
        .put("autoZoom", autoZoom)
        .put("callouts", callouts)
        .put("textStyles", textStyles)
        .put("shapeStyles", shapeStyles)
        .put("keystrokes", keystrokes)
        .put("fillerWords", fillerWords)
        .put("captions", captions)
        .put("deadAir", deadAir)
        .put("splits", splits)
        .object();
}

} // namespace corvelle
