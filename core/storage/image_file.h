#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

namespace corvelle::ImageFile {

// Decodes a picture in a project bundle (thumbnail.jpg) from its bytes, read by AtomicFile::readWhole: a
// FIFO or a device in the picture's place is refused without blocking, where QImageReader's own open
// would wait for a writer for good. `decodeSize` gets the picture's stored size and returns the size to
// decode at (an invalid size for the whole picture). A null image when the file is missing, not a regular
// file, larger than `maxBytes`, or no picture.
QImage read(const QString &path, const std::function<QSize(const QSize &stored)> &decodeSize = {},
            bool autoTransform = false, qint64 maxBytes = 64 * 1024 * 1024);

} // namespace corvelle::ImageFile
