#pragma once

#include <QImage>

namespace corvelle {

// A Format_RGB32 picture for libswscale to write into. Its vector paths store whole blocks of pixels, up
// to a block past the end of a row whose width is not a multiple of 16, so a plain QImage of an odd width
// overflows on its last row. Rows here start on 64-byte boundaries and the buffer ends with a spare 64
// bytes. Null when the size is not positive or memory runs out.
QImage newSwsImage(int width, int height);

} // namespace corvelle
