// Source thumbnails and the window sizer against openbox on the wrapper's X server.
#include "app/platform/window_sizer.h"
#include "app/platform/x11_thumbnails.h"

#include "support/test_window.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include <QThread>

namespace corvelle {
namespace {

using test::TestWindow;
using test::waitUntil;

// The colour the server holds at the middle of the window, 0xRRGGBB; none while it shows nothing.
std::optional<std::uint32_t> middlePixel(TestWindow &window)
{
    // An empty geometry has no middle to read, so the caller gets no value and can ask again.
    const QRect place = window.rootGeometry();
    if (place.isEmpty())
        return std::nullopt;
    // Reads a single pixel, with coordinates relative to the window. The server refuses this for a
    // window that is not viewable; the error is discarded and the reply is null, which also ends
    // as no value.
    xcb_get_image_reply_t *image = xcb_get_image_reply(window.connection(),
        xcb_get_image(window.connection(), XCB_IMAGE_FORMAT_Z_PIXMAP, window.id(), int16_t(place.width() / 2),
            int16_t(place.height() / 2), 1, 1, ~0u),
        nullptr);
    std::optional<std::uint32_t> pixel;
    if (image && xcb_get_image_data_length(image) >= 4) {
        std::uint32_t value = 0;
        // Copied because the reply is plain bytes. The mask drops the top byte, which carries no
        // colour in a 0xRRGGBB pixel.
        std::memcpy(&value, xcb_get_image_data(image), 4);
        pixel = value & 0xFFFFFF;
    }
    // xcb leaves the reply to the caller to free; null is fine here.
    std::free(image);
    return pixel;
}

// A mapped window filled with one colour, once the window manager has shown it and the server holds
// the colour in it.
void showFilled(TestWindow &window, std::uint32_t pixel)
{
    xcb_change_window_attributes(window.connection(), window.id(), XCB_CW_BACK_PIXEL, &pixel);
    window.map();
    // A failed ASSERT only leaves this helper, so the calling test goes on after it with the
    // failure recorded.
    ASSERT_TRUE(waitUntil([&] {
        // Width and height 0 mean up to the window's edges. The area is painted with the
        // background pixel again on each try, since what was cleared before the window was
        // viewable is not kept.
        xcb_clear_area(window.connection(), 0, window.id(), 0, 0, 0, 0);
        xcb_flush(window.connection());
        return (window.rootGeometry().x() > 0 || window.rootGeometry().y() > 0) && middlePixel(window) == pixel;
    }));
}

// Looks the window up in the client list that the window manager keeps on the root window. A
// missing property has length 0 and so gives false.
bool isListed(TestWindow &window)
{
    X11Connection x11({});
    X11Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(x11.get(),
        xcb_get_property(x11.get(), 0, x11.root(), internAtom(x11.get(), "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 4096), nullptr));
    if (!reply)
        return false;
    const auto *ids = static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
    // The value length is in bytes and each id takes four, while the 4096 in the request counts
    // 32-bit units.
    for (int i = 0; i < xcb_get_property_value_length(reply.get()) / 4; ++i)
        if (ids[i] == window.id())
            return true;
    return false;
}

TEST(X11Thumbnails, AGreenWindowsPictureIsMostlyGreenAndThereIsOneOfTheScreen)
{
    TestWindow window(800, 500);
    showFilled(window, 0x00FF00);
    const X11Thumbnails::Pictures pictures = X11Thumbnails::capture({ window.id(), 0xDEAD });
    ASSERT_TRUE(pictures.windows.contains(window.id()));
    EXPECT_FALSE(pictures.windows.contains(0xDEAD)); // gone: no entry
    const QImage picture = pictures.windows.value(window.id());
    EXPECT_EQ(picture.size(), X11Thumbnails::pictureSize(800, 500));
    int green = 0, total = 0;
    // Every fourth pixel in both directions is enough. A 560 × 350 picture gives 140 × 88 = 12320
    // samples, of which more than 9856 must be green.
    for (int y = 0; y < picture.height(); y += 4)
        for (int x = 0; x < picture.width(); x += 4, ++total) {
            const QColor c = picture.pixelColor(x, y);
            green += c.green() > 200 && c.red() < 60 && c.blue() < 60;
        }
    EXPECT_GT(green, total * 8 / 10);
    ASSERT_FALSE(pictures.displays.isEmpty());
    EXPECT_EQ(pictures.displays.begin()->width(), 560);
}

TEST(X11Thumbnails, PictureSizes)
{
    // The width is always 560 and the height follows the ratio: 333 × 0.56 = 186.48 gives 186. A
    // height of 0.5 would come to 0.28, less than a pixel, so there is no size, as with a width of
    // 0.
    EXPECT_EQ(X11Thumbnails::pictureSize(1000, 500), QSize(560, 280));
    EXPECT_EQ(X11Thumbnails::pictureSize(1000, 333), QSize(560, 186));
    EXPECT_EQ(X11Thumbnails::pictureSize(1000, 0.5), QSize());
    EXPECT_EQ(X11Thumbnails::pictureSize(0, 1080), QSize());
}

TEST(WindowSizer, FitsAPlainWindowRefusesAClampedOneAndKnowsGoneOnes)
{
    TestWindow plain(1280, 800);
    showFilled(plain, 0x3050A0);
    // showFilled() only proves that the window is placed and painted; being in the client list is
    // a separate step of the window manager.
    ASSERT_TRUE(waitUntil([&] { return isListed(plain); }));
    const WindowSizer::Result done = WindowSizer::fit(plain.id(), 16.0 / 9.0);
    ASSERT_EQ(done.kind, WindowSizer::Result::Kind::done);
    // Sizes are whole pixels, so the ratio can only come close to 16:9.
    EXPECT_NEAR(done.size.width() / done.size.height(), 16.0 / 9.0, 0.02);
    // The reported size has to be the one the server really gave the window, not just the one
    // asked for.
    EXPECT_EQ(QSizeF(plain.rootGeometry().size()), done.size);

    // A maximum of 800 × 800 (WM_NORMAL_HINTS, PMaxSize) keeps the window from 16:9.
    TestWindow limited(700, 700);
    // WM_SIZE_HINTS has 18 fields: the flags come first, and fields 7 and 8 are the maximum width
    // and height. They are set before the window is mapped, so they are there when the window
    // manager takes it over.
    std::vector<uint32_t> hints(18, 0);
    hints[0] = 1u << 5;
    hints[7] = 800;
    hints[8] = 800;
    limited.setCardinals("WM_NORMAL_HINTS", limited.atom("WM_SIZE_HINTS"), hints);
    showFilled(limited, 0xA05030);
    ASSERT_TRUE(waitUntil([&] { return isListed(limited); }));
    EXPECT_EQ(WindowSizer::fit(limited.id(), 16.0 / 9.0).kind, WindowSizer::Result::Kind::refused);

    // An id without a window and a display that cannot be opened are told apart by their kinds.
    EXPECT_EQ(WindowSizer::fit(0x7FFFFF, 16.0 / 9.0).kind, WindowSizer::Result::Kind::notFound);
    EXPECT_EQ(WindowSizer::fit(plain.id(), 16.0 / 9.0, QStringLiteral(":987")).kind, WindowSizer::Result::Kind::needsPermission);
}

TEST(WindowSizer, ScreensComeFromRandRAndTheWorkArea)
{
    const QList<WindowSizer::Screen> screens = WindowSizer::screens();
    ASSERT_FALSE(screens.isEmpty());
    EXPECT_TRUE(screens.front().frame.contains(screens.front().visible));
}

TEST(WindowSizer, TargetFrames)
{
    // The 1440 × 900 screen with the menu bar's 25 points taken at the top.
    const QList<WindowSizer::Screen> small { { QRectF(0, 0, 1440, 900), QRectF(0, 25, 1440, 875) } };
    struct Case {
        QList<WindowSizer::Screen> screens;
        QRectF bounds;
        double aspect;
        QRectF expected;
    };
    // The frame takes 90% of the work area and is centred in it. For 1440 × 875 the width is 1296
    // and the height 729, so x = (1440 − 1296) / 2 = 72 and y = 25 + (875 − 729) / 2 = 98. In the
    // second case 90% would be 2304 wide, and the result stops at 1920 × 1080. For 9:16 the height
    // is the limit: 787.5 rounds to 788 and the width to 443. Without screens the bounds come back
    // unchanged.
    const Case cases[] = {
        { small, { 100, 100, 800, 600 }, 16.0 / 9.0, { 72, 98, 1296, 729 } },
        { { { QRectF(0, 0, 2560, 1440), QRectF(0, 25, 2560, 1415) } }, { 10, 10, 800, 600 }, 16.0 / 9.0, { 320, 193, 1920, 1080 } },
        { small, { 100, 100, 800, 600 }, 9.0 / 16.0, { 499, 69, 443, 788 } },
        { small, { 100, 100, 800, 600 }, 1, { 326, 69, 788, 788 } },
        // Off every screen: the first one's work area.
        { small, { 5000, 5000, 800, 600 }, 16.0 / 9.0, { 72, 98, 1296, 729 } },
        // The second screen holds the centre.
        { { small[0], { QRectF(1440, 0, 1920, 1080), QRectF(1440, 0, 1920, 1080) } }, { 2000, 100, 800, 600 }, 16.0 / 9.0,
            { 1440 + 96, 54, 1728, 972 } },
        { {}, { 1, 2, 3, 4 }, 16.0 / 9.0, { 1, 2, 3, 4 } },
    };
    for (const Case &c : cases)
        EXPECT_EQ(WindowSizer::targetFrame(c.bounds, c.aspect, c.screens), c.expected) << c.expected.x();
}

} // namespace
} // namespace corvelle
