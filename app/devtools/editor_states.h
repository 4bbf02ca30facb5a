#pragma once

#include <QSet>
#include <QString>

namespace corvelle {

class AppState;

// The harness's editor states, applied once over the project opened at launch, 1.5 s after the editor
// poll finds it ready: an inspector tab ("produce", "tab-*"), a block added at the playhead with its
// edit card ("timeline-*-card"), callouts, the colour picker, the audio card, and a sample export job
// that is running, done or failed ("export-*").
namespace StateHarness {

const QSet<QString> &editorStateNames();

// The sample job's output folder: $XDG_CACHE_HOME/Wendlow/export-demo, made 0700 and refused unless it
// is a real folder the user owns. Empty when it cannot be had.
QString exportDemoFolder();
// Makes `path` a new file of `bytes` zero bytes: whatever is at the path (a planted link included) is
// removed first, and the new file is created without following links. False on any failure.
bool writeSparseFile(const QString &path, qint64 bytes);

bool startEditorState(const QString &name, AppState &app);
void registerEditorStates();

} // namespace StateHarness
} // namespace corvelle
