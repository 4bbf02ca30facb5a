#pragma once

#include "core/model/callout.h"
#include "core/model/rgba.h"

#include <QWidget>

class QPainter;

namespace corvelle {

// The 44 × 22 sample of a shape style in its rows: a box, a circle, an arrow in the style's colour, or
// the fixed pictures of a spotlight and a blur box (which ignore the colour).
namespace ShapeGlyph {

constexpr double width = 44;
constexpr double height = 22;

// Draws with the glyph's top left at `origin`.
void paint(QPainter &painter, QPointF origin, ShapeKind kind, const RGBA &color);

} // namespace ShapeGlyph

class ShapeGlyphView : public QWidget {
    Q_OBJECT

public:
    ShapeGlyphView(ShapeKind kind, const RGBA &color, QWidget *parent = nullptr);
    void set(ShapeKind kind, const RGBA &color);
    QSize sizeHint() const override { return { int(ShapeGlyph::width), int(ShapeGlyph::height) }; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ShapeKind m_kind;
    RGBA m_color;
};

// The plus of "New style": a `size`-px square canvas with a plus sign stroked in the foreground colour,
// lines from 5/24 to 19/24 of the side, `size × weight ÷ 24` wide with round caps.
struct LabelIcon;
LabelIcon plusIcon(double size, double weight);

} // namespace corvelle
