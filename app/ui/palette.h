#pragma once

#include <QColor>

namespace corvelle {

// The panel kit's colours, shared by the inspector, the edit cards and the export flow. Each is built
// once on first use. controlBorder and track have the same value but are separate colours.
namespace Palette {

const QColor &controlFill(); // #222229
const QColor &controlBorder(); // #2C2C35
const QColor &accentWash(); // #2A2440
const QColor &sunken(); // #1D1D23
const QColor &textMuted(); // #8A8A96
const QColor &textSecondary(); // #A0A0AD
const QColor &textPrimary(); // #C9C9D1
const QColor &textFaint(); // #7A7A86
const QColor &textBright(); // #E6E6EA
const QColor &track(); // #2C2C35

} // namespace Palette
} // namespace corvelle
