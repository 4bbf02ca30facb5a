/*
 * Checks the conversion of 32-bit BGRA pictures to planar 4:2:0 YUV in three ways: against known
 * colour values, between the plain and the default path, and against the libswscale-based
 * YuvConverter. Pictures go through convert(), which returns the three planes in one buffer
 * prefilled with 0xee, so a write into the row padding shows. Widths and heights are even, as each
 * chroma sample covers a block of 2x2 pixels.
 */
#include "core/media/bgra_to_yuv.h"

#include "core/media/yuv_frame.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

using namespace corvelle;

namespace {

// Planes with strides that are neither the width nor aligned, so both rows and strides are exercised.
struct Planes {
    // The strides must be declared before the buffer, since members are initialised in declaration
    // order and the buffer's size uses them. The pointers lead into that buffer: moving the struct
    // keeps them valid, while a copy would still point into the source's storage.
    Planes(int width, int height)
        : strides{width + 7, width / 2 + 5, width / 2 + 3}
        , bytes(size_t(strides[0]) * height + size_t(strides[1] + strides[2]) * (height / 2), 0xee)
    {
        pointers[0] = bytes.data();
        pointers[1] = pointers[0] + size_t(strides[0]) * height;
        pointers[2] = pointers[1] + size_t(strides[1]) * (height / 2);
    }
    // There is no bounds check, and x may run past the picture up to the stride, which is how the
    // padding is inspected.
    uint8_t at(int plane, int x, int y) const { return pointers[plane][size_t(y) * strides[plane] + x]; }

    int strides[3];
    std::vector<uint8_t> bytes;
    uint8_t *pointers[3];
};

// The same seed gives the same picture, so a failure can be repeated. The OR makes each pixel
// opaque.
QImage noise(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, random.generate() | 0xff000000u);
    return image;
}

Planes convert(const QImage &image, bool plain = false)
{
    Planes planes(image.width(), image.height());
    (plain ? convertBgraToYuv420Plain : convertBgraToYuv420)(image.constBits(), int(image.bytesPerLine()),
                                                             image.width(), image.height(), planes.pointers,
                                                             planes.strides);
    return planes;
}

} // namespace

TEST(BgraToYuv, NamedColoursTakeTheirBt709LimitedRangeValues)
{
    struct Case {
        QRgb colour;
        std::array<int, 3> yuv;
    };
    // Limited range puts luma in 16 to 235 and chroma around 128. Green, for example, has luma 16
    // + 219 * 0.7152 = 172.6, rounded to 173.
    const Case cases[] = {
        {qRgb(255, 255, 255), {235, 128, 128}}, {qRgb(0, 0, 0), {16, 128, 128}},
        {qRgb(128, 128, 128), {126, 128, 128}}, {qRgb(255, 0, 0), {63, 102, 240}},
        {qRgb(0, 255, 0), {173, 42, 26}},       {qRgb(0, 0, 255), {32, 240, 118}},
    };
    for (const Case &c : cases) {
        QImage image(66, 4, QImage::Format_RGB32); // past one 32-column step, so both paths are met
        image.fill(c.colour);
        const Planes planes = convert(image);
        // Columns 0 and 33 lie in the first and second group of 32, and 65 is in the two columns
        // left over. Chroma columns 0, 16 and 32 below sample the same three groups.
        for (int x : {0, 33, 65})
            EXPECT_EQ(planes.at(0, x, 3), c.yuv[0]) << std::hex << c.colour << " column " << std::dec << x;
        for (int x : {0, 16, 32}) {
            EXPECT_EQ(planes.at(1, x, 1), c.yuv[1]) << std::hex << c.colour;
            EXPECT_EQ(planes.at(2, x, 1), c.yuv[2]) << std::hex << c.colour;
        }
    }
}

TEST(BgraToYuv, ChromaIsTheMeanOfItsBlock)
{
    // Red and blue in a checkerboard: each block holds two of each.
    QImage image(64, 2, QImage::Format_RGB32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 64; ++x)
            image.setPixel(x, y, (x + y) % 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    QImage mean(64, 2, QImage::Format_RGB32);
    // Two reds and two blues average to 127.5 in red and blue. Rounding that to 128 is one reason
    // for the tolerance of 1. Luma is not compared, as it stays separate for each pixel.
    mean.fill(qRgb(128, 0, 128));
    const Planes checker = convert(image);
    const Planes flat = convert(mean);
    for (int x = 0; x < 32; ++x) {
        EXPECT_NEAR(checker.at(1, x, 0), flat.at(1, x, 0), 1) << x;
        EXPECT_NEAR(checker.at(2, x, 0), flat.at(2, x, 0), 1) << x;
    }
}

TEST(BgraToYuv, VectorAndPlainPathsAgreeAndMatchTheAreaAveragingScaler)
{
    YuvConverter scaler;
    // The widths fall below 32, on it, between multiples and on a large multiple: 98, for
    // instance, is three steps of 32 and two columns over.
    for (const auto &[width, height] : std::vector<std::pair<int, int>>{{2, 2}, {30, 4}, {32, 2}, {62, 6}, {98, 10}, {640, 36}}) {
        const QImage image = noise(width, height, quint32(width * 1000 + height));
        const Planes vector = convert(image);
        const Planes plain = convert(image, true);
        // Compares the whole buffers, padding included, so a stray write by just one path fails
        // here too.
        EXPECT_EQ(vector.bytes, plain.bytes) << width << "x" << height;
        if (height < 4)
            continue; // libswscale filters the chroma of a two-row picture across its edges

        const auto reference = scaler.convert(image);
        ASSERT_TRUE(reference) << width << "x" << height;
        const AVFrame *frame = reference->frame();
        // Keeping only the largest difference gives one failure per size instead of one per
        // sample.
        int worst = 0;
        for (int plane = 0; plane < 3; ++plane) {
            const int w = plane ? width / 2 : width, h = plane ? height / 2 : height;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    worst = std::max(worst, std::abs(int(vector.at(plane, x, y))
                                                     - int(frame->data[plane][size_t(y) * frame->linesize[plane] + x])));
        }
        EXPECT_LE(worst, 1) << width << "x" << height;
    }
}

TEST(BgraToYuv, TouchesNothingOutsideThePictureInAnyPlane)
{
    const QImage image = noise(34, 6, 7);
    const Planes planes = convert(image);
    for (int plane = 0; plane < 3; ++plane) {
        // A width of 34 leaves two columns after a 32-column step, where a full-width write would
        // spill into the padding. With strides of 41, 22 and 20, the rows have 7, 5 and 3 spare
        // bytes.
        const int w = plane ? 17 : 34, h = plane ? 3 : 6;
        for (int y = 0; y < h; ++y)
            for (int x = w; x < planes.strides[plane]; ++x)
                EXPECT_EQ(planes.at(plane, x, y), 0xee) << "plane " << plane << " row " << y << " column " << x;
    }
}
