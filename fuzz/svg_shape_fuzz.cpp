// libFuzzer target over the SVG checks and rastering of uploaded callout shapes: any bytes must either be
// refused with one of the check texts or be drawn, never crash, hang or read outside the input.
#include "core/render/svg_shape.h"

#include <cstddef>
#include <cstdint>

using namespace corvelle;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto problem = SVGShape::problemWithData(bytes);
    if (!problem)
        (void)SVGShape::rasterData(bytes, 64, 48);
    return 0;
}
