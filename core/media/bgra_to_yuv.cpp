#include "core/media/bgra_to_yuv.h"

#include <cstddef>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CORVELLE_BGRA_TO_YUV_AVX2 1
#endif

namespace corvelle {

namespace {

constexpr int roundToInt(double x)
{
    return int(x + (x >= 0 ? 0.5 : -0.5));
}

// Fixed point with 15 fractional bits; the chroma takes the sum of four pixels, hence two bits more.
// Each row of coefficients sums exactly to the range's span (luma) or to zero (chroma), so white is 235
// and every grey has its chroma at 128.
constexpr double lumaScale = 219.0 / 255.0 * 32768;
constexpr double chromaScale = 224.0 / 255.0 * 32768;
constexpr int kYR = roundToInt(0.2126 * lumaScale);
constexpr int kYB = roundToInt(0.0722 * lumaScale);
constexpr int kYG = roundToInt(lumaScale) - kYR - kYB;
constexpr int kUB = roundToInt(0.5 * chromaScale);
constexpr int kUR = roundToInt(-0.2126 / 1.8556 * chromaScale);
constexpr int kUG = -kUB - kUR;
constexpr int kVR = roundToInt(0.5 * chromaScale);
constexpr int kVB = roundToInt(-0.0722 / 1.5748 * chromaScale);
constexpr int kVG = -kVR - kVB;
constexpr int lumaOffset = (16 << 15) + (1 << 14);
constexpr int chromaOffset = (128 << 17) + (1 << 16);

inline uint8_t luma(const uint8_t *p)
{
    return uint8_t((kYB * p[0] + kYG * p[1] + kYR * p[2] + lumaOffset) >> 15);
}

// Columns [from, width) of one pair of rows.
void plainRows(const uint8_t *r0, const uint8_t *r1, uint8_t *y0, uint8_t *y1, uint8_t *u, uint8_t *v, int from, int width)
{
    for (int x = from; x < width; x += 2) {
        const uint8_t *a = r0 + 4 * x, *b = a + 4, *c = r1 + 4 * x, *d = c + 4;
        y0[x] = luma(a);
        y0[x + 1] = luma(b);
        y1[x] = luma(c);
        y1[x + 1] = luma(d);
        const int sb = a[0] + b[0] + c[0] + d[0];
        const int sg = a[1] + b[1] + c[1] + d[1];
        const int sr = a[2] + b[2] + c[2] + d[2];
        u[x / 2] = uint8_t((kUB * sb + kUG * sg + kUR * sr + chromaOffset) >> 17);
        v[x / 2] = uint8_t((kVB * sb + kVG * sg + kVR * sr + chromaOffset) >> 17);
    }
}

using RowsFunction = int (*)(const uint8_t *, const uint8_t *, uint8_t *, uint8_t *, uint8_t *, uint8_t *, int);

#ifdef CORVELLE_BGRA_TO_YUV_AVX2

// Two 16-bit coefficients in one 32-bit lane, for _mm256_madd_epi16 against (low, high) pixel pairs.
constexpr int coefficientPair(int low, int high)
{
    return int((unsigned(high & 0xffff) << 16) | unsigned(low & 0xffff));
}

// Four vectors of 32-bit values in 0..255 to 32 bytes in order; packs/packus interleave the two 128-bit
// halves, which `order` undoes.
__attribute__((target("avx2"))) inline __m256i pack(const __m256i *four, __m256i order)
{
    const __m256i low = _mm256_packs_epi32(four[0], four[1]);
    const __m256i high = _mm256_packs_epi32(four[2], four[3]);
    return _mm256_permutevar8x32_epi32(_mm256_packus_epi16(low, high), order);
}

// 32 columns of two rows at a time. Each pixel's 32-bit lane splits into the 16-bit pairs (B, R) and
// (G, A), so one multiply-add per pair gives a weighted sum per pixel with no shuffling; the chroma adds
// the two rows, then each pixel to its right neighbour within the 64-bit lane. Returns the columns done.
__attribute__((target("avx2"))) int avx2Rows(const uint8_t *r0, const uint8_t *r1, uint8_t *y0, uint8_t *y1, uint8_t *u,
                                             uint8_t *v, int width)
{
    const __m256i lowBytes = _mm256_set1_epi32(0x00ff00ff);
    const __m256i yBR = _mm256_set1_epi32(coefficientPair(kYB, kYR));
    const __m256i yG = _mm256_set1_epi32(coefficientPair(kYG, 0));
    const __m256i uBR = _mm256_set1_epi32(coefficientPair(kUB, kUR));
    const __m256i uG = _mm256_set1_epi32(coefficientPair(kUG, 0));
    const __m256i vBR = _mm256_set1_epi32(coefficientPair(kVB, kVR));
    const __m256i vG = _mm256_set1_epi32(coefficientPair(kVG, 0));
    const __m256i yOffset = _mm256_set1_epi32(lumaOffset);
    const __m256i cOffset = _mm256_set1_epi32(chromaOffset);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m256i splitUV = _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15, 0, 2, 4, 6, 8, 10, 12,
                                             14, 1, 3, 5, 7, 9, 11, 13, 15);
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        __m256i luma0[4], luma1[4], chroma[4];
        for (int g = 0; g < 4; ++g) {
            const __m256i p0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(r0 + 4 * (x + 8 * g)));
            const __m256i p1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(r1 + 4 * (x + 8 * g)));
            const __m256i br0 = _mm256_and_si256(p0, lowBytes);
            const __m256i ga0 = _mm256_and_si256(_mm256_srli_epi32(p0, 8), lowBytes);
            const __m256i br1 = _mm256_and_si256(p1, lowBytes);
            const __m256i ga1 = _mm256_and_si256(_mm256_srli_epi32(p1, 8), lowBytes);
            luma0[g] = _mm256_srli_epi32(
                _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(br0, yBR), _mm256_madd_epi16(ga0, yG)), yOffset), 15);
            luma1[g] = _mm256_srli_epi32(
                _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(br1, yBR), _mm256_madd_epi16(ga1, yG)), yOffset), 15);
            __m256i br = _mm256_add_epi16(br0, br1);
            __m256i ga = _mm256_add_epi16(ga0, ga1);
            br = _mm256_add_epi16(br, _mm256_srli_epi64(br, 32));
            ga = _mm256_add_epi16(ga, _mm256_srli_epi64(ga, 32));
            const __m256i cu = _mm256_srai_epi32(
                _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(br, uBR), _mm256_madd_epi16(ga, uG)), cOffset), 17);
            const __m256i cv = _mm256_srai_epi32(
                _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(br, vBR), _mm256_madd_epi16(ga, vG)), cOffset), 17);
            // (U, V) of one 2x2 block in each 64-bit lane.
            chroma[g] = _mm256_blend_epi32(cu, _mm256_slli_epi64(cv, 32), 0xaa);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(y0 + x), pack(luma0, order));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(y1 + x), pack(luma1, order));
        // 16 blocks as U V U V ..., split into 16 U then 16 V.
        const __m256i uv = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(pack(chroma, order), splitUV), 0xd8);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(u + x / 2), _mm256_castsi256_si128(uv));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(v + x / 2), _mm256_extracti128_si256(uv, 1));
    }
    return x;
}

RowsFunction chooseRows()
{
    return __builtin_cpu_supports("avx2") ? avx2Rows : nullptr;
}

#else

RowsFunction chooseRows()
{
    return nullptr;
}

#endif

void convert(RowsFunction rows, const uint8_t *bgra, int bgraStride, int width, int height, uint8_t *const planes[3],
             const int strides[3])
{
    for (int y = 0; y + 1 < height; y += 2) {
        const uint8_t *r0 = bgra + std::ptrdiff_t(y) * bgraStride;
        const uint8_t *r1 = r0 + bgraStride;
        uint8_t *y0 = planes[0] + std::ptrdiff_t(y) * strides[0];
        uint8_t *y1 = y0 + strides[0];
        uint8_t *u = planes[1] + std::ptrdiff_t(y / 2) * strides[1];
        uint8_t *v = planes[2] + std::ptrdiff_t(y / 2) * strides[2];
        const int done = rows ? rows(r0, r1, y0, y1, u, v, width) : 0;
        plainRows(r0, r1, y0, y1, u, v, done, width & ~1);
    }
}

} // namespace

void convertBgraToYuv420(const uint8_t *bgra, int bgraStride, int width, int height, uint8_t *const planes[3],
                         const int strides[3])
{
    static const RowsFunction rows = chooseRows();
    convert(rows, bgra, bgraStride, width, height, planes, strides);
}

void convertBgraToYuv420Plain(const uint8_t *bgra, int bgraStride, int width, int height, uint8_t *const planes[3],
                              const int strides[3])
{
    convert(nullptr, bgra, bgraStride, width, height, planes, strides);
}

} // namespace corvelle
