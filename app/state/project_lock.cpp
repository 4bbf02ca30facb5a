/*
 * Locks a project bundle through a file inside it for as long as someone holds the returned
 * pointer. take() first looks for a live lock in a table keyed by bundle path, while
 * takeUnshared() goes straight to takeAt(). The table holds weak pointers, so it never keeps a
 * bundle locked by itself.
 */
#include "app/state/project_lock.h"

#include "core/storage/lock_file_check.h"
#include "core/storage/project_bundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace corvelle {

ProjectLock::ProjectLock(const QString &path)
    : m_file(path)
{
    // Age never makes the lock stale: a project stays open for days. A dead holder does.
    m_file.setStaleLockTime(0);
}

namespace {

// By canonical bundle path; GUI thread only.
QHash<QString, std::weak_ptr<ProjectLock>> &heldLocks()
{
    static QHash<QString, std::weak_ptr<ProjectLock>> held;
    return held;
}

} // namespace

void ProjectLock::releaseAll()
{
    for (const std::weak_ptr<ProjectLock> &entry : std::as_const(heldLocks())) {
        if (const std::shared_ptr<ProjectLock> lock = entry.lock())
            lock->m_file.unlock();
    }
}

ProjectLock::Outcome ProjectLock::takeAt(const QString &canonicalBundle)
{
    const QString path = QDir(canonicalBundle).filePath(BundleFile::windowLock);
    // Checked first, so that the removal below is not reached for an irregular entry.
    if (LockFileCheck::isIrregular(path))
        return {nullptr, Refusal::notRegularFile};
    if (LockFileCheck::isBroken(path))
        QFile::remove(path);
    auto lock = std::make_shared<ProjectLock>(path);
    // Zero means no waiting for another holder. Other errors than LockFailedError return neither
    // lock nor refusal.
    if (!lock->m_file.tryLock(0)) {
        if (lock->m_file.error() == QLockFile::LockFailedError)
            return {nullptr, Refusal::held};
        return {};
    }
    return {lock, std::nullopt};
}

ProjectLock::Outcome ProjectLock::take(const QString &bundleFolder)
{
    QHash<QString, std::weak_ptr<ProjectLock>> &held = heldLocks();
    // Resolves symlinks and "..", so two spellings of one folder share a lock; empty when the
    // folder does not exist.
    const QString key = QFileInfo(bundleFolder).canonicalFilePath();
    if (key.isEmpty())
        return {};
    if (const std::shared_ptr<ProjectLock> shared = held.value(key).lock())
        return {shared, std::nullopt};
    Outcome outcome = takeAt(key);
    // Failures are not stored, so a later call tries again.
    if (outcome.lock)
        held.insert(key, outcome.lock);
    return outcome;
}

ProjectLock::Outcome ProjectLock::takeUnshared(const QString &bundleFolder)
{
    const QString key = QFileInfo(bundleFolder).canonicalFilePath();
    if (key.isEmpty())
        return {};
    return takeAt(key);
}

} // namespace corvelle
