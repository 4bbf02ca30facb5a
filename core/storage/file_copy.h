#pragma once

#include <QString>

namespace corvelle::FileCopy {

// Copies a regular file to `to`, which must not exist yet (no overwrite). On failure the partial copy is
// removed and false is returned with the system's reason in `reason`.
bool copyFile(const QString &from, const QString &to, QString *reason = nullptr);

// Copies a folder tree (files, folders; symlinks are not followed and not copied) to `to`, which must not
// exist yet. On failure everything copied is removed again.
bool copyFolder(const QString &from, const QString &to, QString *reason = nullptr);

// Identity of two paths: the same device and inode (a hard link or another spelling of the path counts as
// the same file). False when either does not exist.
bool sameFile(const QString &a, const QString &b);

} // namespace corvelle::FileCopy
