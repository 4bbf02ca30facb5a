#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointer>
#include <QRectF>
#include <QWidget>

namespace corvelle {

// The side of its anchor a popover opens on.
enum class PopoverSide { above, below, leading, trailing };

// Where a popover's box and arrow go for an anchor rect inside `bounds` (both in the host's
// coordinates): on the preferred side when the box fits there, else on the opposite side when it fits
// there, else on whichever side has more room; along the anchor it is centred and shifted to stay
// `margin` inside the bounds. The arrow's base lies on the box's edge facing the anchor, its tip on the
// anchor's edge, as near the anchor's middle as the box's rounded corners allow.
struct PopoverPlacement {
    static constexpr double arrowLength = 7;
    static constexpr double arrowHalfWidth = 8;
    static constexpr double margin = 8;

    PopoverSide side = PopoverSide::below;
    QRectF box;
    QPointF tip;

    static PopoverPlacement compute(const QRectF &anchor, const QSizeF &boxSize, const QRectF &bounds,
        PopoverSide preferred, double cornerRadius);
    // The box and its arrow as one outline.
    QPainterPath shape(double cornerRadius) const;
    // The rect holding the box and the arrow.
    QRectF frame() const;
};

// A soft drop shadow under a rounded box on a widget of its own that takes no mouse input, so that it
// can lie beneath the surface casting it.
class ShadowLayer : public QWidget {
    Q_OBJECT

public:
    struct Look {
        double sigma = 7;
        double offsetY = 6;
        QColor color;
    };

    ShadowLayer(Look look, QWidget *parent);
    // The box casting the shadow, in this widget's coordinates; an empty box casts none.
    void setBox(const QRectF &box, double radius);
    // Covers only where the shadow of `box`, in the parent's coordinates, falls, and casts it.
    void castFrom(const QRectF &box, double radius);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect extent(const QRectF &box) const;

    Look m_look;
    QRectF m_box;
    double m_radius = 0;
};

// The one popover surface: `content` on a rounded box with a 1-px border, the arrow pointing at its
// anchor and a soft shadow below (a sibling that takes no mouse input). An in-window overlay, a child
// of `host` (the window): open() places it at an anchor in the host's coordinates and keeps it inside
// the host as it grows or shrinks. While open it holds the keyboard: Tab and Shift+Tab move among its
// buttons, Return or Enter presses the focused one; closing gives the focus back.
class Popover : public QWidget {
    Q_OBJECT

public:
    struct Look {
        QColor fill;
        QColor border;
        double radius = 10;
    };

    Popover(QWidget *content, Look look, QWidget *host);
    ~Popover() override;

    QWidget *content() const { return m_content; }
    void setFill(const QColor &fill);
    const PopoverPlacement &placement() const { return m_placement; }
    // The box and the arrow tip in the host's coordinates.
    QRectF boxInHost() const;
    QPointF tipInHost() const;

    // Sizes the box to the content, places it at `anchor` and shows it, taking the keyboard.
    void open(const QRect &anchor, PopoverSide preferred);
    // Places it again (the anchor moved, the host resized) without touching the keyboard.
    void place(const QRect &anchor, PopoverSide preferred);
    void close();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void hideEvent(QHideEvent *event) override;

private:
    QSize contentSize() const;
    void refit();

    QPointer<QWidget> m_content;
    Look m_look;
    ShadowLayer *m_shadow;
    PopoverPlacement m_placement;
    QRect m_anchor;
    PopoverSide m_side = PopoverSide::below;
    bool m_placed = false;
    QPointer<QWidget> m_previousFocus;
};

} // namespace corvelle
