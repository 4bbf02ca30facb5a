/*
 * Checks the camera code without real hardware: how a capture size is picked from the offered
 * ones, that starting fails cleanly on paths that are no camera, and how raw frames turn into
 * images. The decoder tests build their own input, JPEG bytes from a painted picture or
 * hand-written YUYV bytes, and compare a few decoded pixels within a tolerance. Bad input is
 * expected to give a null image.
 */
#include "app/platform/v4l2_camera.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageWriter>

namespace corvelle::test {

namespace {

QByteArray jpeg(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(95);
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

void expectNear(QColor actual, QColor expected, int tolerance = 12)
{
    EXPECT_NEAR(actual.red(), expected.red(), tolerance);
    EXPECT_NEAR(actual.green(), expected.green(), tolerance);
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance);
}

} // namespace

TEST(V4l2Camera, PrefersFullHDElseTheLargestBelowElseTheSmallest)
{
    struct Case {
        QList<QSize> offered;
        QSize chosen;
    };
    // 1280x720 beats 1024x768 by area, 921600 pixels to 786432. When each size exceeds 1920x1080
    // the smallest wins, and an empty list gives a default QSize, which is invalid.
    const Case cases[] = {
        { { { 640, 480 }, { 1920, 1080 }, { 3840, 2160 } }, { 1920, 1080 } },
        { { { 640, 480 }, { 1280, 720 }, { 3840, 2160 }, { 1024, 768 } }, { 1280, 720 } },
        // 1920x1200 is taller than 1080p: it does not fit.
        { { { 1920, 1200 }, { 1600, 900 } }, { 1600, 900 } },
        { { { 3840, 2160 }, { 2560, 1440 } }, { 2560, 1440 } },
        { {}, {} },
    };
    for (const Case &c : cases)
        EXPECT_EQ(V4l2Camera::preferredSize(c.offered), c.chosen);
}

TEST(V4l2Camera, ANodeThatIsNoCameraDoesNotStart)
{
    // The first path exists but is no capture device, the second cannot be opened at all. Calling
    // stop() after a failed start must be harmless.
    for (const char *path : { "/dev/null", "/nonexistent/video0" }) {
        V4l2Camera camera(QString::fromLatin1(path));
        EXPECT_FALSE(camera.start([](const QImage &, double) {}, nullptr)) << path;
        EXPECT_TRUE(camera.frameSize().isEmpty()) << path;
        camera.stop();
    }
}

TEST(V4l2FrameDecoder, MjpegFramesBecomeBgraImages)
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(200, 40, 40));
    for (int y = 24; y < 48; ++y) {
        for (int x = 0; x < 64; ++x)
            picture.setPixelColor(x, y, QColor(30, 60, 220));
    }
    const QByteArray frame = jpeg(picture);
    V4l2FrameDecoder decoder(V4l2FrameDecoder::Format::mjpeg, QSize(64, 48));
    for (int repeat = 0; repeat < 2; ++repeat) { // the decoder is reused frame after frame
        const QImage image
            = decoder.decode(reinterpret_cast<const uint8_t *>(frame.constData()), std::size_t(frame.size()));
        // Fatal on purpose: a null image would make the pixel reads below meaningless. Both
        // sampled points lie well away from the colour edge at y = 24, where JPEG blurs the two
        // halves.
        ASSERT_EQ(image.size(), QSize(64, 48));
        EXPECT_EQ(image.format(), QImage::Format_RGB32);
        expectNear(image.pixelColor(10, 5), QColor(200, 40, 40));
        expectNear(image.pixelColor(50, 40), QColor(30, 60, 220));
    }
    // Garbage and empty frames are no picture, and the decoder survives them.
    const QByteArray garbage(500, '\x5a');
    EXPECT_TRUE(
        decoder.decode(reinterpret_cast<const uint8_t *>(garbage.constData()), std::size_t(garbage.size()))
            .isNull());
    EXPECT_TRUE(decoder.decode(nullptr, 0).isNull());
    const QImage again
        = decoder.decode(reinterpret_cast<const uint8_t *>(frame.constData()), std::size_t(frame.size()));
    EXPECT_EQ(again.size(), QSize(64, 48));
}

TEST(V4l2FrameDecoder, YuyvFramesAreConvertedAndShortOnesRefused)
{
    const QSize size(16, 8);
    // Studio-range white: Y 235, U and V 128.
    QByteArray white;
    // Four bytes carry two pixels, so 16 x 8 pixels take 64 groups, 256 bytes.
    for (int i = 0; i < size.width() * size.height() / 2; ++i)
        white.append("\xeb\x80\xeb\x80", 4);
    V4l2FrameDecoder decoder(V4l2FrameDecoder::Format::yuyv, size);
    const QImage image
        = decoder.decode(reinterpret_cast<const uint8_t *>(white.constData()), std::size_t(white.size()));
    ASSERT_EQ(image.size(), size);
    expectNear(image.pixelColor(3, 3), QColor(255, 255, 255), 4);
    // Two bytes short, 254 of 256, is one pixel missing.
    EXPECT_TRUE(
        decoder.decode(reinterpret_cast<const uint8_t *>(white.constData()), std::size_t(white.size() - 2))
            .isNull());
}

} // namespace corvelle::test
