/*
 * Recognises lock paths that QLockFile could not handle, by parsing the file's lines and age or by
 * its type alone.
 */
#include "core/storage/lock_file_check.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvelle::LockFileCheck {

bool isBroken(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info { };
    if (::lstat(name.constData(), &info) != 0)
        return false;
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    // Only missing permission counts as broken; a symlink or a file that has just vanished does
    // not.
    if (fd < 0)
        return errno == EACCES;
    char buffer[1024];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    // "42\napp\nhost\n" splits into four parts and passes, while an empty file gives one part and
    // fails.
    const QList<QByteArray> lines = QByteArray(buffer, n > 0 ? qsizetype(n) : 0).split('\n');
    bool pidRead = false;
    const bool readable = lines.size() >= 3 && lines[0].toLongLong(&pidRead) > 0 && pidRead;
    if (readable)
        return false;
    const qint64 ageMs = QDateTime::currentMSecsSinceEpoch() - qint64(info.st_mtim.tv_sec) * 1000
        - info.st_mtim.tv_nsec / 1000000;
    // A time over a second ahead counts too, or such a lock would look new until the clock caught
    // up.
    return ageMs > 1000 || ageMs < -1000;
}

bool isIrregular(const QString &path)
{
    struct stat info { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode);
}

} // namespace corvelle::LockFileCheck
