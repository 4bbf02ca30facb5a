/*
 * Decodes a picture from bytes loaded beforehand, with a callback that may pick the decoding size
 * from the stored one.
 */
#include "core/storage/image_file.h"

#include "core/storage/atomic_file.h"

#include <QBuffer>
#include <QImageReader>

namespace corvelle::ImageFile {

QImage read(const QString &path, const std::function<QSize(const QSize &stored)> &decodeSize, bool autoTransform,
            qint64 maxBytes)
{
    std::optional<QByteArray> bytes = AtomicFile::readWhole(path, nullptr, maxBytes);
    if (!bytes)
        return {};
    // The buffer works on `bytes` itself, which must therefore outlive the reader.
    QBuffer buffer(&*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(autoTransform);
    if (decodeSize) {
        const QSize stored = reader.size();
        // Without a usable stored size the callback is skipped and the picture is decoded whole.
        if (stored.isValid() && !stored.isEmpty()) {
            const QSize wanted = decodeSize(stored);
            if (wanted.isValid() && !wanted.isEmpty())
                reader.setScaledSize(wanted);
        }
    }
    return reader.read();
}

} // namespace corvelle::ImageFile
