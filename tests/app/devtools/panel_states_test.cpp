// The inspector panel states on a central state made here with a playable project open: the tab, the
// further action and its undo steps over both passes, the scroll post, the colour-editor flag.
#include "app/devtools/panel_states.h"

#include "app/document/player_controller.h"
#include "app/document/project_document.h"
#include "app/state/app_state.h"
#include "app/state/demo_bus.h"
#include "app/ui/color_swatch_row.h"
#include "support/media_fixture.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

namespace corvelle {
namespace {

// Opens a bundle with real media for each test, since the panel states act on the open document.
class PanelStates : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppServices services;
        services.arguments = { QStringLiteral("corvelle") };
        services.trash = [](const QString &) {};
        app = std::make_unique<AppState>(services);
        const auto fixture = test::writeMediaBundle(m_dir.filePath(QStringLiteral("Take.corvelle")));
        // A fatal failure in SetUp keeps the test body from running, so the tests can use
        // app->document() without checking it.
        ASSERT_TRUE(fixture);
        app->open(ProjectBundle(fixture->folder));
        ASSERT_NE(app->document(), nullptr);
    }
    void TearDown() override
    {
        app.reset();
        // The flag is static and outlives app. The picker test leaves it set, so it is cleared
        // here before another test can see it.
        ColorSwatchRow::setOpenEditorOnNextAppear(false);
    }
    QTemporaryDir m_dir;
    std::unique_ptr<AppState> app;
};

TEST_F(PanelStates, OnlyTheirNamesAreTaken)
{
    // A state added to or taken out of the panel group has to change this count too.
    EXPECT_EQ(StateHarness::panelStateNames().size(), 14);
    EXPECT_FALSE(StateHarness::startPanelState(QStringLiteral("shell-produce"), *app));
}

TEST_F(PanelStates, KeysTurnKeystrokesOnInOneStepAndScrollToTheirSectionOnBothPasses)
{
    // The spy has to exist before the state starts, or the scroll post of the first pass could be
    // missed.
    QSignalSpy scrolls(&DemoBus::shared(), &DemoBus::demoScroll);
    app->setPane(MainPane::projects);
    // The pane, tab and tool start away from the values expected below, so each check proves that
    // the state changed them.
    app->setInspectorTab(InspectorTab::layout);
    app->setTimelineTool(TimelineTool::cut);
    const qsizetype before = app->document()->undoCount();
    app->setShowPermissions(true);
    ASSERT_TRUE(StateHarness::startPanelState(QStringLiteral("panel-overlays-keys"), *app));
    EXPECT_FALSE(app->showPermissions()) << "the first-start sheet would cover the capture";
    EXPECT_FALSE(app->document()->project().edits.keystrokes.enabled) << "applied before the entry returned";
    // The state works on after its entry has returned, so the test waits for the edit itself. The
    // 40 seconds are a limit, not a delay.
    ASSERT_TRUE(test::waitUntil([&] { return app->document()->project().edits.keystrokes.enabled; }, 40000));
    EXPECT_EQ(app->pane(), MainPane::editor);
    EXPECT_EQ(app->timelineTool(), TimelineTool::select);
    EXPECT_EQ(app->inspectorTab(), InspectorTab::overlays);
    EXPECT_EQ(app->document()->undoCount(), before + 1);
    // Each pass posts a scroll, so the second post shows that the second pass has come round. Only
    // then does an unchanged undo count prove that keystrokes were not switched on by another
    // step.
    ASSERT_TRUE(test::waitUntil([&] { return scrolls.size() >= 2; }, 12000));
    EXPECT_EQ(scrolls.at(0).at(0).toString(), QStringLiteral("Keystrokes"));
    EXPECT_EQ(app->document()->undoCount(), before + 1); // the second pass changed nothing
}

TEST_F(PanelStates, PickerAsksForAColourEditorAndASolidBackground)
{
    ASSERT_TRUE(StateHarness::startPanelState(QStringLiteral("panel-picker"), *app));
    // The background is changed after the entry has returned as well, so the tab and the flag are
    // looked at only once it is solid.
    ASSERT_TRUE(test::waitUntil(
        [&] { return app->document()->project().look.background.kind == BackgroundKind::solid; }, 40000));
    EXPECT_EQ(app->inspectorTab(), InspectorTab::layout);
    // No swatch row is on screen here to take it.
    EXPECT_TRUE(ColorSwatchRow::openEditorOnNextAppear());
}

} // namespace
} // namespace corvelle
