#pragma once

#include <QSet>
#include <QString>

namespace corvelle {

class AppState;

// The harness's library states, each over the demo library (empty for "projects-empty" and
// "clips-empty"), any open project closed, on the projects or the clips pane:
//   "projects", "projects-menu" (the menu of "Invoice walkthrough" and the rename of "Settings tour"),
//   "projects-rename", "projects-list" (the list with a menu open), "projects-delete" (the Trash
//   confirmation of "Settings tour"), "projects-empty", "projects-noresults" ("roadmap"),
//   "projects-error", "clips", "clips-add", "clips-replace", "clips-popups", "clips-unused",
//   "clips-list", "clips-choose" (the chooser for "Login screen"), "clips-empty".
namespace StateHarness {

const QSet<QString> &libraryStateNames();

// For a name of the set: applies it at once and answers true; any other name: false, nothing changed.
bool applyLibraryState(const QString &name, AppState &app);

// Puts applyLibraryState in the dispatcher's library row. Called once at start-up.
void registerLibraryStates();

} // namespace StateHarness
} // namespace corvelle
