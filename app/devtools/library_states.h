#pragma once

#include <QSet>
#include <QString>

namespace corvelle {

class AppState;

// The harness's library and settings states: the projects, clips, settings, presets and shortcuts
// screens over the demo library, each with its menu, popup, rename field, confirmation, search, error
// card, window or sheet open. Applied at once, on the GUI thread.
namespace StateHarness {

const QSet<QString> &libraryStateNames();

// Applies a state of the group and returns true, or returns false having changed nothing.
bool applyLibraryState(const QString &name, AppState &app);

// Puts applyLibraryState in its row of the dispatcher. Called once at start-up.
void registerLibraryStates();

} // namespace StateHarness
} // namespace corvelle
