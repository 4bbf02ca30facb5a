#pragma once

#include "app/state/timeline_tool.h"
#include "app/ui/button_label.h"
#include "app/ui/styled_button.h"

#include <QColor>
#include <QCursor>
#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace corvelle {

// The timeline's line icons, designed on a 24 × 24 grid and scaled to their square.
enum class Glyph { undo, redo, zoomOutCircle, zoomInCircle, plus, magnifier, splitScreen, textT, shapes, bubble,
    hiddenEye, cameraFull };

namespace TimelineIcons {

// Strokes the glyph into the square `rect` (line width in grid units, so it scales with the icon).
void paintGlyph(QPainter &painter, Glyph glyph, const QRectF &rect, double lineWidth, const QColor &color);
// The tool's icon in the square `rect`.
void paintToolIcon(QPainter &painter, TimelineTool tool, const QRectF &rect, const QColor &color);
QPainterPath playTriangle(const QRectF &rect);
// Rounded bars with 0.8 pt corners at any size.
QPainterPath pauseBars(const QRectF &rect);
QPainterPath playheadHead(const QRectF &rect);

// Label items for StyledButton.
LabelIcon glyphIcon(Glyph glyph, double size, double lineWidth);
LabelIcon toolIcon(TimelineTool tool, double size);

} // namespace TimelineIcons

// The cursor over the lanes while a tool is active: the tool's icon on a faint disc, hot spot in the
// centre. Made once per tool and kept for the process's life.
const QCursor &toolCursor(TimelineTool tool);

// The timeline header's square icon buttons: 30 × 30, #222229 (#2C2C35 pressed), 1 pt #2C2C35 border,
// dimmed to 40 % when disabled.
class TLIconButtonStyle : public ButtonStyle {
public:
    QFont font() const override;
    QColor foreground(const ButtonState &) const override { return QColor(244, 244, 246); }
    QSizeF frameSize(const QSizeF &) const override { return QSizeF(30, 30); }
    void paintChrome(QPainter &painter, const QRectF &frame, const ButtonState &state) const override;
    double opacity(const ButtonState &state) const override { return state.enabled ? 1 : 0.4; }
};

} // namespace corvelle
