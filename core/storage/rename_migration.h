#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QSettings;

namespace corvelle {

// Moves the folders of earlier versions ("Corvelle") to the current name ("Wendlow") once, when only the old
// one exists, and points the custom library setting at the new place. Running it again changes nothing.
namespace RenameMigration {

inline const QString oldName = QStringLiteral("Corvelle");
inline const QString newName = QStringLiteral("Wendlow");

// Renames a folder; returns false when it failed. Injected so tests can make a move fail.
using MoveFolder = std::function<bool(const QString &from, const QString &to)>;
bool defaultMoveFolder(const QString &from, const QString &to);

// Returns the new locations of the folders that were moved, in the order movies, appSupport. Never fails.
QStringList run(const QString &movies, const QString &appSupport, QSettings &defaults,
    const MoveFolder &move = defaultMoveFolder);

// Runs with the user's Videos folder, the generic data folder and the application's settings.
void runForCurrentUser();

} // namespace RenameMigration

} // namespace corvelle
