#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <cstdint>

namespace corvelle {

// Still pictures of displays and windows for the source pickers, 560 px wide.
namespace X11Thumbnails {

constexpr int width = 560;
constexpr int parallel = 4;

// The picture size of a source `width` × `height`: 560 wide, the height to scale (halves away from
// zero, at least 1); empty for a source 1 or less wide or high, which gets no picture.
QSize pictureSize(double sourceWidth, double sourceHeight);

struct Pictures {
    QHash<std::uint32_t, QImage> windows;
    QHash<std::uint32_t, QImage> displays;
};

// Grabs each window's current rectangle of the root (what covers it shows, as the recording would)
// and every RandR monitor, box-prescaled to 560 px wide. One connection of its own, at most four
// grabs in flight in shared memory. A window that is unmapped, gone or off the screen, and a display
// that cannot be grabbed, get no entry. Blocks: call off the GUI thread.
Pictures capture(const QList<std::uint32_t> &windowIDs, const QString &displayName = {});

// `image` shrunk to `size`: a box prescale to within 2:1, then a smooth scale.
QImage shrink(const QImage &image, QSize size);

} // namespace X11Thumbnails
} // namespace corvelle
