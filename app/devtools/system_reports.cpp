/*
 * Writes two small text reports for the developer commands: the state of the system permissions,
 * and the outcome of fitting a window to 16:9. Each write function gathers live values, hands them
 * to a report function that only builds text, and passes the text to writeQuietly. The text
 * builders touch no system state, so they can be called with made-up values.
 */
#include "app/devtools/system_reports.h"

#include "app/platform/x11_connection.h"
#include "core/storage/atomic_file.h"

#include <QStringList>

#include <charconv>

namespace corvelle::DevCommands {

namespace {

QString statusName(PermissionStatus status)
{
    switch (status) {
    case PermissionStatus::granted:
        return QStringLiteral("granted");
    case PermissionStatus::denied:
        return QStringLiteral("denied");
    case PermissionStatus::notDetermined:
        return QStringLiteral("notDetermined");
    }
    // Reached only by a value outside the enumerators, as the switch handles each one.
    return QStringLiteral("?");
}

// The report is a convenience of the developer: a file that cannot be written is left alone.
void writeQuietly(const QString &path, const QString &text)
{
    // Callers get no sign of a failure, so a missing file is the only trace of it.
    try {
        AtomicFile::write(path, text.toUtf8());
    } catch (...) {
    }
}

} // namespace

QString permissionReport(const PermissionCenter::StatusMap &status, bool accessibilityTrusted)
{
    // This array fixes the order of the lines, whatever the order of the map.
    static const std::pair<PermissionKind, const char *> rows[] = {
        { PermissionKind::screen, "Screen Recording" },
        { PermissionKind::camera, "Camera" },
        { PermissionKind::microphone, "Microphone" },
        { PermissionKind::input, "Input Monitoring" },
    };
    QStringList lines;
    for (const auto &[kind, label] : rows) {
        const auto it = status.constFind(kind);
        // A kind missing from the map still gets its line: with only camera denied in it, the
        // report reads "Camera: denied" and "?" for the other three.
        lines << QString::fromLatin1(label) + QStringLiteral(": ")
                + (it == status.constEnd() ? QStringLiteral("?") : statusName(*it));
    }
    lines << QStringLiteral("Accessibility (Make 16:9): ") + (accessibilityTrusted ? QStringLiteral("true") : QStringLiteral("false"));
    return lines.join(QLatin1Char('\n'));
}

QString shortestWithPoint(double value)
{
    char buffer[400];
    // Without a precision, to_chars gives the fewest digits that read back as the same double, and
    // the fixed format rules out exponents. The largest doubles need 309 digits, which the buffer
    // holds.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc())
        return QString::number(value);
    // to_chars adds no terminating zero, so the length comes from the end pointer.
    QString text = QString::fromLatin1(buffer, int(end - buffer));
    // Whole numbers get a decimal part: 1280 becomes "1280.0", while 720.5 stays as it is.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1String("inf")) && !text.contains(QLatin1String("nan")))
        text += QStringLiteral(".0");
    return text;
}

QString windowReport(const WindowSizer::Result &result)
{
    switch (result.kind) {
    case WindowSizer::Result::Kind::done:
        // Only this outcome carries a size, for example "done((1920.0, 1080.0))".
        return QStringLiteral("done((%1, %2))").arg(shortestWithPoint(result.size.width()), shortestWithPoint(result.size.height()));
    case WindowSizer::Result::Kind::needsPermission:
        return QStringLiteral("needsPermission");
    case WindowSizer::Result::Kind::notFound:
        return QStringLiteral("notFound");
    case WindowSizer::Result::Kind::refused:
        return QStringLiteral("refused");
    }
    return QStringLiteral("notFound");
}

void writePermissionReport(const QString &output)
{
    // A centre of its own, not the application's: nothing frozen, nothing read yet.
    PermissionCenter center;
    // The new centre has to read the system before status() has anything to report.
    center.refresh();
    // On X11 any client may move another's windows, so the process is trusted whenever X answers.
    const bool trusted = X11Connection(QString()).isValid();
    writeQuietly(output, permissionReport(center.status(), trusted));
}

void writeWindowReport(std::uint32_t windowID, const QString &output)
{
    // The fit runs before the write, so the window may change even when the report cannot be
    // saved. The ratio needs floating-point operands, as 16 / 9 in integers is 1.
    writeQuietly(output, windowReport(WindowSizer::fit(windowID, 16.0 / 9.0)));
}

} // namespace corvelle::DevCommands
