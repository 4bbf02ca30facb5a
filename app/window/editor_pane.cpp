/*
 * Fills the registries of EditorView, TopBar and MainView with factory lambdas, so those classes
 * can create widgets from other parts of the program without naming their types.
 */
#include "app/window/editor_pane.h"

#include "app/editor/editor_view.h"
#include "app/editor/project_title.h"
#include "app/window/folded_sidebar.h"
#include "app/window/main_view.h"
#include "app/window/shell_nav.h"
#include "app/window/sidebar.h"
#include "app/window/top_bar.h"

namespace corvelle {

void registerEditorViews()
{
    EditorView::registerChrome({
        [](AppState &app, QWidget *parent) -> QWidget * { return new Sidebar(app, parent); },
        [](AppState &app, QWidget *parent) -> QWidget * { return new FoldedSidebar(app, parent); },
        [](QWidget *widget, const QString &name) { ShellNav::setNoteTarget(widget, name); },
    });
    // The header's name field and saved tag; the field's message badge hangs below the bar, on the main view.
    TopBar::registerProjectTitle([](AppState &app, QWidget *parent) -> QWidget * {
        auto *title = new ProjectTitle(app, parent);
        // The search starts at the parent itself and stops at the nearest MainView, which becomes
        // the badge host so that the message is not clipped to the bar. With no MainView above,
        // setBadgeHost() is not called.
        for (QWidget *ancestor = parent; ancestor; ancestor = ancestor->parentWidget()) {
            if (qobject_cast<MainView *>(ancestor)) {
                title->setBadgeHost(ancestor);
                break;
            }
        }
        return title;
    });
    MainView::registerPane(MainPane::editor, [](AppState &app, QWidget *parent) -> QWidget * { return new EditorView(app, parent); });
}

} // namespace corvelle
