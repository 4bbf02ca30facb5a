#pragma once

#include <QString>

class QWidget;

namespace corvelle::WindowFrame {

// A top-level window's place kept in the settings under `key` as "x y width height" of its client
// area: saved and restored in the same geometry, so a window reopened without a move stays where it
// was, whatever the window manager's frame adds around it. A maximized window keeps its normal place
// there and `key` + ".maximized" true, and comes back maximized over that place.
void save(const QWidget &window, const QString &key);
// Applies the saved place when it shows on a screen that exists, moved fully onto that screen where
// it hangs over an edge; false (the window untouched) when nothing usable was saved.
bool restore(QWidget &window, const QString &key);

} // namespace corvelle::WindowFrame
