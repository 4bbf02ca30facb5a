/*
 * Fills a QMenuBar through MenuCommands::install, looks actions up by their visible title,
 * triggers them and reads the effect back from AppState. The clamping of the zoom step is checked
 * apart, without a menu. The long test uses one state from top to bottom, so each trigger acts on
 * what the earlier ones left, and a new check has to fit that order.
 */
#include "app/window/menu_commands.h"

#include "app/state/app_state.h"
#include "app/state/design_notes_store.h"
#include "app/window/app_lifecycle.h"
#include "quiet_services.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QMenuBar>

namespace corvelle {
namespace {

// Looks one level deep: it compares the entries directly inside each top-level menu, not the menu
// titles themselves nor entries of nested submenus. The text must match exactly, the first match
// wins, and an unknown title gives nullptr.
QAction *find(QMenuBar &bar, const QString &title)
{
    for (QAction *menu : bar.actions()) {
        if (!menu->menu())
            continue;
        for (QAction *action : menu->menu()->actions()) {
            if (action->text() == title)
                return action;
        }
    }
    return nullptr;
}

TEST(MenuCommands, ZoomStepsStayWithinTheRange)
{
    // The sum is clamped to 0..1: 0.95 + 0.12 = 1.07 becomes 1.0, 0.05 - 0.12 = -0.07 becomes 0.0,
    // and 0.62 passes unchanged.
    EXPECT_DOUBLE_EQ(MenuCommands::zoomStep(0.95, 0.12), 1.0);
    EXPECT_DOUBLE_EQ(MenuCommands::zoomStep(0.05, -0.12), 0.0);
    EXPECT_DOUBLE_EQ(MenuCommands::zoomStep(0.5, 0.12), 0.62);
}

TEST(MenuCommands, ItemsShortcutsAndEnabling)
{
    const AppServices services = test::quietServices();
    AppState state(services);
    AppLifecycle lifecycle(state);
    QMenuBar bar;
    bool settingsOpened = false;
    MenuCommands::install(bar, state, lifecycle, {[&] { settingsOpened = true; }, {}, {}});

    struct Shortcut {
        const char *title;
        QKeySequence key;
    };
    const Shortcut shortcuts[] = {
        {"New Recording", QKeySequence(Qt::CTRL | Qt::Key_N)},
        {"All Projects", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"Edit in Produce", QKeySequence(Qt::CTRL | Qt::Key_E)},
        {"Export…", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)},
        {"Settings…", QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {"Keyboard Shortcuts", QKeySequence(Qt::CTRL | Qt::Key_Slash)},
        {"Undo", QKeySequence(Qt::CTRL | Qt::Key_Z)},
        {"Redo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
        {"Design Notes", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D)},
        {"Zoom Out Timeline", QKeySequence(Qt::CTRL | Qt::Key_Minus)},
    };
    for (const Shortcut &s : shortcuts) {
        SCOPED_TRACE(s.title);
        QAction *action = find(bar, QString::fromUtf8(s.title));
        // Stops the test on a missing title, because the next line dereferences the action.
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->shortcut(), s.key);
    }
    QAction *zoomIn = find(bar, QStringLiteral("Zoom In Timeline"));
    ASSERT_NE(zoomIn, nullptr);
    // This item has more than one key, and shortcut() would return just the primary one, so the
    // whole list is searched.
    EXPECT_TRUE(zoomIn->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Plus)));
    EXPECT_TRUE(zoomIn->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Equal)));
    for (const char *tool : {"Select Tool", "Split Tool", "Cut Tool", "Text Tool", "Shape Tool"})
        EXPECT_NE(find(bar, QString::fromUtf8(tool)), nullptr) << tool;

    // Without a project undo and redo are off and the playhead items change nothing.
    EXPECT_FALSE(find(bar, QStringLiteral("Undo"))->isEnabled());
    EXPECT_FALSE(find(bar, QStringLiteral("Redo"))->isEnabled());
    find(bar, QStringLiteral("Add Zoom at Playhead"))->trigger();
    EXPECT_EQ(state.document(), nullptr);

    find(bar, QStringLiteral("Design Notes"))->trigger();
    EXPECT_TRUE(state.designNotes().active());
    // The title is looked up afresh because triggering the item changes what the menu offers.
    EXPECT_NE(find(bar, QStringLiteral("Hide Design Notes")), nullptr);
    find(bar, QStringLiteral("Keyboard Shortcuts"))->trigger();
    EXPECT_TRUE(state.showShortcuts());
    find(bar, QStringLiteral("Settings…"))->trigger();
    EXPECT_TRUE(settingsOpened);
    find(bar, QStringLiteral("Text Tool"))->trigger();
    EXPECT_EQ(state.timelineTool(), TimelineTool::text);
    EXPECT_EQ(state.ui().stylePicker(), CalloutTool::text);
    // Ten steps overshoot on purpose. With a step of 0.12 from 0, the ninth would reach 1.08, so
    // the exact 1.0 shows that the menu path clamps too.
    for (int i = 0; i < 10; ++i)
        find(bar, QStringLiteral("Zoom In Timeline"))->trigger();
    EXPECT_DOUBLE_EQ(state.ui().timelineZoom(), 1.0);
    find(bar, QStringLiteral("Fit Timeline"))->trigger();
    EXPECT_DOUBLE_EQ(state.ui().timelineZoom(), 0.0);
}

} // namespace
} // namespace corvelle
