#pragma once

#include "app/ui/binding.h"
#include "core/model/geometry.h"

#include <QImage>
#include <QWidget>

namespace corvelle {

// Aims a zoom: a still frame (or a raised fill) shaped to the picture's aspect, shaded outside the part
// the zoom shows, that part outlined in the accent, and a marker on the focus. A press and every move of
// the drag write the pointer's position, clamped to 0…1, through the binding; the release writes
// nothing. The picker keeps no state: it redraws from the binding on refresh().
class FocusPicker : public QWidget {
    Q_OBJECT

public:
    static constexpr double radius = 8;
    static constexpr double outlineWidth = 1.5;
    static constexpr double markerSize = 12;

    explicit FocusPicker(Binding<Point> focus, QWidget *parent = nullptr);

    void setImage(const QImage &image);
    // Width ÷ height; anything not finite or not above 0 counts as 16/9.
    void setAspect(double aspect);
    void setScale(double scale);
    void refresh() { update(); }

    double aspect() const { return m_aspect; }
    // The aspect-fit rect of the picture inside the widget.
    QRectF pictureRect() const;
    // The visible part for a focus and scale, normalised: a ZoomState's viewport around the focus
    // clamped so the part stays inside the frame.
    static Rect visibleRect(Point focus, double scale);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void aim(const QPointF &position);

    Binding<Point> m_focus;
    QImage m_image;
    double m_aspect = 16.0 / 9.0;
    double m_scale = 2;
    bool m_dragging = false;
};

} // namespace corvelle
