#include "core/storage/atomic_file.h"

#include "core/storage/file_copy.h"
#include "core/storage/storage_error.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvelle::AtomicFile {

namespace {

constexpr qint64 staleAfterMs = 2000;

void removeStaleTemporaries(const QString &path)
{
    const QFileInfo target(path);
    const QDir folder = target.dir();
    const QString name = target.fileName();
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addMSecs(-staleAfterMs);
    const QStringList candidates
        = folder.entryList({ name + QStringLiteral(".??????") }, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &candidate : candidates) {
        if (!isTemporaryNameOf(candidate, name))
            continue;
        const QFileInfo info(folder.filePath(candidate));
        if (info.isSymLink() || !info.isFile() || info.lastModified().toUTC() > cutoff)
            continue;
        QFile::remove(info.filePath());
    }
}

} // namespace

bool isTemporaryNameOf(const QString &fileName, const QString &targetName)
{
    if (fileName.size() != targetName.size() + 7 || !fileName.startsWith(targetName)
        || fileName.at(targetName.size()) != QLatin1Char('.'))
        return false;
    // QSaveFile's temporary names end in six random ASCII letters. Requiring an upper-case one among
    // them keeps a user's own "project.json.backup" safe; the rare all-lower-case leftover just stays.
    bool upper = false;
    for (qsizetype i = targetName.size() + 1; i < fileName.size(); ++i) {
        const QChar c = fileName.at(i);
        const bool isUpper = c >= QLatin1Char('A') && c <= QLatin1Char('Z');
        if (!isUpper && !(c >= QLatin1Char('a') && c <= QLatin1Char('z')))
            return false;
        upper = upper || isUpper;
    }
    return upper;
}

namespace {

const QString notRegularReason = QStringLiteral("It isn't a regular file.");

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error)) + QLatin1Char('.');
}

} // namespace

std::optional<QString> irreplaceableReason(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info { };
    if (::lstat(name.constData(), &info) != 0)
        return std::nullopt;
    // QSaveFile follows a symlink and renames over its target, so the target is what must be a regular
    // file; a dangling link (nothing to replace) passes.
    if (S_ISLNK(info.st_mode) && ::stat(name.constData(), &info) != 0)
        return std::nullopt;
    if (S_ISREG(info.st_mode))
        return std::nullopt;
    return notRegularReason;
}

const QString tooLargeReason = QStringLiteral("It is too large.");

std::optional<QByteArray> readWhole(const QString &path, QString *reason, qint64 maxBytes)
{
    const auto fail = [&](const QString &why) -> std::optional<QByteArray> {
        if (reason)
            *reason = why;
        return std::nullopt;
    };
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(systemReason(errno));
    struct stat info { };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail(notRegularReason);
    }
    if (maxBytes >= 0 && info.st_size > maxBytes) {
        ::close(fd);
        return fail(tooLargeReason);
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(file.errorString());
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return fail(file.errorString());
    return bytes;
}

void write(const QString &path, const QByteArray &bytes)
{
    const QString name = QFileInfo(path).fileName();
    if (const std::optional<QString> why = irreplaceableReason(path))
        throw FileSystemError(QStringLiteral("Couldn't write %1. %2").arg(name, *why));
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    // Unbuffered, so a short write (a full disk, a size limit) shows in write()'s result here; buffered, it
    // would surface only in the flush inside commit(), which then renames the cut-off file into place.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw FileSystemError(QStringLiteral("Couldn't write %1. %2").arg(name, file.errorString()));
    if (!FileCopy::writeAll(file, bytes)) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw FileSystemError(QStringLiteral("Couldn't write %1. %2").arg(name, reason));
    }
    if (!file.commit())
        throw FileSystemError(QStringLiteral("Couldn't write %1. %2").arg(name, file.errorString()));
    removeStaleTemporaries(path);
}

} // namespace corvelle::AtomicFile
