#pragma once

#include <QColor>
#include <QMetaType>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>

class QPainter;

namespace corvelle {

// Where the keyboard is. After a Tab or Backtab press the control that took the focus, in any window,
// shows an accent ring round it, 1 pt off its edge; a click, a shortcut or the program moving the focus
// shows none, and a press of the mouse in the window takes the ring away.
// One layer per window draws the ring above everything else: a child of the window, transparent to the
// mouse, only as large as the ring, so moving it repaints the old and the new ring's place only. It
// follows the control as the control or a container around it moves, resizes or scrolls, clipped to the
// scrolling views around it, and goes when the control hides or loses the focus. A window that is left
// and entered again shows the ring again on the same control. While it shows, the control takes the
// keys it works with (Space; Return and the arrows too unless it is a button) before window shortcuts.
namespace FocusRing {

constexpr double lineWidth = 2;
constexpr double gap = 1;
constexpr double defaultRadius = 7;
// A radius for a control that is a capsule or a circle: the corners take half the shorter side.
constexpr double capsule = 1e6;

// The ring: a `width`-pt line in `color` (invalid: the accent) just inside `outline`, with continuous
// corners of `radius`.
void paint(QPainter &painter, const QRectF &outline, double radius, const QColor &color = {},
    double width = lineWidth);

// How a control's ring is drawn.
struct Shape {
    // The widget whose rectangle the ring goes round: the control itself (none) or a widget that holds
    // it and draws its box, e.g. a text field's box.
    QPointer<QWidget> frame;
    // The part of that widget the ring goes round, in its coordinates, asked each time the ring is
    // placed (a dropdown's face beside its title); none: the whole widget.
    std::function<QRectF()> rect;
    // The corners of that rectangle; the ring's corners are as much rounder as it reaches out.
    double radius = defaultRadius;
    // How far the ring's outer edge lies beyond that rectangle on every side.
    double outset = gap + lineWidth;
    double width = lineWidth;
    QColor color; // invalid: the accent
    // Shown whenever the control has the focus, however it came: a control's own focus look (the
    // speaker-notes box's faint outer ring) drawn on the layer, outside the control.
    bool anyFocus = false;
};

// Starts watching the application's keyboard focus; later calls do nothing. Every StyledButton and
// every setShape call starts it, so a view need not.
void install();

void setShape(QWidget *control, const Shape &shape);
// The ring round the control's own rectangle, whose corners are `radius`.
void setRadius(QWidget *control, double radius);

// Places the ring of `control` again, when its shape's rectangle moved inside it.
void refresh(const QWidget *control);

// Whether the ring of `control` shows now.
bool shows(const QWidget *control);
// The ring's outline in the window's coordinates, empty while it does not show.
QRectF outline(const QWidget *control);

} // namespace FocusRing
} // namespace corvelle

Q_DECLARE_METATYPE(corvelle::FocusRing::Shape)
