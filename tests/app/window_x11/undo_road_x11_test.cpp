// Undo and redo as a user meets them in the main window under a real window manager: "L" adds a layout
// change, Ctrl+Z takes it away and Ctrl+Shift+Z brings it back, by keys from xdotool; the Edit menu's
// items and the timeline's buttons are enabled exactly when there is something to undo or redo, and
// each road reaches project.json.
#include "app/document/project_document.h"
#include "app/editor/editor_view.h"
#include "app/state/app_state.h"
#include "app/timeline/timeline_panel.h"
#include "app/ui/styled_button.h"
#include "app/window/app_lifecycle.h"
#include "app/window/editor_pane.h"
#include "app/window/main_view.h"
#include "app/window/main_window.h"
#include "app/window/menu_commands.h"
#include "core/storage/project_bundle.h"
#include "tests/support/media_fixture.h"
#include "tests/support/wait_until.h"
#include "tests/support/x11_driving.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTemporaryDir>
#include <QWindow>

using namespace corvelle;
using corvelle::test::xdotool;

namespace {

// Looks one level deep, through the items of each top-level menu, and returns the first whose text
// matches exactly. A renamed item gives null, which the caller asserts against.
QAction *menuItem(QMenuBar &bar, const QString &title)
{
    for (QAction *menu : bar.actions()) {
        for (QAction *action : menu->menu() ? menu->menu()->actions() : QList<QAction *>()) {
            if (action->text() == title)
                return action;
        }
    }
    return nullptr;
}

} // namespace

TEST(UndoRoadX11, LayoutKeyThenUndoAndRedoByKeysMenuAndButtons)
{
    // Registered before the window and the project are opened, so that the editor has a timeline
    // to build and the wait below can find it.
    registerEditorViews();
    EditorView::registerSlot(EditorSlot::timeline, [](EditorView &editor, QWidget *parent) -> QWidget * {
        return new TimelinePanel(editor.app(), editor.timelineAssets(), parent);
    });
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("Undo.corvelle"));
    test::MediaFixtureOptions options;
    options.seconds = 4;
    ASSERT_TRUE(test::writeMediaBundle(path, options));
    // Kept apart from the document so that onDisk can read the stored project independently of
    // what is in memory.
    const ProjectBundle bundle(path);

    AppState app(AppServices {});
    AppLifecycle lifecycle(app);
    MainWindow window(app, &lifecycle);
    MenuCommands::install(*window.menuBar(), app, lifecycle, {});
    window.show();
    app.open(bundle);
    ASSERT_TRUE(app.document());
    ProjectDocument &doc = *app.document();
    TimelinePanel *panel = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        auto *editor = qobject_cast<EditorView *>(window.mainView()->paneView(MainPane::editor));
        panel = editor ? editor->findChild<TimelinePanel *>() : nullptr;
        // The window must be exposed before xdotool can activate it.
        return panel && panel->isVisible() && window.windowHandle()->isExposed();
    }, 20000));
    ASSERT_EQ(xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window.winId()) }), 0);
    // Keys from xdotool go to the window with the focus, so Qt must see this one as active before
    // the first key.
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == &window; }, 5000));
    QAction *undo = menuItem(*window.menuBar(), QStringLiteral("Undo"));
    QAction *redo = menuItem(*window.menuBar(), QStringLiteral("Redo"));
    ASSERT_TRUE(undo && redo);

    // Counts are compared with this starting value, so the test does not depend on how many
    // layouts the fixture has.
    const qsizetype layouts = doc.project().edits.layouts.size();
    // Reads the project again at each call, so a wait on it sees a save as soon as it lands.
    const auto onDisk = [&] { return bundle.readProject().edits.layouts.size(); };
    // The order is undo item, undo button, redo item, redo button. Each pair must agree: after an
    // edit the list is true, true, false, false, and after an undo the reverse.
    const auto states = [&] {
        return QList<bool> { undo->isEnabled(), panel->undoButton()->isEnabled(), redo->isEnabled(),
            panel->redoButton()->isEnabled() };
    };
    const QList<bool> undoOnly { true, true, false, false };
    const QList<bool> redoOnly { false, false, true, true };
    // Opening a project must not itself leave a step to undo.
    EXPECT_EQ(states(), (QList<bool> { false, false, false, false }));

    // The first edit of an opened project, by its key.
    ASSERT_EQ(xdotool({ QStringLiteral("key"), QStringLiteral("l") }), 0);
    ASSERT_TRUE(test::waitUntil([&] { return doc.project().edits.layouts.size() == layouts + 1; }, 5000));
    // Checked without a further wait, so the items and buttons must be up to date as soon as the
    // layout count is seen to change.
    EXPECT_EQ(states(), undoOnly);

    ASSERT_EQ(xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+z") }), 0);
    ASSERT_TRUE(test::waitUntil([&] { return doc.project().edits.layouts.size() == layouts; }, 5000));
    // With one edit in the history, a single undo empties the undo side and fills the redo side.
    EXPECT_EQ(states(), redoOnly);
    // Saving follows the change in memory, so the file is waited for. Doing so before the next key
    // makes sure this state was really written, not skipped over by the redo.
    EXPECT_TRUE(test::waitUntil([&] { return onDisk() == layouts; }, 5000));

    ASSERT_EQ(xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+shift+z") }), 0);
    ASSERT_TRUE(test::waitUntil([&] { return doc.project().edits.layouts.size() == layouts + 1; }, 5000));
    EXPECT_EQ(states(), undoOnly);
    EXPECT_TRUE(test::waitUntil([&] { return onDisk() == layouts + 1; }, 5000));

    // The same steps through the Edit menu and the timeline's buttons.
    undo->trigger();
    // trigger() and click() act within the call, so the counts are read at once instead of waited
    // for.
    EXPECT_EQ(doc.project().edits.layouts.size(), layouts);
    EXPECT_EQ(states(), redoOnly);
    // Menu and buttons alternate: undo by the menu is redone by the button, then undo by the
    // button is redone by the menu. Each control is used once, and each pair shows that both share
    // one history.
    panel->redoButton()->click();
    EXPECT_EQ(doc.project().edits.layouts.size(), layouts + 1);
    EXPECT_EQ(states(), undoOnly);
    panel->undoButton()->click();
    EXPECT_EQ(doc.project().edits.layouts.size(), layouts);
    redo->trigger();
    EXPECT_EQ(doc.project().edits.layouts.size(), layouts + 1);
    // The four steps cancel out, so the file must end with the one added layout.
    EXPECT_TRUE(test::waitUntil([&] { return onDisk() == layouts + 1; }, 5000));
}
