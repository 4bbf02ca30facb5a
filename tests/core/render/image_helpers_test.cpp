/*
 * Checks the image helpers by drawing into small in-memory images and reading single pixels back,
 * with no files or reference pictures. Expected values come from geometry or arithmetic, and
 * tolerances absorb 8-bit rounding and filtering. Out-of-range numbers such as NaN, infinity and
 * huge sigmas are passed in beside ordinary ones, because the helpers must give a defined result
 * for them too. The last test covers the flip from bottom-left to top-left coordinates.
 */
#include "core/render/image_helpers.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <limits>

using namespace corvelle;

namespace {

// A new QImage has undefined pixels until fill runs, so the tests start from a known colour.
QImage filled(int w, int h, QColor color)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

} // namespace

TEST(ImageHelpers, RadiusIsClampedToHalfTheShorterSide)
{
    // The shorter side is 40, so 50 and infinity both come down to 20, while negative and NaN
    // radii become 0.
    EXPECT_DOUBLE_EQ(ImageHelpers::clampRadius(QRectF(0, 0, 100, 40), 50), 20);
    EXPECT_DOUBLE_EQ(ImageHelpers::clampRadius(QRectF(0, 0, 100, 40), -3), 0);
    EXPECT_DOUBLE_EQ(ImageHelpers::clampRadius(QRectF(0, 0, 100, 40), std::nan("")), 0);
    EXPECT_DOUBLE_EQ(
        ImageHelpers::clampRadius(QRectF(0, 0, 100, 40), std::numeric_limits<double>::infinity()), 20);
}

TEST(ImageHelpers, ClipToRoundedRectCutsCornersOnlyAboveHalfAPixel)
{
    QImage square = filled(40, 40, Qt::red);
    // A radius of exactly 0.5 still counts as square. The rect covers pixels 5 to 34, so (34, 34)
    // is the last one kept.
    ImageHelpers::clipToRoundedRect(square, QRectF(5, 5, 30, 30), 0.5);
    EXPECT_EQ(qAlpha(square.pixel(5, 5)), 255); // corner kept: only cropped
    EXPECT_EQ(qAlpha(square.pixel(4, 20)), 0); // outside the rect
    EXPECT_EQ(qAlpha(square.pixel(34, 34)), 255);

    QImage rounded = filled(40, 40, Qt::red);
    ImageHelpers::clipToRoundedRect(rounded, QRectF(5, 5, 30, 30), 10);
    // The corner circle is centred on (15, 15); this pixel's centre lies about 13.4 away, beyond
    // the radius of 10.
    EXPECT_EQ(qAlpha(rounded.pixel(5, 5)), 0);
    EXPECT_EQ(qAlpha(rounded.pixel(20, 5)), 255); // straight edge inside
    EXPECT_EQ(qAlpha(rounded.pixel(20, 20)), 255);
}

TEST(ImageHelpers, FadeScalesAllChannelsOrReturnsTheSameImage)
{
    const QImage image = filled(4, 4, QColor(200, 100, 50, 255));
    // Equal cache keys mean the same shared pixel data came back, so near-opaque, opaque and NaN
    // factors cost no copy.
    EXPECT_EQ(ImageHelpers::fade(image, 0.999).cacheKey(), image.cacheKey());
    EXPECT_EQ(ImageHelpers::fade(image, 1).cacheKey(), image.cacheKey());
    EXPECT_EQ(ImageHelpers::fade(image, std::nan("")).cacheKey(), image.cacheKey());
    const QImage gone = ImageHelpers::fade(image, 0);
    EXPECT_EQ(gone.pixel(1, 1), 0u);
    const QImage half = ImageHelpers::fade(image, 0.5);
    const QRgb p = half.pixel(1, 1); // premultiplied: colour and opacity halve alike
    EXPECT_NEAR(qAlpha(p), 128, 1);
    EXPECT_NEAR(qRed(p), 100, 2);
}

TEST(ImageHelpers, BlurMatchesAGaussianAndKeepsFlatAreasFlat)
{
    // One bright column: after the blur its profile should have the asked variance.
    QImage image = filled(301, 8, Qt::transparent);
    // All rows are alike, so blurring vertically changes nothing and row 4 alone gives the
    // horizontal profile.
    for (int y = 0; y < 8; ++y)
        image.setPixel(150, y, qRgba(255, 255, 255, 255));
    const double sigma = 12;
    ImageHelpers::gaussianBlur(image, sigma);
    // Alpha acts as weight: the sum should stay near the original 255, and the root of the
    // weighted mean squared distance from column 150 is the measured sigma. The peak is only about
    // 8.5, so rounding to whole levels needs the wide tolerances.
    double mass = 0, variance = 0;
    for (int x = 0; x < 301; ++x) {
        const double a = qAlpha(image.pixel(x, 4));
        mass += a;
        variance += a * (x - 150) * (x - 150);
    }
    EXPECT_NEAR(mass, 255, 10);
    EXPECT_NEAR(std::sqrt(variance / mass), sigma, 1.0);
    EXPECT_GE(qAlpha(image.pixel(150, 4)), qAlpha(image.pixel(160, 4)));

    QImage flat = filled(50, 30, QColor(10, 120, 230));
    ImageHelpers::gaussianBlur(flat, 40); // radius beyond the image: edges clamp
    EXPECT_EQ(flat.pixel(0, 0), QColor(10, 120, 230).rgba());
    EXPECT_EQ(flat.pixel(49, 29), QColor(10, 120, 230).rgba());

    QImage tiny = filled(3, 3, Qt::red);
    ImageHelpers::gaussianBlur(tiny, 1e12); // absurd sigma neither hangs nor crashes
    ImageHelpers::gaussianBlur(tiny, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(tiny.pixel(1, 1), QColor(Qt::red).rgba());
}

TEST(ImageHelpers, StrongShrinkAveragesInsteadOfAliasing)
{
    // A one-pixel checkerboard shrunk 8:1 must come out as even grey, not as one of its colours.
    QImage board(256, 256, QImage::Format_ARGB32_Premultiplied);
    // Each 8 by 8 source block holds 32 white and 32 black pixels, averaging 127.5; sampling
    // single pixels would give 0 or 255.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            board.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    QImage out = filled(32, 32, Qt::transparent);
    {
        // The scope ends the painter before the result is read.
        QPainter painter(&out);
        ImageHelpers::drawScaled(painter, QRectF(0, 0, 32, 32), board, QRectF(0, 0, 256, 256));
    }
    for (QPoint at : { QPoint(3, 3), QPoint(16, 20), QPoint(30, 1) })
        EXPECT_NEAR(qRed(out.pixel(at)), 128, 12) << at.x() << "," << at.y();
}

TEST(ImageHelpers, ShadowIsSoftAndStaysInsideItsCrop)
{
    QImage canvas = filled(200, 200, Qt::white);
    {
        QPainter painter(&canvas);
        ImageHelpers::drawShadow(
            painter, QRectF(50, 50, 100, 100), 10, 8, QColor(0, 0, 0, 140), QRectF(30, 30, 140, 140));
    }
    // Full shadow over white gives 255 - 140 = 115, well under the limit of 155.
    EXPECT_LT(qRed(canvas.pixel(100, 100)), 255 - 100); // dark under the rect
    // Five pixels left of the rect but inside the crop, which starts at x = 30.
    const int edge = qRed(canvas.pixel(45, 100));
    EXPECT_GT(edge, qRed(canvas.pixel(100, 100))); // soft falloff outside
    EXPECT_LT(edge, 255);
    EXPECT_EQ(qRed(canvas.pixel(25, 100)), 255); // cropped away
}

TEST(CanvasSpace, FlipsBottomLeftRectsOnce)
{
    // A rect also loses its height, 100 - 0 - 30 = 70, since its origin moves from the bottom edge
    // to the top; a point only becomes 100 - y.
    EXPECT_EQ(CanvasSpace::toPainter(QRectF(10, 0, 20, 30), 100), QRectF(10, 70, 20, 30));
    EXPECT_EQ(CanvasSpace::toPainter(QPointF(5, 100), 100), QPointF(5, 0));
}
