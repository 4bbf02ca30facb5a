#pragma once

#include "app/ui/button_label.h"

#include <QPainterPath>

namespace corvelle::ExportArrowIcon {

// The export glyph in a 24-unit grid (y down): an arrow up out of an open tray.
QPainterPath gridPath();
// Strokes the glyph into a square `width` wide at `origin`: 2-unit round-capped lines in `color`.
// Only the width scales it; the height is not used.
void paint(QPainter &painter, const QPointF &origin, double width, const QColor &color);
// The glyph as a button label's icon, `side` px square.
LabelIcon labelIcon(double side = 13);

} // namespace corvelle::ExportArrowIcon
