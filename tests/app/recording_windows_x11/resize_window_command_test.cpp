// "-resizewin" as a process against openbox on a 1920 × 1080 screen without struts.
#include "support/corvelle_process.h"
#include "support/test_window.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace corvelle {
namespace {

using test::TestWindow;
using test::waitUntil;

// Whether the window manager has framed the window: it sets the frame's extents when it does.
bool framed(TestWindow &window)
{
    xcb_connection_t *c = window.connection();
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window.id(), window.atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4), nullptr);
    const bool set = reply && xcb_get_property_value_length(reply) == 16;
    std::free(reply);
    return set;
}

void showMapped(TestWindow &window)
{
    window.map();
    ASSERT_TRUE(waitUntil([&] { return (window.rootGeometry().x() > 0 || window.rootGeometry().y() > 0) && framed(window); }));
}

// WM_NORMAL_HINTS with a maximum size (PMaxSize) and size steps (PResizeInc) when given.
void setHints(TestWindow &window, int maxWidth, int maxHeight, int stepX = 0, int stepY = 0)
{
    std::vector<uint32_t> hints(18, 0);
    if (maxWidth) {
        hints[0] |= 1u << 5;
        hints[7] = uint32_t(maxWidth);
        hints[8] = uint32_t(maxHeight);
    }
    if (stepX) {
        hints[0] |= 1u << 6;
        hints[9] = uint32_t(stepX);
        hints[10] = uint32_t(stepY);
    }
    window.setCardinals("WM_NORMAL_HINTS", window.atom("WM_SIZE_HINTS"), hints);
}

QString resizeReport(quint32 id)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("win.txt"));
    const test::CorvelleRun run = test::runCorvelle({ QStringLiteral("-resizewin"), QString::number(id), out });
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.isEmpty());
    QFile file(out);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<no report>");
    return QString::fromUtf8(file.readAll());
}

TEST(ResizeWindowCommand, DoneRefusedAndNotFound)
{
    TestWindow plain(1280, 800);
    showMapped(plain);
    EXPECT_EQ(resizeReport(plain.id()), QStringLiteral("done((1728.0, 972.0))"));

    TestWindow limited(700, 700);
    setHints(limited, 800, 800);
    showMapped(limited);
    EXPECT_EQ(resizeReport(limited.id()), QStringLiteral("refused"));

    // A maximum at 16:9 or coarse steps still reach the aspect within the tolerance.
    TestWindow capped(700, 700);
    setHints(capped, 1600, 900);
    showMapped(capped);
    EXPECT_TRUE(resizeReport(capped.id()).startsWith(QStringLiteral("done((")));
    TestWindow stepped(700, 700);
    setHints(stepped, 0, 0, 10, 20);
    showMapped(stepped);
    EXPECT_TRUE(resizeReport(stepped.id()).startsWith(QStringLiteral("done((")));

    EXPECT_EQ(resizeReport(0x7FFFFF), QStringLiteral("notFound"));
}

} // namespace
} // namespace corvelle
