#pragma once

#include <QString>

namespace corvelle::LockFileCheck {

// Whether a lock file at `path` holds nothing QLockFile can read: empty (a power cut right after
// locking), unreadable, or not its "pid, application, host" lines. QLockFile would take such a lock for
// a live one and wait forever. A lock only just made may not be written yet, so only one older than a
// second counts. Reads without blocking; the caller has checked that it is a regular file.
bool isBroken(const QString &path);

// Whether something other than a regular file (a FIFO, a folder) sits at `path`, where QLockFile would
// block reading it or never lock.
bool isIrregular(const QString &path);

} // namespace corvelle::LockFileCheck
