// Quitting under a real window manager, keys and clicks from xdotool: Ctrl+Q in whichever window is
// active (the main window, Settings, Presets, About, with a sheet over the main window) ends the event
// loop, and so does SIGTERM; while an export runs the quit card shows over the export sheet instead, and
// while the project cannot be saved the unsaved-changes card asks first.
#include "app/document/export_center.h"
#include "app/document/project_document.h"
#include "app/document/export_job.h"
#include "app/state/app_state.h"
#include "app/state/library_ui_state.h"
#include "app/state/produce_ui.h"
#include "app/window/about_window.h"
#include "app/ui/info_card.h"
#include "app/ui/styled_button.h"
#include "app/window/app_lifecycle.h"
#include "app/window/auxiliary_windows.h"
#include "app/window/main_view.h"
#include "app/window/main_window.h"
#include "app/window/menu_commands.h"
#include "app/window/quit_during_export_card.h"
#include "app/window/shell_nav.h"
#include "core/storage/project_bundle.h"
#include "tests/support/media_fixture.h"
#include "tests/support/wait_until.h"
#include "tests/support/x11_driving.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTimer>
#include <QWindow>

#include <csignal>
#include <memory>

using namespace corvelle;
using corvelle::test::xdotool;

namespace {

// Two waits are needed because two sides have to agree. A window can be activated only once it is
// mapped, so the first waits for exposure. After xdotool's --sync, Qt still has to process the
// focus event, so the second waits for Qt's own active window. The exit status of xdotool is not
// looked at: the result rests on what Qt reports.
bool activate(QWidget &window)
{
    if (!test::waitUntil([&] { return window.isVisible() && window.windowHandle() && window.windowHandle()->isExposed(); }))
        return false;
    xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window.winId()) });
    return test::waitUntil([&] { return QApplication::activeWindow() == &window; }, 5000);
}

// Runs the event loop as the program does; the exit status, or -1 when nothing ended it within 3 s.
int runUntilQuit()
{
    // The timer is local, so a quit that comes in time destroys it on return and it cannot end a
    // later run. Its -1 keeps a timeout apart from the 0 of a real quit.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    watchdog.start(3000);
    return QApplication::exec();
}

// Ctrl+Q goes through the X server to the focused window; SIGTERM reaches the process whatever has
// the focus.
enum class Road { ctrlQ, sigterm };

// The member order matters: lifecycle takes app, and window takes both, so they are built in that
// order and destroyed in reverse.
struct Shell {
    AppState app { AppServices {} };
    AppLifecycle lifecycle { app };
    MainWindow window { app, &lifecycle };
    std::unique_ptr<QWidget> about;

    Shell()
    {
        // This callback is how the lifecycle learns of a running export. The export test adds a
        // job to app.exports() to make it answer true; the other tests add none.
        lifecycle.setExportRunning([this] { return app.exports().runningJob() != nullptr; });
        // This has to come before the first ask(Road::sigterm): without a handler, SIGTERM's
        // default action would kill the test process.
        lifecycle.installSignalHandlers();
        MenuCommands::install(*window.menuBar(), app, lifecycle,
            { [this] { ShellNav::openSettings(app); },
                [this] {
                    // The window is made at the first request and then reused, so `about` is null
                    // until the menu item has been triggered once.
                    if (!about)
                        about.reset(makeAboutWindow(QStringLiteral("1.0")));
                    showAboutWindow(*about, window);
                },
                {} });
        window.show();
    }

    void ask(Road road)
    {
        // A failed ASSERT_EQ returns from ask() only, not from the test that called it.
        if (road == Road::ctrlQ)
            ASSERT_EQ(xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+q") }), 0);
        else
            ::raise(SIGTERM);
    }
};

} // namespace

// With no project open and no export running, nothing may hold the quit. One Shell serves all 5
// windows x 2 roads x 2 rounds = 20 quits, so a quit must also leave the lifecycle ready to take
// the next one.
TEST(QuitRoadX11, CtrlQOrSigtermFromEveryKindOfWindowEndsTheLoop)
{
    Shell shell;
    ASSERT_TRUE(activate(shell.window));
    struct Case {
        const char *name;
        // Called anew before every quit, so a window that the last quit closed is opened again.
        std::function<QWidget *()> open; // the window then active
    };
    const Case cases[] = {
        { "main", [&] { return &shell.window; } },
        { "settings",
            [&] {
                ShellNav::openSettings(shell.app);
                return AuxiliaryWindows::window(QStringLiteral("settings"));
            } },
        { "presets",
            [&] {
                ShellNav::openPresets(shell.app);
                return AuxiliaryWindows::window(QStringLiteral("presets"));
            } },
        { "about",
            [&] {
                // An action without a submenu has a null menu(), and the empty list skips it.
                // Triggering the item runs the Shell's callback, which fills shell.about, so the
                // pointer is read only afterwards; if no item matched on the first pass it is null
                // and ASSERT_NE stops the test.
                for (QAction *menu : shell.window.menuBar()->actions())
                    for (QAction *item : menu->menu() ? menu->menu()->actions() : QList<QAction *>())
                        if (item->text() == QLatin1String("About Wendlow"))
                            item->trigger();
                return shell.about.get();
            } },
        { "sheet",
            [&] {
                shell.app.setShowShortcuts(true);
                return &shell.window;
            } },
    };
    // The lost quit came and went with timing: every window, twice, by both roads.
    for (int round = 0; round < 2; ++round) {
        for (const Case &c : cases) {
            for (Road road : { Road::ctrlQ, Road::sigterm }) {
                SCOPED_TRACE(std::string(c.name) + (road == Road::ctrlQ ? " ctrl+q" : " SIGTERM") + " round "
                    + std::to_string(round));
                QWidget *window = c.open();
                ASSERT_NE(window, nullptr);
                ASSERT_TRUE(activate(*window));
                // The quit is asked for before exec() starts, so 0 shows that the request still
                // reached the loop and -1 that the watchdog had to end it.
                shell.ask(road);
                EXPECT_EQ(runUntilQuit(), 0);
                // Done after every case, so that the sheet does not stay open into the next one.
                shell.app.setShowShortcuts(false);
            }
        }
    }
}

TEST(QuitRoadX11, DuringAnExportTheCardShowsOverTheExportSheetAndItsQuitEndsTheLoop)
{
    Shell shell;
    // Nothing here encodes: the job is only a record in the export list, and the test finishes it
    // through the cancel callback below.
    auto *job = new ExportJob(QStringLiteral("Tour"), QStringLiteral("/tmp/tour.mp4"), ExportSettings {});
    job->setDuration(30);
    shell.app.exports().appendJob(job);
    // Marking the job done stands for the cancelling, which lets the last line prove that the quit
    // button went through this callback.
    shell.lifecycle.setCancelExport([job] { job->markDone(); });
    shell.app.ui().setExportCardJob(job->id());
    shell.app.ui().setExportCardOpen(true);
    ASSERT_TRUE(activate(shell.window));
    QuitDuringExportCard *card = shell.window.mainView()->quitCard();

    for (Road road : { Road::ctrlQ, Road::sigterm }) {
        // The loop is not run by runUntilQuit here: the wait handles the events, and the quit must
        // end in the card instead.
        shell.ask(road);
        ASSERT_TRUE(test::waitUntil([&] { return card->isVisible(); }, 3000));
        // The card is what a click there meets, not the export sheet under it.
        const QPoint centre = card->mapToGlobal(card->cardRect().center());
        // widgetAt gives the topmost widget at the point, so a child of the card counts as the
        // card too.
        ASSERT_TRUE(test::waitUntil([&] {
            QWidget *hit = QApplication::widgetAt(centre);
            return hit && (hit == card || card->isAncestorOf(hit));
        }));
        EXPECT_TRUE(shell.window.isVisible());
        card->keepButton()->click();
        // Checked without a wait: the button hides the card within the click. The next pass needs
        // it hidden, or its wait would succeed on the old card.
        EXPECT_FALSE(card->isVisible());
    }

    // Closing the window is a quit too, held the same way.
    EXPECT_FALSE(shell.window.close());
    // close() has returned false because the close was refused, and the card is already up by
    // then, so no wait is needed.
    EXPECT_TRUE(card->isVisible());
    EXPECT_TRUE(shell.window.isVisible());
    card->keepButton()->click();

    shell.ask(Road::ctrlQ);
    ASSERT_TRUE(test::waitUntil([&] { return card->isVisible(); }, 3000));
    // The click is queued so that it happens inside exec(); an exit asked for before the loop runs
    // has no effect in Qt.
    QTimer::singleShot(0, card->quitButton(), [card] { card->quitButton()->click(); });
    EXPECT_EQ(runUntilQuit(), 0);
    EXPECT_EQ(job->state(), ExportJob::State::done);
}

TEST(QuitRoadX11, AFailedSaveHoldsTheQuitUntilQuitAnyway)
{
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("Held.corvelle"));
    test::MediaFixtureOptions options;
    options.seconds = 3;
    ASSERT_TRUE(test::writeMediaBundle(path, options));
    Shell shell;
    shell.app.open(ProjectBundle(path));
    ASSERT_NE(shell.app.document(), nullptr);
    // A folder where project.json belongs: no write can replace it.
    const QString file = QDir(path).filePath(QStringLiteral("project.json"));
    // The order matters: the project is opened while its file is still good, and the file must go
    // before a folder can take its name. The inner folder keeps that one from being empty, so a
    // plain remove cannot clear it either.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkpath(file + QStringLiteral("/held")));
    // The rename gives the document a change to save, and that save has to fail.
    shell.app.document()->renameProject(QStringLiteral("Edited on a broken disk"));
    ASSERT_TRUE(activate(shell.window));
    QuitDuringExportCard *card = shell.window.mainView()->quitCard();
    // The position is taken at the moment of the click, so the button must already be shown in its
    // place. Unlike click(), this goes through the X server and hits whatever lies on top.
    const auto clickOn = [](QWidget *button) {
        const QPoint at = button->mapToGlobal(button->rect().center());
        return xdotool({ QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
            QStringLiteral("click"), QStringLiteral("1") });
    };

    shell.ask(Road::ctrlQ);
    // The same card also serves the export case, so its unsaved part is checked as well.
    ASSERT_TRUE(test::waitUntil([&] { return card->isVisible() && card->unsavedCard()->isVisible(); }, 3000));
    EXPECT_EQ(card->unsavedCard()->message(), shell.app.document()->saveError());
    ASSERT_EQ(clickOn(card->keepEditingButton()), 0);
    // The click arrives as an event, hence the wait. It also makes sure that the next wait sees a
    // newly shown card.
    ASSERT_TRUE(test::waitUntil([&] { return !card->isVisible(); }, 3000));
    EXPECT_TRUE(shell.window.isVisible());

    shell.ask(Road::ctrlQ);
    ASSERT_TRUE(test::waitUntil([&] { return card->isVisible(); }, 3000));
    ASSERT_EQ(clickOn(card->quitAnywayButton()), 0);
    // The folder still blocks project.json, so this quit ends the loop although the change was
    // never saved.
    EXPECT_EQ(runUntilQuit(), 0);
}
