#pragma once

#include <cstdint>

namespace corvelle {

// BGRA (full range, alpha ignored) to planar 4:2:0 with BT.709 coefficients in limited range, each
// chroma sample the mean of its 2x2 block: what YuvConverter makes through libswscale, at a tenth of
// its cost. libswscale takes its slow unvectorised path for the chroma of packed RGB, which at 60
// pictures a second of a 1440p screen is most of a core.
// `width` and `height` must be even; `planes` and `strides` are Y, U, V. Any stride; no alignment.
void convertBgraToYuv420(const uint8_t *bgra, int bgraStride, int width, int height, uint8_t *const planes[3],
                         const int strides[3]);

// The same without vector instructions, for tests to hold the vector path to: both give identical bytes.
void convertBgraToYuv420Plain(const uint8_t *bgra, int bgraStride, int width, int height, uint8_t *const planes[3],
                              const int strides[3]);

} // namespace corvelle
