// The main window keeps its place across launches under a real window manager (openbox, which adds a
// title bar): saved as it goes away, restored by the next window. The settings window's road through a
// real restart is in quit_process_x11_test.cpp.
#include "app/window/main_window.h"
#include "app/state/app_state.h"
#include "tests/support/wait_until.h"
#include "tests/support/x11_driving.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <QWindow>

#include <memory>

using namespace corvelle;
using corvelle::test::xdotool;

namespace {

bool mapped(QWidget &window)
{
    const bool shown = test::waitUntil([&] { return window.isVisible() && window.windowHandle()->isExposed(); });
    QTest::qWait(500); // the window manager's placement comes after the map
    return shown;
}

// Moved by the window manager, as a drag does.
bool moveBy(QWidget &window, int x, int y)
{
    if (xdotool({ QStringLiteral("windowmove"), QString::number(window.winId()), QString::number(x), QString::number(y) }) != 0)
        return false;
    const bool moved = test::waitUntil([&] { return window.geometry().x() >= x; });
    QTest::qWait(300);
    return moved;
}

} // namespace

TEST(WindowFramesX11, TheMainWindowComesBackWhereItWas)
{
    AppState app(AppServices {});
    QRect before;
    {
        MainWindow window(app, nullptr);
        window.keepFrame();
        window.show();
        ASSERT_TRUE(mapped(window));
        ASSERT_TRUE(moveBy(window, 210, 90));
        window.resize(1300, 860);
        ASSERT_TRUE(test::waitUntil([&] { return window.width() == 1300; }));
        QTest::qWait(300);
        before = window.geometry();
    } // the window going away at quit saves its place
    ASSERT_FALSE(QSettings().value(MainWindow::frameKey).toString().isEmpty());

    MainWindow again(app, nullptr);
    again.keepFrame();
    again.show();
    ASSERT_TRUE(mapped(again));
    EXPECT_EQ(again.geometry(), before);
}
