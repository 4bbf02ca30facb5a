/*
 * Guards one command's edit of a bundle with two locks that take() acquires in a fixed order: the
 * commands' lock file, then the window's lock. The caller keeps the object alive until its writes
 * are done, since both locks are held by members. When the window's lock is refused, the first one
 * stays held until the object goes.
 */
#include "app/devtools/bundle_write_lock.h"

#include "app/state/project_lock.h"
#include "core/storage/lock_file_check.h"
#include "core/storage/project_bundle.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace corvelle::DevCommands {

BundleWriteLock::BundleWriteLock(const ProjectBundle &bundle)
    : m_bundle(bundle.url)
    , m_commands(QDir(bundle.url).filePath(BundleFile::projectLock))
{
    // Age alone never makes it stale, as a long run still holds it; a dead holder does.
    m_commands.setStaleLockTime(0);
}

BundleWriteLock::~BundleWriteLock() = default;

std::optional<QString> BundleWriteLock::take()
{
    const QString name = QFileInfo(m_bundle).fileName();
    const QString path = QDir(m_bundle).filePath(BundleFile::projectLock);
    constexpr qint64 waitMs = 5000;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (LockFileCheck::isIrregular(path))
            return QStringLiteral("Couldn't edit \u201C%1\u201D: its lock file isn't a regular file.").arg(name);
        // The file has passed the irregular test above; removing it lets tryLock create a fresh
        // one in its place.
        if (LockFileCheck::isBroken(path))
            QFile::remove(path);
        // An error other than a held lock, such as a missing write permission, also ends the loop,
        // without a lock.
        if (m_commands.tryLock(0) || m_commands.error() != QLockFile::LockFailedError)
            break;
        if (clock.elapsed() >= waitMs)
            return QStringLiteral("Couldn't edit \u201C%1\u201D: another program is editing it.").arg(name);
        QThread::msleep(50);
    }
    const ProjectLock::Outcome window = ProjectLock::takeUnshared(m_bundle);
    if (window.refusal == ProjectLock::Refusal::held)
        return QStringLiteral("\u201C%1\u201D is open in a Wendlow window; close it first.").arg(name);
    if (window.refusal == ProjectLock::Refusal::notRegularFile)
        return QStringLiteral("Couldn't edit \u201C%1\u201D: its window.lock isn't a regular file.").arg(name);
    m_window = window.lock;
    return std::nullopt;
}

} // namespace corvelle::DevCommands
