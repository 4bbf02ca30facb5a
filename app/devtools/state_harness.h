#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <optional>

class QWidget;

namespace corvelle {

class AppState;

// The state harness: "-state NAME" puts the running application into a named interface state 1.5 s
// after the central state is built; "-windowshot DIR [DELAY]" snapshots the user settings, makes sure a
// main window shows after 1 s, saves every visible top-level window as DIR/NN-ID.png after the delay
// (4 s by default), shuts down without the quit card and puts the settings back as the very last write;
// meanwhile it logs "[windowshot] editor shows “PATH” in window ID" once a main window shows the editor
// on a ready project, for drivers outside the process.
// Groups of states register in a fixed table; the dispatcher tries them in order and logs
// "[state] NAME → applied" or "[state] NAME → UNKNOWN STATE". GUI thread only.
namespace StateHarness {

// A group entry takes the name and answers whether it is the group's; a taken name has been applied,
// or its own steps have been started with timers.
using GroupEntry = std::function<bool(const QString &name, AppState &app)>;

// The eleven groups in the dispatcher's order of tries.
enum class Group {
    recording,
    editor,
    timeline,
    extraEditor,
    library,
    autoEdit,
    shell,
    lane,
    editorLayout,
    panel,
    release,
};

void registerGroup(Group group, GroupEntry entry);

// What the harness needs of the application without knowing its views: a new main window (the
// harness's own when none shows), and the orderly shutdown before the settings are put back.
struct Host {
    std::function<QWidget *(AppState &app)> makeMainWindow;
    std::function<void(AppState &app)> shutdown;
};
void setHost(Host host);

// Reads the launch arguments (program path first) and schedules the harness steps. Called once from
// the central state's initialiser.
void handleLaunchArguments(AppState &app, const QStringList &arguments);

// Tries the groups in order and writes the log line; returns the result word.
QString apply(const QString &name, AppState &app);

// The capture delay: the argument after the folder as a C-locale decimal number of seconds, 4 s when it
// is missing or not a finite decimal number (hexadecimal included) (so "inf" can never keep the run alive), 0 when negative.
double captureDelay(const QStringList &arguments, int folderIndex);

// Every key of the user settings and its value, and putting such a snapshot back exactly: keys added
// since are removed, so the launch settings return also when there were none.
using SettingsSnapshot = std::map<QString, QVariant>;
SettingsSnapshot snapshotSettings();
void restoreSettings(const SettingsSnapshot &snapshot);

// Saves each visible top-level window (objectName, else its title, "/" made "-", else "window") as
// "%02d-NAME.png" in `folder`, logging the window list first and printing "windowshot PATH WxH" per
// file. Returns the number of windows drawn, or -1 after printing "[windowshot] Couldn't save “PATH”:
// REASON" to stderr when a picture could not be written (the folder not creatable, a file in its place).
int captureWindows(const QString &folder);

// The editor poll shared by the asynchronous groups: calls `done` as soon as `ready()` holds, checking
// at once and then every 0.25 s, and after the 80th failed check regardless.
void pollEditor(const std::function<bool()> &ready, std::function<void()> done);
// What the editor states wait for: an open document with a main recording and a ready player.
bool editorReady(AppState *app);
// Callouts a state adds at the playhead start fading in there, transparent in the picture: this moves
// the playhead on to where they show fully.
void seekPastFadeIn(AppState &app);
// The start the editor groups share: on the next turn, the editor poll with `editorReady`, then `run`
// with the application unless it has gone meanwhile.
void afterEditor(AppState &app, std::function<void(AppState &)> run);

} // namespace StateHarness

} // namespace corvelle
