#pragma once

#include <QColor>

namespace corvelle {

// The library's sixteen fixed colours, also used by the settings screens, the shortcuts sheet and a
// few shell cards. Each is built once on first use.
namespace LibPalette {

const QColor &accentWash(); // #2A2440
const QColor &field(); // #1C1C22
const QColor &fieldStroke(); // #2C2C35
const QColor &card(); // #1B1B21
const QColor &cardStroke(); // #26262E
const QColor &cardStrokeActive(); // #4A4A55
const QColor &popup(); // #26262E
const QColor &popupStroke(); // #3A3A44
const QColor &button(); // #222229
const QColor &buttonStroke(); // #2C2C35
const QColor &textMuted(); // #8A8A96
const QColor &accentText(); // #A895FF
const QColor &textFaint(); // #7A7A86
const QColor &danger(); // #FF8A8C
const QColor &sectionFill(); // #22222A
const QColor &keyCap(); // #45454F

// Fixed colours of the library widgets outside the palette.
const QColor &primaryText(); // #F4F4F6

} // namespace LibPalette
} // namespace corvelle
