#pragma once

#include "app/ui/button_label.h"

#include <QPainterPath>
#include <QWidget>

namespace corvelle {

// The five line icons of the export flow, drawn in code on a 24-unit grid scaled to the view: stroked
// (never filled) in the widget's foreground colour with round caps and joins, the line `weight` grid
// units wide (weight 2 is 1 px at size 12 and 4 px at size 48).
class FlowIcon : public QWidget {
    Q_OBJECT

public:
    enum class Kind { check, warning, copy, folder, refresh };

    FlowIcon(Kind kind, double size, double weight = 2, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    void setKind(Kind kind);

    // The icon's path in grid units (0..24, y downward).
    static QPainterPath gridPath(Kind kind);
    // Strokes the icon into the square `rect` in `color`.
    static void paint(QPainter &painter, const QRectF &rect, Kind kind, double weight, const QColor &color);
    // The icon as the trailing icon of a button label, in the label's colour.
    static LabelIcon labelIcon(Kind kind, double size, double weight = 2);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind m_kind;
    double m_size;
    double m_weight;
};

} // namespace corvelle
