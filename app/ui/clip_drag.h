#pragma once

#include "core/storage/clip_library.h"

#include <QList>
#include <QString>

#include <optional>

class QMimeData;

namespace corvelle {

// The clip drag payload every drop target of the application shares: plain text "corvelle-clip:"
// followed by the clip's UUID, 36 upper-case characters, nothing after it.
namespace ClipDrag {

inline const QString clipDragPrefix = QStringLiteral("corvelle-clip:");

QString payload(const ClipEntry &entry);
// Mime data holding the payload as its only text, owned by the caller (a QDrag takes it).
QMimeData *mimeData(const ClipEntry &entry);

// The clip of `entries` a dropped text names; nothing for a foreign text (no prefix, not exactly a
// UUID after it, or a clip the library does not hold).
std::optional<ClipEntry> parse(const QString &text, const QList<ClipEntry> &entries);

} // namespace ClipDrag
} // namespace corvelle
