#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

namespace corvelle {

class AppState;
struct Callout;

// The harness's extra editor states, each over the project opened at launch once the editor poll finds
// it ready (a main recording is not required; without one the recording counts as 10 s long):
//   "x-svg-picker"  the Shape tool with its style picker
//   "x-svg-error"   the same with the picker's upload error
//   "x-svg-shape"   svg/sample.svg written into the bundle and a shape callout drawn from it at 40 %
//   "x-replace"     the preview's Replace popover open, nothing selected
//   "x-mov-export"  the Export tab with the MOV format
namespace StateHarness {

const QSet<QString> &extraEditorStateNames();

// The violet badge with a white check that "x-svg-shape" writes: four lines, no final line feed.
QByteArray sampleSVG();
// Its place in the bundle, and the form a callout names it by.
inline const QString sampleSVGPath = QStringLiteral("svg/sample.svg");

// The callout of "x-svg-shape" at source time `t` of a recording `duration` long.
Callout sampleSVGCallout(double t, double duration);

// For a name of the set: no permissions sheet, the steps started after the editor poll, true at once.
bool startExtraEditorState(const QString &name, AppState &app);

// Puts startExtraEditorState in the dispatcher's extra editor row. Called once at start-up.
void registerExtraEditorStates();

} // namespace StateHarness
} // namespace corvelle
