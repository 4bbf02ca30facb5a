/*
 * Builds the path an export is written to, creating nothing on disk. The project name is first
 * made into one path component, then joined with the extension and offered to the caller's test;
 * each refusal brings the next number, starting at 2. The name is cut afresh for each ending,
 * measured in encoded bytes rather than characters.
 */
#include "app/state/export_naming.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTextBoundaryFinder>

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
    // Replacement comes before the blank test, so "/" becomes "-" and is kept, while a name of
    // spaces becomes "Untitled".
    name.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('.'));
    if (name.trimmed().isEmpty())
        return QStringLiteral("Untitled");
    return name;
}

namespace {

// The most bytes a file-name component may have.
constexpr qsizetype largestComponentBytes = 255;

// `base` cut so that it and `ending` fit one component in the file system's encoding.
QString fitted(const QString &base, const QString &ending)
{
    // An ending of ".mp4" leaves 255 - 4 = 251 bytes, and " 10.mp4" leaves 248.
    const qsizetype room = largestComponentBytes - QFile::encodeName(ending).size();
    if (QFile::encodeName(base).size() <= room)
        return base;
    // Cut between user-perceived characters, never inside one.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, base);
    qsizetype kept = 0;
    qsizetype bytes = 0;
    // Past the last boundary the finder returns -1, which ends the loop.
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
        bytes += QFile::encodeName(base.mid(kept, at - kept)).size();
        if (bytes > room)
            break;
        kept = at;
    }
    return base.left(kept);
}

} // namespace

QString outputPath(const QString &projectName, ExportFormat format, const QString &folder,
                   const std::function<bool(const QString &path)> &taken)
{
    const QDir dir(folder);
    const QString base = baseName(projectName);
    const QString suffix = QLatin1Char('.') + fileExtension(format);
    QString candidate = dir.filePath(fitted(base, suffix) + suffix);
    // Ends only when `taken` returns false.
    for (qint64 n = 2; taken(candidate); ++n) {
        const QString ending = QLatin1Char(' ') + QString::number(n) + suffix;
        candidate = dir.filePath(fitted(base, ending) + ending);
    }
    return candidate;
}

} // namespace corvelle::ExportNaming
