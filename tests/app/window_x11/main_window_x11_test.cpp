// The main window under a real window manager: a user's resize across the fold swaps the sidebar for
// the rail, a real click on the quit card's backdrop closes it without quitting, and resting on a
// painted control shows its board tip.
#include "app/state/app_state.h"
#include "app/state/library_ui_state.h"
#include "app/ui/board_tip.h"
#include "app/window/main_view.h"
#include "app/window/main_window.h"
#include "app/window/mode_switch.h"
#include "app/window/quit_during_export_card.h"
#include "app/window/top_bar.h"
#include "tests/support/widget_probe.h"
#include "tests/support/x11_driving.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QTest>
#include <QWindow>

using namespace corvelle;

namespace {

int xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(10000))
        return -1;
    return process.exitCode();
}

QString id(const QWidget &window)
{
    return QString::number(window.winId());
}

} // namespace

TEST(MainWindowX11, ResizeAcrossTheFoldAndClickOffTheQuitCard)
{
    AppState app(AppServices{});
    app.setPane(MainPane::record);
    MainWindow window(app, nullptr);
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return window.isVisible() && window.mainView()->width() >= 1100; }));
    MainView &view = *window.mainView();
    EXPECT_EQ(view.sidebarView()->width(), MainView::sidebarWidth);

    ASSERT_EQ(xdotool({ QStringLiteral("windowsize"), id(window), QStringLiteral("1050"), QStringLiteral("800") }), 0);
    ASSERT_TRUE(test::waitUntil([&] { return view.width() < 1100; }));
    EXPECT_TRUE(view.narrowWidth());
    EXPECT_EQ(view.sidebarView()->width(), MainView::railWidth);

    ASSERT_EQ(xdotool({ QStringLiteral("windowsize"), id(window), QStringLiteral("1400"), QStringLiteral("900") }), 0);
    ASSERT_TRUE(test::waitUntil([&] { return view.width() >= 1100; }));
    EXPECT_EQ(view.sidebarView()->width(), MainView::sidebarWidth);

    app.libraryUI().setConfirmQuit(true);
    ASSERT_TRUE(test::waitUntil([&] { return view.quitCard()->isVisible(); }));
    const QPoint offCard = view.mapToGlobal(QPoint(view.width() - 40, view.height() - 40));
    ASSERT_EQ(xdotool({ QStringLiteral("mousemove"), QString::number(offCard.x()), QString::number(offCard.y()),
                        QStringLiteral("click"), QStringLiteral("1") }),
              0);
    EXPECT_TRUE(test::waitUntil([&] { return !app.libraryUI().confirmQuit(); }));
    EXPECT_TRUE(window.isVisible());
}

TEST(MainWindowX11, RestingOnTheRecordSegmentShowsItsBoardTip)
{
    AppState app(AppServices{});
    app.setPane(MainPane::record);
    MainWindow window(app, nullptr);
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return window.isVisible() && window.mainView()->width() >= 1100; }));
    ModeSwitch *modes = window.mainView()->topBar()->modeSwitch();
    ASSERT_EQ(modes->tipHotspots().size(), 2);
    QWidget *hotspot = modes->tipHotspots()[0];
    // The window manager places the frame after the map: wait until the point is really ours.
    QPoint centre;
    ASSERT_TRUE(test::waitUntil([&] {
        centre = hotspot->mapToGlobal(hotspot->rect().center());
        return QApplication::widgetAt(centre) == hotspot;
    }));
    ASSERT_EQ(xdotool({ QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()) }), 0);
    ASSERT_TRUE(test::waitUntil([] { return boardTipPanel() && boardTipPanel()->isVisible(); }, 3000));
    const auto *card = boardTipPanel()->findChild<BoardTipCard *>();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->content().title, QStringLiteral("Record"));
    EXPECT_EQ(card->content().keys, (QStringList{ "Ctrl", "Alt", "Super", "R" }));
}

TEST(MainWindowX11, KeepsItsPlaceAcrossATake)
{
    AppState app(AppServices{});
    MainWindow window(app, nullptr);
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return window.isVisible() && window.windowHandle()->isExposed(); }));
    // Moved by the window manager, as a drag does: a place set through Qt's move() is kept anyway.
    ASSERT_EQ(xdotool({ QStringLiteral("windowmove"), id(window), QStringLiteral("200"), QStringLiteral("100") }), 0);
    ASSERT_TRUE(test::waitUntil([&] { return test::serverGeometry(window.winId()).x() >= 200; }));
    ASSERT_TRUE(test::settledOnScreen(*window.windowHandle()));
    const QRect before = window.geometry();

    // What the recorder does around a take.
    app.hideMainWindow();
    ASSERT_TRUE(test::waitUntil([&] { return !window.isVisible() && !window.windowHandle()->isExposed(); }));
    app.showMainWindow();
    ASSERT_TRUE(test::waitUntil([&] { return window.isVisible(); }));
    // The window manager's placement comes after the map.
    ASSERT_TRUE(test::settledOnScreen(*window.windowHandle()));
    // Compared by the client area: Qt may learn the frame's margins only later.
    EXPECT_EQ(window.geometry(), before);
}
