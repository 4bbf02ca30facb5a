// The window list against openbox on the wrapper's X server, with windows the tests make with xcb.
#include "app/platform/window_list.h"

#include "support/fake_sources.h"
#include "support/test_window.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <unistd.h>

namespace corvelle {
namespace {

using test::TestWindow;
using test::waitUntil;

// Waits until `list` holds window `id` and `condition` holds for it, asking for a new listing after
// each answer (a title or state change alone does not touch the client list).
std::optional<WindowInfo> waitForWindow(
    WindowList &list, quint32 id, const std::function<bool(const WindowInfo &)> &condition = {})
{
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        const std::optional<WindowInfo> found = list.window(id);
        if (found && (!condition || condition(*found)))
            return found;
        QSignalSpy refreshed(&list, &WindowList::refreshed);
        list.refresh();
        refreshed.wait(1000);
    }
    return std::nullopt;
}

TEST(WindowList, ListsATestWindowWithItsProperties)
{
    WindowList list;
    TestWindow window;
    window.setBytes("_NET_WM_NAME", "UTF8_STRING", QByteArray("Quarterly report \xe2\x80\x94 Draft"));
    window.setBytes(XCB_ATOM_WM_NAME, XCB_ATOM_STRING, QByteArray("Quarterly report - Draft"));
    window.setBytes(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, QByteArray("writer\0Writer\0", 14));
    window.setCardinals("_NET_WM_PID", XCB_ATOM_CARDINAL, { uint32_t(::getpid()) });
    std::vector<uint32_t> icon = { 32, 32 };
    icon.insert(icon.end(), 32 * 32, 0xff3366ccu);
    window.setCardinals("_NET_WM_ICON", XCB_ATOM_CARDINAL, icon);
    window.map();

    // The client list change alone brings it in: no refresh is asked for.
    ASSERT_TRUE(waitUntil([&] { return list.window(window.id()) && list.window(window.id())->onScreen; }));
    std::optional<WindowInfo> info = waitForWindow(
        list, window.id(), [&](const WindowInfo &w) { return w.geometry == window.rootGeometry(); });
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->title, QStringLiteral("Quarterly report — Draft"));
    EXPECT_EQ(info->appName, QStringLiteral("Writer"));
    EXPECT_EQ(info->appID, QStringLiteral("writer"));
    EXPECT_EQ(info->pid, qint32(::getpid()));
    EXPECT_EQ(info->geometry.size(), QSize(640, 400));
    EXPECT_GT(info->frameExtents.top(), 0) << "openbox draws a title bar";
    EXPECT_EQ(info->frameGeometry().top(), info->geometry.top() - info->frameExtents.top());
    EXPECT_EQ(info->frameGeometry().bottom(), info->geometry.bottom() + info->frameExtents.bottom());
    EXPECT_EQ(info->type, WindowType::normal);
    ASSERT_EQ(info->icon.size(), QSize(32, 32));
    EXPECT_EQ(info->icon.pixel(5, 5), 0xff3366ccu);
}

TEST(WindowList, ShortAndInvalidPropertiesListWhatCanBeRead)
{
    WindowList list;
    TestWindow window;
    // 3000 bytes of which many are not UTF-8; WM_NAME alone when _NET_WM_NAME is not UTF8_STRING.
    QByteArray title;
    for (int i = 0; i < 1500; ++i)
        title.append(i % 2 ? "\xff" : "a");
    window.setBytes("_NET_WM_NAME", "UTF8_STRING", title);
    window.setBytes(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, QByteArray("lonely"));
    window.setBytes("_NET_WM_PID", "CARDINAL", QByteArray("\x01\x02", 2));
    window.setCardinals("_NET_WM_ICON", XCB_ATOM_CARDINAL, { 64, 64, 0xffffffffu, 0xffffffffu });
    window.map();

    std::optional<WindowInfo> info
        = waitForWindow(list, window.id(), [](const WindowInfo &w) { return w.onScreen; });
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->title.size(), 1024);
    EXPECT_TRUE(info->title.startsWith(QStringLiteral("a\uFFFDa\uFFFD")));
    EXPECT_EQ(info->appID, QStringLiteral("lonely"));
    EXPECT_EQ(info->appName, QStringLiteral("App"));
    EXPECT_EQ(info->pid, 0);
    // The cut-off 64x64 entry is no icon (openbox may put its own default icon in its place).
    EXPECT_NE(info->icon.size(), QSize(64, 64));

    // A Latin-1 WM_NAME is read when there is no _NET_WM_NAME.
    TestWindow legacy;
    legacy.setBytes(XCB_ATOM_WM_NAME, XCB_ATOM_STRING, QByteArray("Caf\xe9"));
    legacy.map();
    info = waitForWindow(list, legacy.id(), [](const WindowInfo &w) { return w.onScreen; });
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->title, QStringLiteral("Café"));
}

TEST(WindowList, MinimisedAndOtherDesktopWindowsAreNotOnScreen)
{
    WindowList list;
    TestWindow minimised, elsewhere, desktop;
    desktop.setCardinals(
        "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, { desktop.atom("_NET_WM_WINDOW_TYPE_DESKTOP") });
    for (TestWindow *w : { &minimised, &elsewhere, &desktop })
        w->map();
    for (TestWindow *w : { &minimised, &elsewhere })
        ASSERT_TRUE(waitForWindow(list, w->id(), [](const WindowInfo &i) { return i.onScreen; }));

    minimised.askWindowManager("WM_CHANGE_STATE", { 3 }); // IconicState
    elsewhere.askWindowManager("_NET_WM_DESKTOP", { 1, 1 });
    EXPECT_TRUE(waitForWindow(list, minimised.id(), [](const WindowInfo &i) { return !i.onScreen; }));
    EXPECT_TRUE(waitForWindow(list, elsewhere.id(), [](const WindowInfo &i) { return !i.onScreen; }));
    std::optional<WindowInfo> desk = waitForWindow(list, desktop.id());
    ASSERT_TRUE(desk.has_value());
    EXPECT_EQ(desk->type, WindowType::desktop);
}

TEST(WindowList, AClosedWindowLeavesTheList)
{
    WindowList list;
    auto window = std::make_unique<TestWindow>();
    window->map();
    const quint32 id = window->id();
    ASSERT_TRUE(waitForWindow(list, id));
    window.reset(); // the connection closes, the server destroys the window
    EXPECT_TRUE(waitUntil([&] { return !list.window(id); }));
}

} // namespace
} // namespace corvelle
