#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace corvelle::test {

// Runs xdotool with the arguments (10 s at most): its exit status, -1 when it did not finish normally.
// With `out` its standard output as printed.
int xdotool(const QStringList &arguments, QString *out = nullptr);

// The environment for the shipped program under test: a private HOME, XDG folders, runtime folder and
// Videos folder below `root`, on the xcb platform.
QProcessEnvironment privateProgramEnvironment(const QString &root);

} // namespace corvelle::test
