/*
 * Turns starting at login on and off through one desktop entry file, which is the only state:
 * isEnabled() reads it afresh on each call and setEnabled() writes or removes it. Writing passes
 * the program path through quoteExecArgument() into contents(), then replaces the whole file, so
 * other keys in an earlier entry are lost. Failures while changing the entry surface as
 * LoginItemError with text naming the file or folder.
 */
#include "app/state/autostart_entry.h"

#include "core/storage/atomic_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace corvelle {

namespace {

QString quoted(const QString &name)
{
    return QStringLiteral("\u201C") + name + QStringLiteral("\u201D");
}

} // namespace

bool isFolderWritable(const QString &folder)
{
    // Adding or removing a name in a folder needs search permission as well as write permission.
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

AutostartEntry::AutostartEntry()
    : AutostartEntry(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/autostart/wendlow.desktop"),
        QCoreApplication::applicationFilePath())
{
}

AutostartEntry::AutostartEntry(QString entryPath, QString program, FolderWritable folderWritable)
    : m_path(std::move(entryPath))
    , m_program(std::move(program))
    , m_folderWritable(std::move(folderWritable))
{
}

bool AutostartEntry::isEnabled() const
{
    const QFileInfo info(m_path);
    if (!info.isFile())
        return false;
    const std::optional<QByteArray> bytes = AtomicFile::readWhole(m_path);
    if (!bytes)
        return false;
    // Hidden counts only inside the main group; the same key under another group header is
    // ignored. Without it, a readable file means enabled, even an empty one.
    bool inMainGroup = false;
    for (const QByteArray &rawLine : bytes->split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals > 0 && line.left(equals).trimmed() == "Hidden" && line.mid(equals + 1).trimmed() == "true")
            return false;
    }
    return true;
}

void AutostartEntry::setEnabled(bool enabled)
{
    const QFileInfo entry(m_path);
    const QString folder = entry.absolutePath();
    const QString folderName = QFileInfo(folder).fileName();
    const QString fileName = entry.fileName();
    // Both names go into one arg() call, so a "%2" inside the file name is not taken for a
    // placeholder.
    const QString noPermission
        = QStringLiteral("You don't have permission to save the file %1 in the folder %2.")
              .arg(quoted(fileName), quoted(folderName));
    if (!enabled) {
        // exists() follows links and is false for a dangling one, so isSymLink() is needed to have
        // that removed too. With nothing there, disabling succeeds even if the folder is missing.
        if (!entry.exists() && !entry.isSymLink())
            return;
        if (!m_folderWritable(folder) || !QFile::remove(m_path))
            throw LoginItemError(QStringLiteral("The file %1 couldn't be removed from the folder %2.")
                                     .arg(quoted(fileName), quoted(folderName)));
        return;
    }
    // Comes before the permission check, which would fail on a folder that does not exist yet.
    if (!QDir().mkpath(folder))
        throw LoginItemError(QStringLiteral("The folder %1 couldn't be created.").arg(quoted(folderName)));
    if (!m_folderWritable(folder))
        throw LoginItemError(noPermission);
    try {
        AtomicFile::write(m_path, contents());
    } catch (const Error &) {
        throw LoginItemError(QStringLiteral("The file %1 couldn't be saved in the folder %2.")
                                 .arg(quoted(fileName), quoted(folderName)));
    }
}

QByteArray AutostartEntry::contents() const
{
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Wendlow\n"
                                        "Exec=%1\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(quoteExecArgument(m_program));
    return text.toUtf8();
}

// Escapes in three layers, innermost first: shell-like quoting, then percent signs, then the
// string escapes of the file format. For example, /opt/a $b becomes "/opt/a \$b" with its quotes,
// and is stored as "/opt/a \\$b". Reversing the order would leave the quoting backslashes
// undoubled.
QString AutostartEntry::quoteExecArgument(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#`()");
    // An empty argument must become a pair of quotes, or it would vanish from the command line.
    bool needsQuotes = argument.isEmpty();
    for (const QChar c : argument)
        needsQuotes = needsQuotes || reserved.contains(c);

    QString exec;
    if (needsQuotes) {
        exec += QLatin1Char('"');
        for (const QChar c : argument) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')
                || c == QLatin1Char('\\'))
                exec += QLatin1Char('\\');
            exec += c;
        }
        exec += QLatin1Char('"');
    } else {
        exec = argument;
    }
    // A single percent sign would start a field code, so 50% is stored as 50%%.
    exec.replace(QLatin1Char('%'), QStringLiteral("%%"));

    // The value's own string escapes apply before the quoting rule is read.
    QString value;
    for (const QChar c : exec) {
        if (c == QLatin1Char('\\'))
            value += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            value += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            value += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            value += QStringLiteral("\\r");
        else
            value += c;
    }
    return value;
}

} // namespace corvelle
