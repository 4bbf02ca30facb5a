#pragma once

#include <QColor>
#include <QFont>

namespace corvelle {

// The application's shared dark look: colours and fonts every window draws with. Each value is built
// once, on first use (thread-safe static initialisation), and never changes afterwards, so any thread
// may read it.
namespace Theme {

const QColor &background(); // #0A0A0D
const QColor &surface(); // #131318
const QColor &raised(); // #1B1B22
const QColor &raisedHigh(); // #23232C
const QColor &hairline(); // white at 8 %
const QColor &faint(); // white at 14 %
const QColor &text(); // white
const QColor &textSecondary(); // white at 60 %
const QColor &textTertiary(); // white at 38 %
const QColor &accent(); // #7B61FF
const QColor &accentSoft(); // #7B61FF at 18 %
const QColor &danger(); // #FF5A5F
// The main window's background (the same #0A0A0D, opaque).
const QColor &windowBackground();

const QFont &bodyFont(); // 13, regular
const QFont &labelFont(); // 12, medium
const QFont &monoFont(); // 12, medium, monospaced

// The one way the application makes a font. `pixelSize` is in device-independent pixels, which the
// views treat as points: setPointSize would scale by the X server's DPI. Qt takes whole pixel sizes
// only, so 12.5 is drawn at 13. The family is Inter (DejaVu Sans Mono for monospaced) when installed.
QFont font(double pixelSize, QFont::Weight weight = QFont::Normal, bool monospaced = false);

// `color` with its alpha multiplied by `opacity`.
QColor withOpacity(const QColor &color, double opacity);

} // namespace Theme
} // namespace corvelle
