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
void write(const QString &path, const QByteArray &bytes);

// The whole content of a file, or nothing when it cannot be opened or read to its end.
std::optional<QByteArray> readWhole(const QString &path);

// Whether a file name is one that QSaveFile gives its temporary files for `targetName`.
bool isTemporaryNameOf(const QString &fileName, const QString &targetName);

} // namespace corvelle::AtomicFile
