#pragma once

#include "app/ui/board_tip.h"

#include <QRect>
#include <QSet>
#include <QString>

namespace corvelle {

class AppState;

// The harness's shell states, each over the demo library:
//   "shell-produce"  the editor pane, once the project opening at launch plays, renamed "Onboarding demo"
//   "shell-record"   the record screen, any open project closed
//   "shell-narrow"   the projects pane with the folded sidebar whatever the window's width
//   "shell-quit"     the quit confirmation over the projects pane
//   "shell-tip"      the top bar's Record tip, pinned, over the projects pane
namespace StateHarness {

const QSet<QString> &shellStateNames();

// For a name of the set: no permissions sheet, the state's steps started on the event loop, true at
// once (before anything is applied). Any other name: false, nothing changed.
bool startShellState(const QString &name, AppState &app);

// The steps themselves; "shell-produce" first waits for the editor poll.
void runShellState(const QString &name, AppState &app);

// The Record segment's tip that "shell-tip" pins.
BoardTipContent shellTip();
// Its anchor for a main window whose content area is `content` (global, y-down): 70 × 30, from 70
// left of the middle, 44 below the top.
QRect shellTipAnchor(const QRect &content);

// Puts startShellState in the dispatcher's shell row. Called once at start-up.
void registerShellStates();

} // namespace StateHarness
} // namespace corvelle
