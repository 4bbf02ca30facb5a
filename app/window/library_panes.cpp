/*
 * Registers factories with MainView for the projects and clips panes and for the clip chooser
 * layer, so the main view can create them without knowing their types.
 */
#include "app/window/library_panes.h"

#include "app/library/choose_clip_sheet.h"
#include "app/library/clips_view.h"
#include "app/library/library_view.h"
#include "app/window/main_view.h"
#include "app/window/shell_nav.h"

namespace corvelle {

void registerLibraryViews()
{
    MainView::registerPane(MainPane::projects, [](AppState &app, QWidget *parent) -> QWidget * {
        auto *view = new LibraryView(app, parent);
        ShellNav::setNoteTarget(view, QStringLiteral("projects"));
        return view;
    });
    MainView::registerPane(MainPane::clips, [](AppState &app, QWidget *parent) -> QWidget * {
        auto *view = new ClipsView(app, parent);
        ShellNav::setNoteTarget(view, QStringLiteral("clips"));
        return view;
    });
    // MainView's constructor goes through the registered layers once, so a chooser registered
    // later would not reach a view that already exists.
    MainView::registerLayer(MainView::Layer::chooser,
        [](AppState &app, QWidget *parent) -> QWidget * { return new ChooseClipOverlay(app, parent); });
}

} // namespace corvelle
