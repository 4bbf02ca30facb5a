/*
 * Keeps each colour in a function-local static that is built on the first call and returned by
 * reference, so a colour can be asked for while other globals are still being set up.
 */
#include "app/ui/lib_palette.h"

namespace corvelle::LibPalette {

const QColor &accentWash() { static const QColor c(0x2A, 0x24, 0x40); return c; }
const QColor &field() { static const QColor c(0x1C, 0x1C, 0x22); return c; }
// Same value as buttonStroke(), but held apart: changing one leaves the other as it is.
const QColor &fieldStroke() { static const QColor c(0x2C, 0x2C, 0x35); return c; }
const QColor &card() { static const QColor c(0x1B, 0x1B, 0x21); return c; }
const QColor &cardStroke() { static const QColor c(0x26, 0x26, 0x2E); return c; }
const QColor &cardStrokeActive() { static const QColor c(0x4A, 0x4A, 0x55); return c; }
const QColor &popup() { static const QColor c(0x26, 0x26, 0x2E); return c; }
const QColor &popupStroke() { static const QColor c(0x3A, 0x3A, 0x44); return c; }
const QColor &button() { static const QColor c(0x22, 0x22, 0x29); return c; }
const QColor &buttonStroke() { static const QColor c(0x2C, 0x2C, 0x35); return c; }
const QColor &textMuted() { static const QColor c(0x8A, 0x8A, 0x96); return c; }
const QColor &accentText() { static const QColor c(0xA8, 0x95, 0xFF); return c; }
const QColor &textFaint() { static const QColor c(0x7A, 0x7A, 0x86); return c; }
const QColor &danger() { static const QColor c(0xFF, 0x8A, 0x8C); return c; }
const QColor &sectionFill() { static const QColor c(0x22, 0x22, 0x2A); return c; }
const QColor &keyCap() { static const QColor c(0x45, 0x45, 0x4F); return c; }
// The style sheet in LibSearchField repeats this value as #F4F4F6, so a change here has to be made
// there too.
const QColor &primaryText() { static const QColor c(0xF4, 0xF4, 0xF6); return c; }

} // namespace corvelle::LibPalette
