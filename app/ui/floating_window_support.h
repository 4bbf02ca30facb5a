#pragma once

class QWidget;

namespace corvelle {

// Whether translucent windows show as such: on X11 only while a compositing manager owns
// _NET_WM_CM_S<screen>; other platforms are taken to composite.
bool compositing();

// Empties the window's input shape on X11. Qt's WindowTransparentForInput does the same, but a
// bounding mask set afterwards brings the default input shape back, and clicks would hit the card.
void passInputThrough(QWidget *window);

// Marks a shown top-level window as floating over everything on every desktop: EWMH ABOVE, STICKY,
// SKIP_TASKBAR, SKIP_PAGER and _NET_WM_DESKTOP 0xFFFFFFFF, asked of the window manager. Nothing off X11.
void keepFloatingOnAllDesktops(QWidget *window);

// Whether the window manager has let go of a hidden top-level window: ICCCM WM_STATE gone or Withdrawn and
// the window back on the root. Mapped again before then, the window can be lost between the manager's
// withdraw and its map. True off X11 and for a window never made.
bool windowManagerLetGo(QWidget *window);

} // namespace corvelle
