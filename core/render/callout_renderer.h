#pragma once

#include "core/model/callout.h"
#include "core/model/geometry.h"

#include <QFont>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace corvelle {

// Draws a project's active callouts over a frame: text labels (with an optional pill or box), outline
// shapes, spotlights, blur boxes and uploaded SVG pictures. Stateless and reentrant; text and outlines
// are drawn into small bitmaps that cover only the callout, so a fade dims the callout as one picture.
// The same font and text measuring serve the editor's hit-testing and the keystroke and caption
// overlays.
namespace CalloutRenderer {

// Draws every callout active at `time` (start <= time < end) over `canvas` in list order. The
// bundle folder is needed only by SVG callouts; without one they draw nothing. Leaves the canvas
// untouched when nothing is active.
void overlay(QImage &canvas, const QList<Callout> &callouts, const QList<TextStyleDef> &textStyles,
    const QList<ShapeStyleDef> &shapeStyles, double time, const std::optional<QString> &bundleFolder);

// A normalised top-left rect as canvas pixels with the origin at the bottom left.
QRectF pixelRect(const Rect &rect, QSizeF canvas);

// The font of a resolved text style at a unit: "SF Pro" is the system font (Inter) at the style's
// weight; other names go through the platform's font table, and a name that is not installed falls
// back to the system font at the style's weight. Sizes are pixels (text is drawn at 72 dpi).
QFont font(const ResolvedText &style, double unit);

// The pixel size of a text callout's box: the text measured as one block plus its padding.
QSizeF textSize(const QString &text, const ResolvedText &style, double unit);

// The opacity of a callout at `time`: 1 for animation "none", else the 0.18 s fade in and out.
double alpha(const Callout &callout, double time);

// Text drawing shared with the overlay renderer: a transparent bitmap of the given size at the
// 72-dpi resolution at which font sizes are pixels; null when a side is out of range.
QImage textBitmap(int width, int height);
// Measures text laid out from its top-left corner with `font`, line breaks included.
QSizeF measure(const QString &text, const QFont &font);
// The space between text and the edge of its background, per side, at a unit.
QSizeF textPadding(TextBackground background, double unit);

} // namespace CalloutRenderer
} // namespace corvelle
