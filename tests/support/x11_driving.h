#pragma once

#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

class QWindow;

namespace corvelle::test {

// Runs xdotool with the arguments (10 s at most): its exit status, -1 when it did not finish normally.
// With `out` its standard output as printed.
int xdotool(const QStringList &arguments, QString *out = nullptr);

// A window's client area as the X server has it now (xwininfo's absolute position and size); empty when
// the server does not know the window.
QRect serverGeometry(quint64 window);

// Turns the event loop until `window` shows where the server has it: exposed, and its geometry as Qt
// knows it the same as the server's (the window manager places, moves and resizes a window after the
// map or the request, and Qt learns of it later still). Whether that came within `timeoutMs`.
bool settledOnScreen(const QWindow &window, int timeoutMs = 10000);

// The environment for the shipped program under test: a private HOME, XDG folders, runtime folder and
// Videos folder below `root`, on the xcb platform.
QProcessEnvironment privateProgramEnvironment(const QString &root);

} // namespace corvelle::test
