/*
 * Copies files and folder trees without overwriting what is there, and clears away temporary files
 * whose writer has died. copyFolder makes the top folder itself and hands each regular file to
 * copyFile, which puts its chunks on disk through writeAll. A failure comes back as false with a
 * text in the optional `reason`, after the call has tried to remove what it made. removeOrphans
 * asks processIsGone which files have no living writer.
 */
#include "core/storage/file_copy.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <limits>
#include <signal.h>
#include <sys/stat.h>

namespace corvelle::FileCopy {

namespace {

void setReason(QString *reason, const QString &text)
{
    if (reason)
        *reason = text;
}

} // namespace

bool writeAll(QFileDevice &file, const QByteArray &bytes)
{
    // A short write sets no error; writing the rest then fails with the system's reason (a full disk).
    qint64 done = 0;
    while (done < bytes.size()) {
        // With 10 bytes and a first write of 6, `done` becomes 6 and the next round offers the
        // last 4.
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        // Zero counts as a failure too, or a device that accepts nothing would keep this loop
        // running forever.
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool copyFile(const QString &from, const QString &to, QString *reason, const CancelToken &cancel)
{
    struct stat info { };
    // stat follows symlinks, so a link to a regular file is copied as that file's contents. A
    // failed stat is left for the open below to report.
    if (::stat(QFile::encodeName(from).constData(), &info) == 0 && !S_ISREG(info.st_mode)) {
        setReason(reason, QStringLiteral("%1 isn't a regular file.").arg(QFileInfo(from).fileName()));
        return false;
    }
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) {
        setReason(reason, source.errorString());
        return false;
    }
    // exists() follows links and is false for a dangling one, so isSymLink covers that case.
    if (QFileInfo(to).exists() || QFileInfo(to).isSymLink()) {
        setReason(reason, QStringLiteral("A file named %1 already exists.").arg(QFileInfo(to).fileName()));
        return false;
    }
    QFile target(to);
    // NewOnly makes the open fail if a file appeared since the check above. Unbuffered lets a
    // write error show up in writeAll, next to the chunk that caused it.
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        setReason(reason, target.errorString());
        return false;
    }
    QByteArray chunk;
    bool ok = true;
    while (ok && !source.atEnd()) {
        if (cancel.isCancelled()) {
            setReason(reason, QStringLiteral("The copy was cancelled."));
            ok = false;
            break;
        }
        // A chunk is at most 1048576 bytes, so a file of 2.5 MiB takes three rounds with a look at
        // `cancel` before each.
        chunk = source.read(1 << 20);
        if (source.error() != QFileDevice::NoError) {
            setReason(reason, source.errorString());
            ok = false;
        } else if (!writeAll(target, chunk)) {
            setReason(reason, target.errorString());
            ok = false;
        }
    }
    if (ok && !target.flush()) {
        setReason(reason, target.errorString());
        ok = false;
    }
    target.close();
    if (!ok)
        QFile::remove(to);
    return ok;
}

bool copyFolder(const QString &from, const QString &to, QString *reason)
{
    if (QFileInfo(to).exists() || QFileInfo(to).isSymLink()) {
        setReason(reason, QStringLiteral("A folder named %1 already exists.").arg(QFileInfo(to).fileName()));
        return false;
    }
    // The folder the copy goes into is the user's; `to` may be a hidden name of no meaning to them.
    if (::mkdir(QFile::encodeName(to).constData(), 0777) != 0) {
        // errno is saved at once because the Qt calls below may change it.
        const int error = errno;
        const QString folder = QFileInfo(to).absolutePath();
        // The root folder has an empty fileName, so its path "/" is shown instead.
        const QString parent = QFileInfo(folder).fileName().isEmpty() ? folder : QFileInfo(folder).fileName();
        if (error == EACCES || error == EPERM || error == EROFS)
            setReason(reason, QStringLiteral("The folder \u201C%1\u201D is read-only.").arg(parent));
        else
            setReason(reason, QStringLiteral("Couldn't create a folder in \u201C%1\u201D: %2.")
                                  .arg(parent, QString::fromLocal8Bit(std::strerror(error))));
        return false;
    }
    const QDir source(from);
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        const QString target = QDir(to).filePath(source.relativeFilePath(info.filePath()));
        bool ok = true;
        // This test comes first because isDir and isFile follow links. A FIFO or socket matches
        // neither branch below and is left out without failing the copy.
        if (info.isSymLink())
            continue;
        if (info.isDir())
            ok = QDir().mkpath(target);
        else if (info.isFile())
            ok = copyFile(info.filePath(), target, reason);
        if (!ok) {
            if (info.isDir())
                setReason(reason, QStringLiteral("Couldn't create the folder %1.").arg(info.fileName()));
            // The mkdir above succeeded, so the whole tree at `to` was made by this call and can
            // go.
            QDir(to).removeRecursively();
            return false;
        }
    }
    return true;
}

bool sameFile(const QString &a, const QString &b)
{
    struct stat first { };
    struct stat second { };
    if (::stat(QFile::encodeName(a).constData(), &first) != 0
        || ::stat(QFile::encodeName(b).constData(), &second) != 0)
        return false;
    // Inode numbers are unique only within one device, so both values must match.
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool processIsGone(qint64 pid)
{
    // Signal 0 delivers nothing and only checks the process. The range test keeps out zero and
    // negative ids, which address process groups, and ids the cast would cut. EPERM means the
    // process exists, so only ESRCH counts as gone.
    return pid > 0 && pid <= std::numeric_limits<pid_t>::max() && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

void removeOrphans(const QString &folder, const QString &nameFilter, const QRegularExpression &name)
{
    const QDir dir(folder);
    for (const QString &candidate : dir.entryList({ nameFilter }, QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch match = name.match(candidate);
        const QFileInfo info(dir.filePath(candidate));
        // A capture that is no number converts to 0, for which processIsGone is false, so that
        // file stays.
        if (match.hasMatch() && !info.isSymLink() && info.isFile() && processIsGone(match.captured(1).toLongLong()))
            QFile::remove(info.filePath());
    }
}

} // namespace corvelle::FileCopy
