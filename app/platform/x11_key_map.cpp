#include "app/platform/x11_key_map.h"

#include "core/automation/keystroke_chips.h"

#include <QChar>
#include <QString>

#include <utility>

namespace corvelle::X11KeyMap {

namespace {

// Keys whose caps show a glyph rather than a name, the keypad and the function keys past F12.
constexpr std::pair<std::uint32_t, int> keysymCodes[] {
    { 0x0020, 49 }, // space
    { 0xff0d, 36 }, // Return
    { 0xff8d, 76 }, // KP_Enter
    { 0xff09, 48 }, // Tab
    { 0xfe20, 48 }, // ISO_Left_Tab
    { 0xff08, 51 }, // BackSpace
    { 0xff1b, 53 }, // Escape
    { 0xffff, 117 }, // Delete (forward)
    { 0xff63, 114 }, // Insert sits where Help is
    { 0xff6a, 114 }, // Help
    { 0xff50, 115 }, // Home
    { 0xff57, 119 }, // End
    { 0xff55, 116 }, // Prior
    { 0xff56, 121 }, // Next
    { 0xff51, 123 }, // Left
    { 0xff53, 124 }, // Right
    { 0xff54, 125 }, // Down
    { 0xff52, 126 }, // Up
    { 0xffca, 105 }, // F13
    { 0xffcb, 107 }, { 0xffcc, 113 }, { 0xffcd, 106 }, { 0xffce, 64 }, { 0xffcf, 79 }, { 0xffd0, 80 },
    { 0xffd1, 90 }, // F20
    { 0xffb0, 82 }, // KP_0 ... KP_9
    { 0xffb1, 83 }, { 0xffb2, 84 }, { 0xffb3, 85 }, { 0xffb4, 86 }, { 0xffb5, 87 }, { 0xffb6, 88 },
    { 0xffb7, 89 }, { 0xffb8, 91 }, { 0xffb9, 92 },
    { 0xff9e, 82 }, // KP_Insert: the keypad's level 1 without Num Lock
    { 0xff9c, 83 }, // KP_End
    { 0xff99, 84 }, // KP_Down
    { 0xff9b, 85 }, // KP_Next
    { 0xff96, 86 }, // KP_Left
    { 0xff9d, 87 }, // KP_Begin
    { 0xff98, 88 }, // KP_Right
    { 0xff95, 89 }, // KP_Home
    { 0xff97, 91 }, // KP_Up
    { 0xff9a, 92 }, // KP_Prior
    { 0xff9f, 65 }, // KP_Delete
    { 0xffae, 65 }, // KP_Decimal
    { 0xffac, 65 }, // KP_Separator
    { 0xffaa, 67 }, // KP_Multiply
    { 0xffab, 69 }, // KP_Add
    { 0xffaf, 75 }, // KP_Divide
    { 0xffad, 78 }, // KP_Subtract
    { 0xffbd, 81 }, // KP_Equal
};

// Evdev key codes of a US keyboard and the level-1 keysym there.
constexpr std::pair<std::uint32_t, std::uint32_t> usPositions[] {
    { 1, 0xff1b },
    { 2, '1' },
    { 3, '2' },
    { 4, '3' },
    { 5, '4' },
    { 6, '5' },
    { 7, '6' },
    { 8, '7' },
    { 9, '8' },
    { 10, '9' },
    { 11, '0' },
    { 12, '-' },
    { 13, '=' },
    { 14, 0xff08 },
    { 15, 0xff09 },
    { 16, 'q' },
    { 17, 'w' },
    { 18, 'e' },
    { 19, 'r' },
    { 20, 't' },
    { 21, 'y' },
    { 22, 'u' },
    { 23, 'i' },
    { 24, 'o' },
    { 25, 'p' },
    { 26, '[' },
    { 27, ']' },
    { 28, 0xff0d },
    { 30, 'a' },
    { 31, 's' },
    { 32, 'd' },
    { 33, 'f' },
    { 34, 'g' },
    { 35, 'h' },
    { 36, 'j' },
    { 37, 'k' },
    { 38, 'l' },
    { 39, ';' },
    { 40, '\'' },
    { 41, '`' },
    { 43, '\\' },
    { 44, 'z' },
    { 45, 'x' },
    { 46, 'c' },
    { 47, 'v' },
    { 48, 'b' },
    { 49, 'n' },
    { 50, 'm' },
    { 51, ',' },
    { 52, '.' },
    { 53, '/' },
    { 55, 0xffaa },
    { 57, ' ' },
    { 59, 0xffbe },
    { 60, 0xffbf },
    { 61, 0xffc0 },
    { 62, 0xffc1 },
    { 63, 0xffc2 },
    { 64, 0xffc3 },
    { 65, 0xffc4 },
    { 66, 0xffc5 },
    { 67, 0xffc6 },
    { 68, 0xffc7 },
    { 71, 0xffb7 },
    { 72, 0xffb8 },
    { 73, 0xffb9 },
    { 74, 0xffad },
    { 75, 0xffb4 },
    { 76, 0xffb5 },
    { 77, 0xffb6 },
    { 78, 0xffab },
    { 79, 0xffb1 },
    { 80, 0xffb2 },
    { 81, 0xffb3 },
    { 82, 0xffb0 },
    { 83, 0xffae },
    { 87, 0xffc8 },
    { 88, 0xffc9 },
    { 96, 0xff8d },
    { 98, 0xffaf },
};

constexpr std::pair<std::uint32_t, std::uint32_t> usNavigation[] {
    { 102, 0xff50 },
    { 103, 0xff52 },
    { 104, 0xff55 },
    { 105, 0xff51 },
    { 106, 0xff53 },
    { 107, 0xff57 },
    { 108, 0xff54 },
    { 109, 0xff56 },
    { 110, 0xff63 },
    { 111, 0xffff },
};

constexpr std::uint32_t evdevOffset = 8;
constexpr std::uint32_t evdevKey102nd = 86; // the ISO key left of Z
constexpr int isoSectionCode = 10;

} // namespace

std::optional<int> keyCodeForKeysym(std::uint32_t keysym)
{
    for (const auto &[sym, code] : keysymCodes) {
        if (sym == keysym)
            return code;
    }
    // Printable ASCII and F1-F12 have caps named after them.
    if (keysym > 0x20 && keysym < 0x7f)
        return KeystrokeChips::keyCodeNamed(QString(QChar(char16_t(keysym))).toUpper());
    if (keysym >= 0xffbe && keysym <= 0xffc9)
        return KeystrokeChips::keyCodeNamed(QStringLiteral("F%1").arg(keysym - 0xffbe + 1));
    return std::nullopt;
}

std::optional<int> keyCodeForPosition(std::uint32_t xKeycode)
{
    if (xKeycode < evdevOffset)
        return std::nullopt;
    const std::uint32_t evdev = xKeycode - evdevOffset;
    if (evdev == evdevKey102nd)
        return isoSectionCode;
    for (const auto &[position, keysym] : usPositions) {
        if (position == evdev)
            return keyCodeForKeysym(keysym);
    }
    for (const auto &[position, keysym] : usNavigation) {
        if (position == evdev)
            return keyCodeForKeysym(keysym);
    }
    return std::nullopt;
}

std::optional<int> keyCode(std::uint32_t levelOneKeysym, std::uint32_t xKeycode)
{
    if (const auto code = keyCodeForKeysym(levelOneKeysym))
        return code;
    return keyCodeForPosition(xKeycode);
}

std::optional<std::uint32_t> usKeycode(std::uint32_t keysym)
{
    for (const auto &[position, sym] : usPositions) {
        if (sym == keysym)
            return position + evdevOffset;
    }
    for (const auto &[position, sym] : usNavigation) {
        if (sym == keysym)
            return position + evdevOffset;
    }
    return std::nullopt;
}

bool isModifierKeysym(std::uint32_t keysym)
{
    return (keysym >= 0xffe1 && keysym <= 0xffee) // Shift, Control, Caps/Shift Lock, Meta, Alt, Super, Hyper
        || (keysym >= 0xfe01 && keysym <= 0xfe13) // ISO lock, latch and level keys, group switches
        || keysym == 0xff7e // Mode_switch
        || keysym == 0xff7f; // Num_Lock
}

} // namespace corvelle::X11KeyMap
