// The main window under a real window manager: a user's resize across the fold swaps the sidebar for
// the rail, and a real click on the quit card's backdrop closes it without quitting.
#include "app/library/library_ui_state.h"
#include "app/shell/app_state.h"
#include "app/shell/main_view.h"
#include "app/shell/main_window.h"
#include "app/shell/quit_during_export_card.h"
#include "tests/support/widget_probe.h"

#include <gtest/gtest.h>

#include <QProcess>

using namespace corvelle;

namespace {

// Runs xdotool and waits up to ten seconds for it. A program that cannot be started, or one that
// is still running by then, gives -1, so a comparison with 0 also catches a missing tool.
int xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(10000))
        return -1;
    return process.exitCode();
}

// The X window id in decimal, a form xdotool takes as its window argument.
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
    // The window manager maps and sizes the window asynchronously, so the test polls before it
    // measures anything. The sidebar is expected at full width from 1100 pixels of view width
    // upwards.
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
    // mapToGlobal is needed because mousemove without a window argument takes screen coordinates.
    // The point lies 40 pixels in from the bottom right corner.
    const QPoint offCard = view.mapToGlobal(QPoint(view.width() - 40, view.height() - 40));
    ASSERT_EQ(xdotool({ QStringLiteral("mousemove"), QString::number(offCard.x()), QString::number(offCard.y()),
                        QStringLiteral("click"), QStringLiteral("1") }),
              0);
    // The click comes back through the X server as an event, hence the wait.
    EXPECT_TRUE(test::waitUntil([&] { return !app.libraryUI().confirmQuit(); }));
    EXPECT_TRUE(window.isVisible());
}
