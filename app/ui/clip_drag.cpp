#include "app/ui/clip_drag.h"

#include <QMimeData>
#include <QUuid>

namespace corvelle::ClipDrag {

QString payload(const ClipEntry &entry)
{
    return clipDragPrefix + entry.id().toString(QUuid::WithoutBraces).toUpper();
}

QMimeData *mimeData(const ClipEntry &entry)
{
    auto *data = new QMimeData;
    data->setText(payload(entry));
    return data;
}

std::optional<ClipEntry> parse(const QString &text, const QList<ClipEntry> &entries)
{
    if (!text.startsWith(clipDragPrefix))
        return std::nullopt;
    const QString rest = text.mid(clipDragPrefix.size());
    // QUuid also reads braced forms and ignores nothing after the digits, so insist on the 36 characters.
    if (rest.size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(rest);
    if (id.isNull())
        return std::nullopt;
    for (const ClipEntry &entry : entries) {
        if (entry.id() == id)
            return entry;
    }
    return std::nullopt;
}

} // namespace corvelle::ClipDrag
