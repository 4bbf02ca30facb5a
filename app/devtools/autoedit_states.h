#pragma once

#include "core/model/transcript.h"

#include <QSet>
#include <QString>

namespace corvelle {

class AppState;

// The harness's Auto-Edit states, over the project opened at launch once the editor poll finds it:
// a microphone file name (not for "autoedit-nospeech"), an in-memory sample transcript where words are
// needed, a speech state and the filler or caption settings; "overlays-keystrokes" turns keystrokes on
// and shows the Overlays tab.
namespace StateHarness {

const QSet<QString> &autoEditStateNames();
// "So um this is uh the settings page and like you know it is so simple", word i at i × 0.5 s, 0.3 s long.
Transcript sampleTranscript();

bool startAutoEditState(const QString &name, AppState &app);
void registerAutoEditStates();

} // namespace StateHarness
} // namespace corvelle
