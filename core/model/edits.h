#pragma once

#include "core/model/auto_edit_settings.h"
#include "core/model/callout.h"
#include "core/model/geometry.h"
#include "core/model/look.h"
#include "core/model/time_range.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace corvelle {

// A manual speed change over [start, end] source seconds. Tolerant record (start, end, speed
// required). The time mapping ignores segments with speed <= 0 or end <= start.
struct SpeedSegment {
    QUuid id;
    double start = 0;
    double end = 0;
    double speed = 1;
    // Silent in the output while sped up (speed above 1).
    bool muteAudio = false;
    bool smoothCursor = true;

    SpeedSegment() = default;
    // A new segment with a new id.
    SpeedSegment(double start, double end, double speed, bool muteAudio, bool smoothCursor);

    TimeRange range() const { return TimeRange(start, end); }

    static SpeedSegment fromJson(const QJsonValue &value, const QString &path = {});
    QJsonObject toJson() const;
    bool operator==(const SpeedSegment &) const = default;
};

// A zoom over [start, end] source seconds. Tolerant record (start, end, scale, focus required).
struct ZoomSegment {
    static constexpr double defaultEaseDuration = 0.9;

    QUuid id;
    double start = 0;
    double end = 0;
    double scale = 1;
    // Zoom centre on the screen, 0..1 from the top-left corner.
    Point focus { 0.5, 0.5 };
    bool followCursor = true;
    // Made by the automatic zoom; regenerating removes exactly these.
    bool isAuto = false;
    bool ease = true;
    std::optional<double> easeDuration;

    ZoomSegment() = default;
    // A new segment with a new id, ease on and no ease duration.
    ZoomSegment(double start, double end, double scale, Point focus, bool followCursor, bool isAuto);

    TimeRange range() const { return TimeRange(start, end); }
    double effectiveEaseDuration() const { return easeDuration.value_or(defaultEaseDuration); }

    static ZoomSegment fromJson(const QJsonValue &value, const QString &path = {});
    QJsonObject toJson() const;
    bool operator==(const ZoomSegment &) const = default;
};

// A layout that holds from start until the next layout segment. Tolerant record (start, layout
// required).
struct LayoutSegment {
    QUuid id;
    double start = 0;
    LayoutKind layout = LayoutKind::bubble;
    LayoutTransition transition = LayoutTransition::slide;

    LayoutSegment() = default;
    // A new segment with a new id.
    LayoutSegment(double start, LayoutKind layout, LayoutTransition transition);

    static LayoutSegment fromJson(const QJsonValue &value, const QString &path = {});
    QJsonObject toJson() const;
    bool operator==(const LayoutSegment &) const = default;
};

// Strict record: all keys but keepSpeechOptional required.
struct TypingSpeedUp {
    bool enabled = true;
    double speed = 3.0;
    double maxGap = 1.0;
    double minDuration = 1.5;
    std::optional<bool> keepSpeechOptional;

    // Parts of a burst in which the user speaks keep their speed; true unless stored otherwise.
    bool keepSpeech() const { return keepSpeechOptional.value_or(true); }
    void setKeepSpeech(bool keep) { keepSpeechOptional = keep; }

    static TypingSpeedUp fromJson(const QJsonValue &value, const QString &path = {});
    QJsonObject toJson() const;
    bool operator==(const TypingSpeedUp &) const = default;
};

// Strict record.
struct AutoZoomSettings {
    bool enabled = true;
    double defaultScale = 2.0;

    static AutoZoomSettings fromJson(const QJsonValue &value, const QString &path = {});
    QJsonObject toJson() const;
    bool operator==(const AutoZoomSettings &) const = default;
};

// Everything done to the joined source timeline, all in source seconds. Tolerant record: each
// missing key takes the default below (the built-in style lists for the styles).
struct Edits {
    double trimStart = 0;
    // Absent: up to the end of the recordings.
    std::optional<double> trimEnd;
    QList<TimeRange> cuts;
    QList<SpeedSegment> speeds;
    QList<ZoomSegment> zooms;
    QList<LayoutSegment> layouts;
    TypingSpeedUp typingSpeedUp;
    AutoZoomSettings autoZoom;
    QList<Callout> callouts;
    QList<TextStyleDef> textStyles = TextStyleDef::defaults();
    QList<ShapeStyleDef> shapeStyles = ShapeStyleDef::defaults();
    KeystrokeSettings keystrokes;
    FillerWordSettings fillerWords;
    CaptionSettings captions;
    DeadAirTrim deadAir;
    // Points that divide the main recording into selectable pieces; no part of the time mapping.
    QList<double> splits;

    // Appends and then sorts callouts by start, stably: the new one comes after equal starts.
    void add(const Callout &callout);
    bool hasCallouts() const { return !callouts.isEmpty(); }

    static Edits fromJson(const QJsonValue &value, const QString &path = {});
    QJsonObject toJson() const;
    bool operator==(const Edits &) const = default;
};

} // namespace corvelle
