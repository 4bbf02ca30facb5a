/*
 * Gives each panel colour its value inside a function-local static, so a caller gets a built
 * colour even during another file's static initialisation. The header repeats the values as hex
 * notes, so change both together.
 */
#include "app/ui/palette.h"

namespace corvelle::Palette {

const QColor &controlFill() { static const QColor c(0x22, 0x22, 0x29); return c; }
const QColor &controlBorder() { static const QColor c(0x2C, 0x2C, 0x35); return c; }
const QColor &accentWash() { static const QColor c(0x2A, 0x24, 0x40); return c; }
const QColor &sunken() { static const QColor c(0x1D, 0x1D, 0x23); return c; }
const QColor &textMuted() { static const QColor c(0x8A, 0x8A, 0x96); return c; }
const QColor &textSecondary() { static const QColor c(0xA0, 0xA0, 0xAD); return c; }
const QColor &textPrimary() { static const QColor c(0xC9, 0xC9, 0xD1); return c; }
const QColor &textFaint() { static const QColor c(0x7A, 0x7A, 0x86); return c; }
const QColor &textBright() { static const QColor c(0xE6, 0xE6, 0xEA); return c; }
const QColor &track() { static const QColor c(0x2C, 0x2C, 0x35); return c; }

} // namespace corvelle::Palette
