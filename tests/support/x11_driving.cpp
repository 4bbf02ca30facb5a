#include "x11_driving.h"

#include <QProcess>

namespace corvelle::test {

int xdotool(const QStringList &arguments, QString *out)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(10000))
        return -1;
    if (out)
        *out = QString::fromUtf8(process.readAllStandardOutput());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace corvelle::test
