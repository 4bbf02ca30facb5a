#include "core/storage/trash.h"

#include "core/storage/storage_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvelle::Trash {

namespace {

QString reasonOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error)) + QLatin1Char('.');
}

[[noreturn]] void fail(const QString &reason)
{
    throw FileSystemError(reason);
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

std::optional<struct stat> lstatOf(const QString &path)
{
    struct stat info {};
    if (::lstat(encoded(path).constData(), &info) != 0)
        return std::nullopt;
    return info;
}

std::optional<struct stat> statOf(const QString &path)
{
    struct stat info {};
    if (::stat(encoded(path).constData(), &info) != 0)
        return std::nullopt;
    return info;
}

// The device a folder that may not exist yet will be on: that of its nearest existing ancestor.
std::optional<dev_t> deviceOfFolder(QString path)
{
    for (;;) {
        if (const std::optional<struct stat> info = statOf(path))
            return info->st_dev;
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            return std::nullopt;
        path = parent;
    }
}

// The top folder of the mount that holds `folder` (an existing, canonical folder).
QString mountTop(QString folder, dev_t device)
{
    while (folder != QLatin1String("/")) {
        const QString parent = QFileInfo(folder).path();
        const std::optional<struct stat> info = statOf(parent);
        if (!info || info->st_dev != device)
            break;
        folder = parent;
    }
    return folder;
}

// A real folder (not a symlink) that only we may enter.
bool isOwnFolder(const QString &path)
{
    const std::optional<struct stat> info = lstatOf(path);
    return info && S_ISDIR(info->st_mode) && info->st_uid == ::getuid();
}

// Makes a folder for the user alone unless it is there; its parent must exist.
bool makeFolder(const QString &path)
{
    if (::mkdir(encoded(path).constData(), 0700) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    const std::optional<struct stat> info = lstatOf(path);
    return info && S_ISDIR(info->st_mode);
}

// Makes a folder and any missing parents, each for the user alone; false with errno set.
bool makeFolders(const QString &path)
{
    const std::optional<struct stat> info = statOf(path);
    if (info)
        return S_ISDIR(info->st_mode) || (errno = ENOTDIR, false);
    const QString parent = QFileInfo(path).path();
    if (parent != path && !makeFolders(parent))
        return false;
    return makeFolder(path);
}

// The trash folder with files/ and info/ inside, made where missing; the reason when it cannot be used.
std::optional<QString> prepare(const QString &trash)
{
    for (const QString &folder :
        { trash, trash + QStringLiteral("/files"), trash + QStringLiteral("/info") }) {
        if (!makeFolders(folder)) {
            const int error = errno;
            return QStringLiteral("The trash folder %1 can't be made: %2").arg(folder, reasonOf(error));
        }
    }
    return std::nullopt;
}

// The trash of the device whose top folder is `top`, made when needed; empty when it has none we may use.
QString deviceTrash(const QString &top)
{
    const QString uid = QString::number(::getuid());
    const QString shared = top + QStringLiteral("/.Trash");
    if (const std::optional<struct stat> info = lstatOf(shared);
        info && S_ISDIR(info->st_mode) && (info->st_mode & S_ISVTX)) {
        const QString own = shared + QLatin1Char('/') + uid;
        if (makeFolder(own) && isOwnFolder(own) && !prepare(own))
            return own;
    }
    const QString own = top + QStringLiteral("/.Trash-") + uid;
    if (makeFolder(own) && isOwnFolder(own) && !prepare(own))
        return own;
    return {};
}

QString candidateName(const QString &name, int attempt)
{
    if (attempt == 1)
        return name;
    // "Tour.corvelle" → "Tour 2.corvelle"; a name without a suffix (or a hidden one) gets " 2" at its end.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return name + QLatin1Char(' ') + QString::number(attempt);
    return name.left(dot) + QLatin1Char(' ') + QString::number(attempt) + name.mid(dot);
}

QByteArray trashInfo(const QString &original)
{
    QByteArray text("[Trash Info]\nPath=");
    text += encoded(original).toPercentEncoding("/");
    text += "\nDeletionDate=";
    text += QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1();
    text += '\n';
    return text;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += wrote;
    }
    return true;
}

// Renames without replacing anything at `to`; false with errno set.
bool renameNoReplace(const QString &from, const QString &to)
{
    const QByteArray source = encoded(from);
    const QByteArray target = encoded(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without RENAME_NOREPLACE: the name was free when the .trashinfo claimed it.
    if (lstatOf(to)) {
        errno = EEXIST;
        return false;
    }
    return ::rename(source.constData(), target.constData()) == 0;
}

} // namespace

QString homeTrash()
{
    QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty() || QDir::isRelativePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(data) + QStringLiteral("/Trash");
}

QString moveToTrash(const QString &path)
{
    const QFileInfo given(path);
    const QString name = given.fileName();
    if (path.isEmpty() || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        fail(QStringLiteral("It isn't a file or folder that can go to the trash."));
    const std::optional<struct stat> item = lstatOf(path);
    if (!item) {
        const int error = errno;
        fail(error == ENOENT ? QStringLiteral("It doesn't exist.") : reasonOf(error));
    }
    // The item's own name in its real folder: a symlink in the item's place is trashed itself.
    const QString folder = QFileInfo(given.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        fail(QStringLiteral("It doesn't exist."));
    const QString original = QDir(folder).filePath(name);

    QString trash = homeTrash();
    const std::optional<dev_t> homeDevice = deviceOfFolder(trash);
    if (homeDevice && *homeDevice == item->st_dev) {
        if (const std::optional<QString> reason = prepare(trash))
            fail(*reason);
    } else {
        trash = deviceTrash(mountTop(folder, item->st_dev));
        if (trash.isEmpty())
            fail(QStringLiteral("The drive it is on has no trash folder this user may use."));
    }

    // The .trashinfo claims the name: created exclusively, so two items never share one.
    const QString files = trash + QStringLiteral("/files/");
    const QString infos = trash + QStringLiteral("/info/");
    const QByteArray info = trashInfo(original);
    for (int attempt = 1; attempt < 10000; ++attempt) {
        const QString candidate = candidateName(name, attempt);
        const QString infoPath = infos + candidate + QStringLiteral(".trashinfo");
        const int fd = ::open(encoded(infoPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            const int error = errno;
            fail(QStringLiteral("Its trash record can't be written: %1").arg(reasonOf(error)));
        }
        const bool written = writeAll(fd, info) && ::fsync(fd) == 0;
        const int writeError = errno;
        ::close(fd);
        if (!written) {
            QFile::remove(infoPath);
            fail(QStringLiteral("Its trash record can't be written: %1").arg(reasonOf(writeError)));
        }
        const QString target = files + candidate;
        if (!renameNoReplace(original, target)) {
            const int error = errno;
            QFile::remove(infoPath);
            if (error == EEXIST || error == ENOTEMPTY)
                continue; // a leftover without its record holds the name
            fail(reasonOf(error));
        }
        // Where it is now: in the trash, and no longer in its folder.
        if (!lstatOf(target) || lstatOf(original))
            fail(QStringLiteral("It didn't arrive in the trash."));
        return target;
    }
    fail(QStringLiteral("The trash has no free name for it."));
}

} // namespace corvelle::Trash
