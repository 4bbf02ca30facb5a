#pragma once

#include "app/platform/display_list.h"

#include <QByteArray>

namespace corvelle {

class X11Connection;

namespace X11DisplayQuery {

// The RandR 1.5 monitors of the connection's screen in the server's order; the whole screen as one
// display when RandR 1.5 is missing; empty when the connection is unusable.
QList<DisplayInfo> list(const X11Connection &connection);

// The monitor name of an EDID base block (descriptor 0xFC); empty when it has none.
QString edidMonitorName(const QByteArray &edid);

} // namespace X11DisplayQuery
} // namespace corvelle
