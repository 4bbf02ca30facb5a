// The shell states on a central state made here, over the demo library in the test's private cache.
#include "app/devtools/shell_states.h"

#include "app/devtools/state_harness.h"
#include "app/document/player_controller.h"
#include "app/document/project_document.h"
#include "app/state/app_state.h"
#include "app/window/main_view.h"
#include "core/storage/project_library.h"
#include "support/media_fixture.h"
#include "support/widget_probe.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

namespace corvelle {
namespace {

// A fresh AppState for each test keeps a pane, document or dialog flag set by one test away from
// the next. What the states set outside it, such as the static demoFoldedSidebar(), isn't reset
// here.
class ShellStates : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppServices services;
        services.arguments = { QStringLiteral("corvelle") };
        // The trash callback does nothing, so a state that hands it a path can't move real files.
        services.trash = [](const QString &) {};
        app = std::make_unique<AppState>(services);
    }
    void TearDown() override
    {
        // The state goes first, so nothing it does while being destroyed falls back to the default
        // library folder. The overrides are static and would otherwise outlive this test.
        app.reset();
        ProjectLibrary::setDirectoryOverride(std::nullopt);
        ProjectLibrary::setListingOverride(std::nullopt);
    }

    // Starts a state the way the dispatcher does and waits for its steps.
    template <typename Applied> void start(const QString &name, Applied applied)
    {
        // Raised first so that the check after the start proves the entry itself takes the
        // permissions screen down.
        app->setShowPermissions(true);
        // A failed ASSERT leaves only this helper, and the calling test still runs its own checks.
        ASSERT_TRUE(StateHarness::startShellState(name, *app));
        EXPECT_FALSE(app->showPermissions());
        // The steps have to run later, from the event loop. A caller must therefore pass a
        // condition that is still false before the start, which is why the tests move the pane
        // away first.
        EXPECT_FALSE(applied()) << "applied before the entry returned";
        ASSERT_TRUE(test::waitUntil(applied, 30000));
        EXPECT_EQ(app->library().size(), 8); // the demo library
    }

    // A playable project outside the library, open in the editor.
    void openPlayableProject()
    {
        const auto fixture = test::writeMediaBundle(m_dir.filePath(QStringLiteral("Take.corvelle")));
        ASSERT_TRUE(fixture);
        app->open(ProjectBundle(fixture->folder));
        // Without an open document, the later checks that a state closes it would pass for
        // nothing.
        ASSERT_NE(app->document(), nullptr);
    }

    // Declared before app, so an opened bundle keeps its folder for as long as the state can use
    // it.
    QTemporaryDir m_dir;
    std::unique_ptr<AppState> app;
};

TEST_F(ShellStates, OtherNamesChangeNothing)
{
    // An unknown name with the right prefix, a known name in the wrong case and an empty name are
    // all refused.
    for (const QString &name : { QStringLiteral("shell-other"), QStringLiteral("Shell-record"), QString() })
        EXPECT_FALSE(StateHarness::startShellState(name, *app));
    // Unlike a name the group owns, a refused one must leave the permissions screen up.
    app->setShowPermissions(true);
    EXPECT_FALSE(StateHarness::startShellState(QStringLiteral("rel-crash"), *app));
    EXPECT_TRUE(app->showPermissions());

    // The dispatcher finds the group in its row and logs it as applied before it has run.
    StateHarness::registerShellStates();
    EXPECT_EQ(StateHarness::apply(QStringLiteral("shell-quit"), *app), QStringLiteral("applied"));
    EXPECT_FALSE(app->libraryUI().confirmQuit());
    EXPECT_TRUE(test::waitUntil([&] { return app->libraryUI().confirmQuit(); }));
}

TEST_F(ShellStates, RecordClosesTheProjectAndShowsTheRecordScreen)
{
    openPlayableProject();
    app->setPane(MainPane::projects);
    start(QStringLiteral("shell-record"), [&] { return app->pane() == MainPane::record; });
    EXPECT_EQ(app->document(), nullptr);
    EXPECT_EQ(app->step(), WorkflowStep::record);
}

TEST_F(ShellStates, NarrowAndQuitShowTheProjectsPane)
{
    openPlayableProject();
    start(QStringLiteral("shell-narrow"), [] { return MainView::demoFoldedSidebar(); });
    EXPECT_EQ(app->pane(), MainPane::projects);
    EXPECT_EQ(app->document(), nullptr);

    // Away from projects again, so the check below shows that shell-quit switches the pane by
    // itself.
    app->setPane(MainPane::record);
    start(QStringLiteral("shell-quit"), [&] { return app->libraryUI().confirmQuit(); });
    EXPECT_EQ(app->pane(), MainPane::projects);
    EXPECT_TRUE(MainView::demoFoldedSidebar()); // never cleared
}

TEST_F(ShellStates, TipPinsTheRecordTipOverTheMainWindowOnly)
{
    // No window wide enough: no tip, the flag stays down.
    QWidget narrow;
    // This window stays open for the whole test, so in the second half the tip has to pick the
    // wide window out of two.
    narrow.resize(800, 600);
    narrow.show();
    start(QStringLiteral("shell-tip"), [&] { return app->pane() == MainPane::projects; });
    EXPECT_EQ(boardTipPanel(), nullptr);
    EXPECT_FALSE(boardTipPinned);

    QWidget main;
    main.setGeometry(40, 40, 1680, 1020);
    main.show();
    app->setPane(MainPane::record);
    start(QStringLiteral("shell-tip"), [&] { return boardTipPanel() != nullptr; });
    EXPECT_TRUE(boardTipPinned);
    EXPECT_EQ(app->pane(), MainPane::projects);
    const auto *card = boardTipPanel()->findChild<BoardTipCard *>();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->content().title, QStringLiteral("Record"));
    EXPECT_EQ(card->content().keys,
        QStringList({ QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("Super"), QStringLiteral("R") }));
    EXPECT_EQ(card->content().hint, QStringLiteral("Start a new recording"));
    // The anchor's right edge is the middle of the window and its top lies 44 below the window's
    // top: x = 40 + 840 - 70 = 810, y = 84, size 70 by 30.
    EXPECT_EQ(StateHarness::shellTipAnchor(main.geometry()), QRect(40 + 840 - 70, 40 + 44, 70, 30));

    // Pinned: the pointer leaving its anchor does not take it away.
    hideBoardTip();
    EXPECT_NE(boardTipPanel(), nullptr);
}

TEST_F(ShellStates, ProduceWaitsForThePlayerThenRenamesUndoably)
{
    const auto fixture = test::writeMediaBundle(m_dir.filePath(QStringLiteral("Take.corvelle")));
    ASSERT_TRUE(fixture);
    const QString before = fixture->project.name;
    // Started together with the project opening, as with "-open" at launch.
    ASSERT_TRUE(StateHarness::startShellState(QStringLiteral("shell-produce"), *app));
    app->open(ProjectBundle(fixture->folder));
    ASSERT_NE(app->document(), nullptr);
    // Leaves the editor after opening, so the editor pane checked below can only come from the
    // state.
    app->setPane(MainPane::projects);
    ASSERT_TRUE(test::waitUntil(
        [&] { return app->document()->project().name == QLatin1String("Onboarding demo"); }, 30000));
    EXPECT_TRUE(app->player().ready());
    EXPECT_EQ(app->pane(), MainPane::editor);
    EXPECT_EQ(app->library().size(), 8);
    // A single undo brings back the old name, so the rename must be one step on the document's
    // undo stack.
    app->document()->undo();
    EXPECT_EQ(app->document()->project().name, before);
}

} // namespace
} // namespace corvelle
