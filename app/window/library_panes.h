#pragma once

namespace corvelle {

// Puts the projects and clips screens into the main window's panes (the projects screen also fills
// the editor pane without a document) and the clip chooser into its layer. Called once, before the
// first main window is made.
void registerLibraryViews();

} // namespace corvelle
