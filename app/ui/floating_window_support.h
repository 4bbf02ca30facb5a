#pragma once

#include <optional>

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

// Where the X11 window manager has a top-level window: true once it shows it (mapped, and in its client
// list, EWMH _NET_CLIENT_LIST, where the manager keeps one), false once it has let go of it (unmapped and
// out of the list), nothing while it is between the two or off X11. Mapped again before the manager has
// let go, or unmapped before it has shown it, a window can be lost between the manager's steps.
std::optional<bool> shownByWindowManager(QWidget *window);

} // namespace corvelle
