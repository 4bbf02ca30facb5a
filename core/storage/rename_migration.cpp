/*
 * Moves folders that still bear the old application name to the new one, and rewrites the stored
 * library path when it pointed into a folder that moved. run() gets the roots, the settings and
 * the move function from its caller; runForCurrentUser() supplies the real ones. The move comes
 * before the setting changes, so a failed move leaves the stored path as it was.
 */
#include "core/storage/rename_migration.h"

#include "core/storage/project_library.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <optional>

namespace corvelle::RenameMigration {

namespace {

// The standardised form used to compare folder paths: absolute, no "." or ".." components, no trailing "/".
QString standardised(const QString &path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}

// The place inside `to` that `path` names inside `from`, when it does (whole components only).
std::optional<QString> rebased(const QString &path, const QString &from, const QString &to)
{
    const QString clean = standardised(path);
    const QString oldRoot = standardised(from);
    if (clean == oldRoot)
        return standardised(to);
    // The added "/" demands a whole component: with the old root "/v/Corvelle", "/v/Corvelle/Work"
    // maps to "/v/Wendlow/Work", but "/v/Corvelle2" does not match.
    if (clean.startsWith(oldRoot + QLatin1Char('/')))
        return standardised(to) + clean.mid(oldRoot.size());
    return std::nullopt;
}

} // namespace

bool defaultMoveFolder(const QString &from, const QString &to)
{
    return QDir().rename(from, to);
}

QStringList run(const QString &movies, const QString &appSupport, QSettings &defaults, const MoveFolder &move)
{
    QStringList moved;
    for (const QString &root : { movies, appSupport }) {
        // QDir takes an empty path as the current directory, where a folder of the old name must
        // not be touched.
        if (root.isEmpty())
            continue;
        const QString oldFolder = QDir(root).filePath(oldName);
        const QString newFolder = QDir(root).filePath(newName);
        const QFileInfo oldInfo(oldFolder);
        const QFileInfo newInfo(newFolder);
        // isSymLink() catches a dangling link at the new name, which exists() reports as absent.
        if (!oldInfo.isDir() || newInfo.exists() || newInfo.isSymLink())
            continue;
        if (!move(oldFolder, newFolder))
            continue;
        moved.append(newFolder);

        const QVariant stored = defaults.value(ProjectLibrary::directoryDefaultsKey);
        if (stored.typeId() != QMetaType::QString)
            continue;
        const QString setting = stored.toString();
        if (setting.isEmpty())
            continue;
        if (const std::optional<QString> updated = rebased(setting, oldFolder, newFolder))
            defaults.setValue(ProjectLibrary::directoryDefaultsKey, *updated);
    }
    return moved;
}

void runForCurrentUser()
{
    QSettings defaults;
    run(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation),
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), defaults);
}

} // namespace corvelle::RenameMigration
