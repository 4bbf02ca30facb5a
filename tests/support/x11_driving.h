#pragma once

#include <QString>
#include <QStringList>

namespace corvelle::test {

// Runs xdotool with the arguments (10 s at most): its exit status, -1 when it did not finish normally.
// With `out` its standard output as printed.
int xdotool(const QStringList &arguments, QString *out = nullptr);

} // namespace corvelle::test
