#pragma once

#include <QString>
#include <QStringList>

namespace corvelle::KeyNames {

// Keys the user is asked to press, written as this platform names them. Shortcuts are given in the
// glyph form ("⇧⌘Z", "⌃⌥⌘⌫", "Esc"): Command is Ctrl, Option is Alt, Shift is Shift and Control is the
// Super key. The words are Qt's native key names, with "Super" for the key Qt calls Meta, in the order
// Ctrl, Alt, Shift, Super, key: "Ctrl+Shift+Z", "Ctrl+Alt+Super+Backspace".
QString text(const QString &glyphs);
// The same keys one per cap, for key caps drawn side by side: {"Ctrl", "Shift", "Z"}.
QStringList caps(const QString &glyphs);
// Caps given one glyph each ({"⌘", "O"}) as this platform's caps ({"Ctrl", "O"}).
QStringList caps(const QStringList &glyphCaps);
// `sentence` with each shortcut written in glyphs inside it renamed: "Press ⌥⌘D to exit" →
// "Press Ctrl+Alt+D to exit", "hold ⇧" → "hold Shift".
QString inText(const QString &sentence);

} // namespace corvelle::KeyNames
