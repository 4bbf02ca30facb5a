#pragma once

#include <functional>

class QMenuBar;
class QObject;

namespace corvelle {

class AppLifecycle;
class AppState;

// The application's menu bar: File, Edit, View, Playback and Help with the commands of the central
// state, the open document, the player, the editor UI state, the design notes and the updater.
// Command = Ctrl, Option = Alt; the shortcuts work application-wide. Ctrl+Z and Shift+Ctrl+Z always
// mean the project's undo and redo, also while a text field has focus.
namespace MenuCommands {

struct Actions {
    std::function<void()> openSettings;
    std::function<void()> openAbout;
    std::function<void()> checkForUpdates;
};

void install(QMenuBar &bar, AppState &app, AppLifecycle &lifecycle, const Actions &actions);

// New timeline zoom for a step of +-0.12, kept within 0...1.
double zoomStep(double zoom, double step);

} // namespace MenuCommands

} // namespace corvelle
