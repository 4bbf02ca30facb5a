#pragma once

#include <QSet>
#include <QString>

namespace corvelle {

class AppState;
class ProjectDocument;
struct Clip;

// The harness's timeline and recording-lane states, each over the project opened at launch and made of
// ordinary undo steps of its document once the editor poll finds it ready:
//   "tl-lanes"        two sample recordings (14 s, 9 s), the playhead at 12 s
//   "tl-picker"       the samples, a spare "Old take", a second library project, the add-recording picker
//   "tl-rename"       the samples, the second recording's chip asked to rename
//   "tl-zoom-card", "tl-layout-card", "tl-speed-card"  a new block at the playhead with its follow-up
//   "tl-keys"         the keyboard self-test, its report in keys.txt
//   "ln-overlay", "ln-rename"  samples and two overlay lanes, the first named "Demo"
//   "ln-picker", "ln-reorder", "ln-speed"
namespace StateHarness {

const QSet<QString> &timelineStateNames();
const QSet<QString> &laneStateNames();

// The second sample project "Invoice walkthrough" in the library folder, from a copy of `clip`
// (38 s, "Invoice PDF"), with the open project's screen, events and thumbnail files. Fails silently.
void makeInvoiceWalkthrough(const Clip &clip, ProjectDocument &document);

// "layout changes L0 -> L, selected=..." and "zooms Z0 -> Z" lines of the keyboard report.
QString layoutChangeReport(int before, const ProjectDocument &document);
QString zoomReport(int before, const ProjectDocument &document);

bool startTimelineState(const QString &name, AppState &app);
bool startLaneState(const QString &name, AppState &app);

// Puts both groups in the dispatcher's table. Called once at start-up.
void registerTimelineStates();

} // namespace StateHarness
} // namespace corvelle
