#pragma once

#include "core/model/auto_edit_settings.h"
#include "core/model/input_event.h"

#include <QString>
#include <QStringList>

#include <QList>
#include <optional>

#include <vector>

namespace corvelle {

// One keystroke caption on screen: `keys` are the caps drawn left to right (modifier glyphs then the key's
// name, or the single typed line), `text` their caption.
struct KeyChip {
    double start = 0;
    double end = 0;
    QString text;
    QStringList keys;

    KeyChip() = default;
    // Without keys the chip shows its text as the one cap.
    KeyChip(double start, double end, QString text, std::optional<QStringList> keys = std::nullopt);

    bool operator==(const KeyChip &) const = default;
};

// Turns the key events of a recording into time-ordered, non-overlapping chips. Key codes are the macOS
// virtual key codes the event journal records; modifier names are "cmd", "ctrl", "opt" and "shift".
namespace KeystrokeChips {

inline constexpr double hold = 1.3;

// Glyphs for the given modifier names, always in the order ⌃ ⌥ ⇧ ⌘; unknown names are ignored.
QStringList modifierGlyphs(const QStringList &mods);
// Modifier glyphs followed by the key's name, or nothing when the key has no printable name.
std::optional<QStringList> keys(
    std::optional<int> keyCode, const std::optional<QString> &chars, const QStringList &mods);
std::optional<QString> label(
    std::optional<int> keyCode, const std::optional<QString> &chars, const QStringList &mods);
bool isShortcut(std::optional<int> keyCode, const QStringList &mods);
// The key code whose cap shows `name` ("A", "7", "F1", "Space"); the reverse of the cap names, so the
// platforms map their keys onto the same codes.
std::optional<int> keyCodeNamed(const QString &name);

// Expects the events in time order (as the event log holds them).
QList<KeyChip> chips(const QList<InputEvent> &events, KeystrokeMode mode);
// The last chip in list order with start <= time < end.
std::optional<KeyChip> chip(double time, const QList<KeyChip> &chips);

} // namespace KeystrokeChips

} // namespace corvelle
