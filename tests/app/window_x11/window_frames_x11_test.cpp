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
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <memory>

using namespace corvelle;
using corvelle::test::xdotool;

namespace {

// Shown, and where the window manager placed it: its placement comes after the map.
bool mapped(QWidget &window)
{
    return test::waitUntil([&] { return window.isVisible() && window.windowHandle(); })
        && test::settledOnScreen(*window.windowHandle());
}

// Moved by the window manager, as a drag does.
bool moveBy(QWidget &window, int x, int y)
{
    if (xdotool({ QStringLiteral("windowmove"), QString::number(window.winId()), QString::number(x), QString::number(y) }) != 0)
        return false;
    return test::waitUntil([&] { return test::serverGeometry(window.winId()).x() >= x; })
        && test::settledOnScreen(*window.windowHandle());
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
        ASSERT_TRUE(test::settledOnScreen(*window.windowHandle()));
        before = window.geometry();
    } // the window going away at quit saves its place
    ASSERT_FALSE(QSettings().value(MainWindow::frameKey).toString().isEmpty());

    MainWindow again(app, nullptr);
    again.keepFrame();
    again.show();
    ASSERT_TRUE(mapped(again));
    EXPECT_EQ(again.geometry(), before);
}

namespace {

// A double-click on the window's title bar, which openbox answers by maximizing or restoring it.
bool doubleClickTitle(QWidget &window)
{
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    const int titleY = frame.top() + (client.top() - frame.top()) / 2;
    return xdotool({ QStringLiteral("mousemove"), QString::number(client.center().x()), QString::number(titleY),
               QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("80"),
               QStringLiteral("1") })
        == 0;
}

// Maximized as the window manager sees it, filling the screen's width.
bool filling(QWidget &window)
{
    return window.isMaximized() && window.isVisible() && window.windowHandle()->isExposed()
        && window.geometry().width() == window.screen()->availableGeometry().width();
}

// What Qt and the server each hold, for a failure's message.
QString described(QWidget &window)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), { QStringLiteral("-id"), QString::number(window.winId()), QStringLiteral("_NET_WM_STATE"), QStringLiteral("WM_STATE") });
    xprop.waitForFinished(10000);
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), { QStringLiteral("-id"), QString::number(window.winId()) });
    xwininfo.waitForFinished(10000);
    const QString info = QString::fromUtf8(xwininfo.readAllStandardOutput());
    const qsizetype state = info.indexOf(QLatin1String("Map State"));
    return QStringLiteral("maximized %1 visible %2 exposed %3 geometry %4x%5 at %6,%7; server: %8 %9 %10")
        .arg(window.isMaximized()).arg(window.isVisible()).arg(window.windowHandle()->isExposed())
        .arg(window.width()).arg(window.height()).arg(window.x()).arg(window.y())
        .arg(test::serverGeometry(window.winId()).width())
        .arg(state >= 0 ? info.mid(state, info.indexOf(QLatin1Char('\n'), state) - state) : QString())
        .arg(QString::fromUtf8(xprop.readAllStandardOutput()).simplified());
}

} // namespace

TEST(WindowFramesX11, AMaximizedMainWindowStaysSoAcrossTakesRestartsAndLaunches)
{
    AppState app(AppServices {});
    QRect normal;
    {
        MainWindow window(app, nullptr);
        window.keepFrame();
        window.show();
        ASSERT_TRUE(mapped(window));
        normal = window.geometry();
        ASSERT_TRUE(doubleClickTitle(window));
        ASSERT_TRUE(test::waitUntil([&] { return filling(window); })) << window.geometry().width();

        // A take hides the window and shows it again at its end.
        app.hideMainWindow();
        ASSERT_TRUE(test::waitUntil([&] { return !window.isVisible(); }));
        app.showMainWindow();
        EXPECT_TRUE(test::waitUntil([&] { return filling(window); })) << "after a take: " << described(window).toStdString();

        // A restart shows it as the old take ends and hides it again as the new one begins.
        app.hideMainWindow();
        ASSERT_TRUE(test::waitUntil([&] { return !window.isVisible(); }));
        app.showMainWindow();
        bool hideAsked = false;
        QTimer::singleShot(0, &app, [&] {
            app.hideMainWindow();
            hideAsked = true;
        });
        ASSERT_TRUE(test::waitUntil([&] { return hideAsked && !window.isVisible(); }));
        app.showMainWindow();
        EXPECT_TRUE(test::waitUntil([&] { return filling(window); })) << "after a restart: " << described(window).toStdString();
    } // quit while maximized

    MainWindow again(app, nullptr);
    again.keepFrame();
    again.show();
    EXPECT_TRUE(test::waitUntil([&] { return filling(again); })) << "after a relaunch: " << described(again).toStdString();
    // Its normal frame is kept underneath.
    ASSERT_TRUE(doubleClickTitle(again));
    EXPECT_TRUE(test::waitUntil([&] { return !again.isMaximized() && again.geometry() == normal; }))
        << again.geometry().x() << "," << again.geometry().y() << " " << again.geometry().width() << "x" << again.geometry().height();
}
