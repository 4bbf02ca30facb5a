#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace corvelle::AtomicFile {

// Writes a file whole through QSaveFile (no direct-write fallback): a reader, or a process killed in the
// middle, sees the old file or the new one, never a part of one. The parent folder must exist. Throws
// FileSystemError; on failure the old file is untouched.
//
// A kill between the temporary file getting its name and the rename can leave "<name>.XXXXXX" next to the
// target. After a successful write such leftovers of earlier writes (older than a couple of seconds, so a
// concurrent writer's file is never taken) are removed.
//
// An existing target that is not a regular file (a device, a FIFO, a socket), or a symlink to one, is
// refused: the rename would replace it by a regular file. A symlink to a regular file is written through as
// QSaveFile does. A file that is replaced keeps its permissions.
void write(const QString &path, const QByteArray &bytes);

// The whole content of a regular file, or nothing when it cannot be opened or read to its end, or is not
// a regular file. Opens without blocking, so a FIFO in a file's place cannot stall the reader. `reason`
// gets the system's reason on failure. A file larger than `maxBytes` (when not negative) is refused
// before reading, with tooLargeReason.
std::optional<QByteArray> readWhole(const QString &path, QString *reason = nullptr, qint64 maxBytes = -1);

// The reason readWhole gives for a file over its size limit.
extern const QString tooLargeReason;

// Nothing when nothing exists at path (a dangling symlink counts as nothing) or it is a regular file or a
// symlink to one; else the reason it may not be replaced ("It isn't a regular file.").
std::optional<QString> irreplaceableReason(const QString &path);

// Whether a file name is one that QSaveFile gives its temporary files for `targetName`.
bool isTemporaryNameOf(const QString &fileName, const QString &targetName);

} // namespace corvelle::AtomicFile
