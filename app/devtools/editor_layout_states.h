#pragma once

#include "core/model/callout.h"

#include <QSet>
#include <QString>

#include <utility>

namespace corvelle {

class AppState;

// The harness's editor layout states, each over the project opened at launch, made of ordinary undo
// steps of its document once the editor poll finds it ready:
//   "au-full"        sample take and callouts, then a zoom at 12 s
//   "au-text"        sample, the first text callout selected
//   "au-shape"       sample, the first shape callout selected
//   "au-audio"       the audio card with both of its sections forced on
//   "au-pick-text"   the Text tool and its style picker; "au-pick-shape" the same for shapes
//   "au-cut"         sample, the Cut tool, the playhead at 8 s
//   "au-w1000"       a 1000-pt editor with the sample; "au-w1000-tool" the same width with the Split tool
//   "au-w860"        an 860-pt editor; "au-w860-sheet" with its "Edit panel" sheet open
namespace StateHarness {

const QSet<QString> &editorLayoutStateNames();

// The two sample callouts at playhead time `t` of a project `duration` long: "Click Save" from t for up
// to 5 s, and a shape from t + 6 for up to 4 s, both kept inside the project and never ending before
// they start (the shape moves to at most 0.5 s before the end).
std::pair<Callout, Callout> sampleCallouts(double t, double duration);

// For a name of the set: no permissions sheet, the steps started after the editor poll, true at once.
bool startEditorLayoutState(const QString &name, AppState &app);

// Puts startEditorLayoutState in the dispatcher's editor layout row. Called once at start-up.
void registerEditorLayoutStates();

} // namespace StateHarness
} // namespace corvelle
