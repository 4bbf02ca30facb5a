#pragma once

#include "core/model/look.h"

#include <QColor>
#include <QWidget>

class QPainter;

namespace corvelle {

// A small picture of a cursor kind, drawn in the foreground colour into an 18 × 18 frame: the arrow
// filled, a 14-px ring for the dot, a crossed eye for hidden. The white arrow is the renderer's own
// sprite in its own colours, 24 × 240/7 moved by (9/7, −15/7) and clipped to the frame.
namespace CursorGlyph {

constexpr double side = 18;

void paint(QPainter &painter, const QRectF &frame, CursorKind kind, const QColor &foreground);

} // namespace CursorGlyph

// CursorGlyph as a widget of its own.
class CursorGlyphView : public QWidget {
    Q_OBJECT

public:
    CursorGlyphView(CursorKind kind, const QColor &foreground, QWidget *parent = nullptr);
    void setKind(CursorKind kind);
    void setForeground(const QColor &foreground);
    QSize sizeHint() const override { return { int(CursorGlyph::side), int(CursorGlyph::side) }; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CursorKind m_kind;
    QColor m_foreground;
};

} // namespace corvelle
