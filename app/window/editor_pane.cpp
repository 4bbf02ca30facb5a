#include "app/window/editor_pane.h"

#include "app/editor/editor_view.h"
#include "app/window/folded_sidebar.h"
#include "app/window/main_view.h"
#include "app/window/shell_nav.h"
#include "app/window/sidebar.h"

namespace corvelle {

void registerEditorViews()
{
    EditorView::registerChrome({
        [](AppState &app, QWidget *parent) -> QWidget * { return new Sidebar(app, parent); },
        [](AppState &app, QWidget *parent) -> QWidget * { return new FoldedSidebar(app, parent); },
        [](QWidget *widget, const QString &name) { ShellNav::setNoteTarget(widget, name); },
    });
    MainView::registerPane(MainPane::editor, [](AppState &app, QWidget *parent) -> QWidget * { return new EditorView(app, parent); });
}

} // namespace corvelle
