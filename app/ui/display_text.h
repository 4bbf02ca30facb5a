#pragma once

#include <QString>

namespace corvelle::ui {

// Names and texts from files drawn on one line: control characters (line breaks and tabs among them)
// become spaces, so they draw neither as boxes nor as breaks.
QString oneLine(QString text);

} // namespace corvelle::ui
