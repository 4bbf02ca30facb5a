#pragma once

#include "core/model/compact_optional.h"
#include "core/model/enum_strings.h"
#include "core/model/geometry.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace corvelle {

enum class InputEventType { move, drag, down, up, scroll, key, focus, pause, resume };
template <> struct EnumTraits<InputEventType> {
    static constexpr std::array cases { InputEventType::move, InputEventType::drag, InputEventType::down,
        InputEventType::up, InputEventType::scroll, InputEventType::key, InputEventType::focus,
        InputEventType::pause, InputEventType::resume };
    static constexpr std::array raw { "move", "drag", "down", "up", "scroll", "key", "focus", "pause",
        "resume" };
};

// One recorded input event at t seconds of recording time. An aggregate, so tests and tools can
// write InputEvent{.t = 1, .type = InputEventType::move, .x = 0.5, .y = 0.5}.
struct InputEvent {
    double t = 0;
    InputEventType type = InputEventType::move;
    // Pointer position over the recorded area, 0..1 from the top-left corner, not clamped.
    std::optional<double> x;
    std::optional<double> y;
    // 0 left, 1 right, 2 any other.
    std::optional<int> button;
    // Virtual key code in the macOS numbering.
    std::optional<int> keyCode;
    // The text fields are absent from nearly every event, so they cost one pointer each: a recording
    // keeps its events by the million (88 bytes an event where std::optional took 160).
    CompactOptional<QString> chars;
    // Each at most once, in the order "cmd", "shift", "opt", "ctrl", "fn".
    CompactOptional<QStringList> mods;
    CompactOptional<QString> app;

    // The position when both coordinates are present.
    std::optional<Point> point() const;
    // A key event without "cmd" or "ctrl" (absent modifiers count as none).
    bool isTypingKey() const;

    // t and type required; other keys may be missing or null (absent); a wrong type fails.
    static InputEvent fromJson(const QJsonValue &value, const QString &path = {});
    // Throws EncodeError when a number is not finite.
    QJsonObject toJson() const;
    bool operator==(const InputEvent &) const = default;
};

// The content of events.json: events in ascending t.
struct EventLog {
    qint64 formatVersion = 1;
    QList<InputEvent> events;

    EventLog() = default;
    // Format version 1, the events sorted by t, stable.
    explicit EventLog(QList<InputEvent> events);

    // Down events, any button, in log order.
    QList<InputEvent> clicks() const;
    // Key events in log order.
    QList<InputEvent> keys() const;
    // Move, drag, down and up events with both coordinates, in log order.
    QList<InputEvent> pointerSamples() const;

    // Both keys required; one undecodable event fails the whole log.
    static EventLog fromJson(const QJsonValue &value, const QString &path = {});
    QJsonObject toJson() const;
    bool operator==(const EventLog &) const = default;
};

} // namespace corvelle
