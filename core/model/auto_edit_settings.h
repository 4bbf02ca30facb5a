#pragma once

#include "core/model/enum_strings.h"
#include "core/model/time_range.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace corvelle {

// Settings of the keystroke overlay, captions, filler-word removal and dead-air trimming. All four
// records are tolerant: a missing or null key takes the field's default.

enum class KeystrokeMode { shortcuts, allKeys };
template <> struct EnumTraits<KeystrokeMode> {
    static constexpr std::array cases { KeystrokeMode::shortcuts, KeystrokeMode::allKeys };
    static constexpr std::array raw { "shortcuts", "allKeys" };
};

enum class VerticalSide { bottom, top };
template <> struct EnumTraits<VerticalSide> {
    static constexpr std::array cases { VerticalSide::bottom, VerticalSide::top };
    static constexpr std::array raw { "bottom", "top" };
};

struct KeystrokeSettings {
    bool enabled = false;
    KeystrokeMode mode = KeystrokeMode::shortcuts;
    VerticalSide position = VerticalSide::bottom;
    // Name of the text style the chips take their look from.
    QString style = QStringLiteral("Label");

    static KeystrokeSettings fromJson(const QJsonValue &value, const QString &path = {});
    QJsonObject toJson() const;
    bool operator==(const KeystrokeSettings &) const = default;
};

struct CaptionSettings {
    bool enabled = false;
    // Name of the text style of the captions.
    QString style = QStringLiteral("Caption");
    VerticalSide position = VerticalSide::bottom;
    bool twoLines = false;
    // Every word is a caption of its own; twoLines has no effect then.
    bool oneWord = false;

    static CaptionSettings fromJson(const QJsonValue &value, const QString &path = {});
    QJsonObject toJson() const;
    bool operator==(const CaptionSettings &) const = default;
};

struct FillerWordSettings {
    bool enabled = false;
    // Optional filler words ("like", "you know", "so") also removed.
    QStringList alsoCut;
    // The ranges the last removal added to the edits' cuts, so it can be redone without touching
    // the user's own cuts.
    QList<TimeRange> appliedCuts;

    static FillerWordSettings fromJson(const QJsonValue &value, const QString &path = {});
    QJsonObject toJson() const;
    bool operator==(const FillerWordSettings &) const = default;
};

struct DeadAirTrim {
    bool enabled = false;
    // Silence kept before the first and after the last speech, seconds.
    double padding = 0.5;

    // A kept span; an absent end means up to the end of the recordings.
    struct Span {
        double start = 0;
        std::optional<double> end;
        bool operator==(const Span &) const = default;
    };

    // The span from the first speech to the last with padding, or nothing when there is no speech
    // or the span would not be longer than 0.5 s. Does not look at enabled.
    std::optional<Span> trim(const QList<TimeRange> &speech, double duration) const;

    static DeadAirTrim fromJson(const QJsonValue &value, const QString &path = {});
    QJsonObject toJson() const;
    bool operator==(const DeadAirTrim &) const = default;
};

} // namespace corvelle
