#pragma once

#include "core/model/cancel_token.h"

#include <QFileDevice>
#include <QRegularExpression>
#include <QString>

namespace corvelle::FileCopy {

// Copies a regular file to `to`, which must not exist yet (no overwrite). On failure or a cancel (checked
// between chunks) the partial copy is removed and false is returned with the reason in `reason`. A source
// that is not a regular file is refused without being read (a FIFO would block, a device never end).
bool copyFile(const QString &from, const QString &to, QString *reason = nullptr, const CancelToken &cancel = {});

// Copies a folder tree (files, folders; symlinks are not followed and not copied) to `to`, which must not
// exist yet. On failure everything copied is removed again. When `to` cannot be made, the reason names
// the folder it was to go in ("The folder “Wendlow” is read-only."), never `to` itself.
bool copyFolder(const QString &from, const QString &to, QString *reason = nullptr);

// Identity of two paths: the same device and inode (a hard link or another spelling of the path counts as
// the same file). False when either does not exist.
bool sameFile(const QString &a, const QString &b);

// Writes all of bytes or fails with the device's error set: a short write is continued, so the error
// names the cause (a full disk) rather than "Unknown error".
bool writeAll(QFileDevice &file, const QByteArray &bytes);

// Whether no process with this id runs any more (a temporary file named for it is an orphan).
bool processIsGone(qint64 pid);

// Removes what killed writers left in `folder`: the regular files (never symlinks) among those the
// wildcard `nameFilter` lists whose whole name matches `name`, whose first capture is the writer's
// process id, when that process is gone.
void removeOrphans(const QString &folder, const QString &nameFilter, const QRegularExpression &name);

} // namespace corvelle::FileCopy
