#pragma once

#include <QSet>
#include <QString>

namespace corvelle {

class AppState;

// The harness's inspector panel states, for a project the run opens itself ("-open", "-demo"): once
// the editor is ready (or the poll gives up) and 1.5 s later, the editor pane with the select tool,
// then the state's step: an inspector tab, its further action (keystrokes on, a cursor kind, the demo
// style editors, a colour editor opened on a solid background) and, 1 s later, a scroll request for a
// named section. The step runs again 6 s after the first pass. Without a document nothing changes.
namespace StateHarness {

const QSet<QString> &panelStateNames();

// For a name of the set: the steps started on the event loop, true at once. Any other name: false.
bool startPanelState(const QString &name, AppState &app);

// Puts startPanelState in the dispatcher's panel row. Called once at start-up.
void registerPanelStates();

} // namespace StateHarness
} // namespace corvelle
