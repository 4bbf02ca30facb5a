#pragma once

// Input made by the X server for the tests that drive real windows (header only).
#include <QProcess>
#include <QStringList>

namespace corvelle::test {

// Runs xdotool with `arguments`; its exit code, or -1 when it did not finish within 10 s.
inline int xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(10000))
        return -1;
    return process.exitCode();
}

} // namespace corvelle::test
