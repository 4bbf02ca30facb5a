#pragma once

#include <QList>

class QKeyEvent;
class QWidget;

namespace corvelle {

// The order Tab follows: the reading order of what a window shows, whatever order its widgets were
// made in. Each container's children are cut into bands: first into rows along horizontal lines no
// child crosses, each row into columns along vertical lines no child crosses, and so on down; children
// that overlap so that no line separates them go by their top, then their left edge. A control comes
// before the controls inside it. Only shown, enabled widgets that take Tab (and have a size) count.
//
// A window moves the focus with move() from its focusNextPrevChild; a sheet, card or popover that
// holds the keyboard while it shows marks itself a scope, and Tab then stays inside it.
namespace FocusOrder {

// The widgets Tab visits in `scope`, in order. `including`, when inside the scope and shown, is
// listed at its place even if Tab would not stop on it (the control a click gave the focus).
QList<QWidget *> chain(const QWidget *scope, const QWidget *including = nullptr);

// Marks `widget` as holding Tab inside itself while it shows.
void setScope(QWidget *widget);
// The scope Tab moves in from the focus in `window`: the innermost shown scope around the focus, else
// the topmost shown scope of the window, else the window.
QWidget *scopeFor(QWidget *window);

// Gives the focus to the next (or the previous) widget of the chain of `scope`, after the focused one,
// with the Tab (or Backtab) reason, round from the end to the start, and scrolls it into view. False
// when the scope has nothing Tab stops on.
bool move(QWidget *scope, bool next);

// Whether a key opens the menu of a dropdown Tab reached: Space, Return, Enter, Up or Down.
bool opensMenu(const QKeyEvent &event);

} // namespace FocusOrder
} // namespace corvelle
