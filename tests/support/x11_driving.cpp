/*
 * Drives and observes real windows through the command line tools xdotool and xwininfo, each run
 * as a child process with a limit of 10 s. serverGeometry() parses what xwininfo prints, and
 * settledOnScreen() repeats that query from the event loop until Qt and the server agree.
 */
#include "x11_driving.h"

#include "wait_until.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QWindow>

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

QRect serverGeometry(quint64 window)
{
    QProcess process;
    process.start(QStringLiteral("xwininfo"), { QStringLiteral("-id"), QString::number(window) });
    if (!process.waitForFinished(10000))
        return {};
    const QString info = QString::fromUtf8(process.readAllStandardOutput());
    const auto field = [&](const char *label) {
        // Finds the whole number after a label, sign included: "Absolute upper-left X:  -12" gives
        // -12. A missing label gives -1.
        const QRegularExpression pattern(QStringLiteral("%1:\\s*(-?\\d+)").arg(QLatin1String(label)));
        const QRegularExpressionMatch match = pattern.match(info);
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    };
    // Without a Width line field() returns -1, so output that describes no window ends here as an
    // empty rectangle.
    const int width = field("Width");
    if (width <= 0)
        return {};
    return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), width, field("Height"));
}

bool settledOnScreen(const QWindow &window, int timeoutMs)
{
    // The exposure test comes first, so xwininfo is not started for a window that is not showing
    // yet.
    return waitUntil([&] { return window.isExposed() && serverGeometry(window.winId()) == window.geometry(); }, timeoutMs);
}

QProcessEnvironment privateProgramEnvironment(const QString &root)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), root);
    for (const char *name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME" }) {
        const QString dir = root + QLatin1Char('/') + QString::fromLatin1(name).toLower();
        QDir().mkpath(dir);
        environment.insert(QString::fromLatin1(name), dir);
    }
    const QString runtime = root + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    QDir().mkpath(root + QStringLiteral("/Videos"));
    environment.insert(QStringLiteral("XDG_VIDEOS_DIR"), root + QStringLiteral("/Videos"));
    // Replaces an inherited platform such as offscreen, which the test process itself may be
    // using. Only this copy of the environment changes.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return environment;
}

} // namespace corvelle::test
