#pragma once

#include "app/platform/window_list.h"

#include <QByteArray>

namespace corvelle {

class X11Connection;

namespace X11WindowQuery {

// The client windows of the connection's screen (_NET_CLIENT_LIST order). Empty when the
// connection is unusable or no window manager publishes a client list.
QList<WindowInfo> list(const X11Connection &connection);

// A window title from property bytes: invalid UTF-8 (or, for Latin-1, any byte) repaired, control
// characters turned into spaces, cut at the first NUL and at WindowInfo::maxTitleLength characters.
QString repairedTitle(const QByteArray &bytes, bool utf8);

// The icon of _NET_WM_ICON data (width, height, then ARGB pixels, repeated): the smallest image at
// least 32 pixels on each side, else the largest. Entries that do not fit the data end the list.
QImage iconFromProperty(const quint32 *data, qsizetype count);

} // namespace X11WindowQuery
} // namespace corvelle
