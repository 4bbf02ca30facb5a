#include "app/state/export_naming.h"

#include <QDir>
#include <QStandardPaths>

namespace corvelle::ExportNaming {

QString folder()
{
    QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (movies.isEmpty())
        movies = QDir::tempPath();
    return QDir(movies).filePath(QStringLiteral("Wendlow"));
}

QString baseName(const QString &projectName)
{
    QString name = projectName;
    name.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('.'));
    if (name.trimmed().isEmpty())
        return QStringLiteral("Untitled");
    return name;
}

QString outputPath(const QString &projectName, ExportFormat format, const QString &folder,
                   const std::function<bool(const QString &path)> &taken)
{
    const QDir dir(folder);
    const QString base = baseName(projectName);
    const QString suffix = QLatin1Char('.') + fileExtension(format);
    QString candidate = dir.filePath(base + suffix);
    for (qint64 n = 2; taken(candidate); ++n)
        candidate = dir.filePath(base + QLatin1Char(' ') + QString::number(n) + suffix);
    return candidate;
}

} // namespace corvelle::ExportNaming
