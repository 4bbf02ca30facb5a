#pragma once

namespace corvelle {

// Makes the editor workspace the editor pane's view and the project title the header's, and hands it the window's navigation views (the
// full sidebar, the folded rail) and the design-notes naming, which live on this floor. Called once at
// start-up, before the main window is built.
void registerEditorViews();

} // namespace corvelle
