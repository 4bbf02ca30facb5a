#pragma once

#include <QSet>
#include <QString>

namespace corvelle {

class AppState;

// The harness's release states: the screens a new user of a released build meets around updates,
// privacy and crash reports, shown over the demo library with the crash-report settings pointed at an
// empty settings file of their own ("Wendlow.release-dev" beside the user settings), so the user's
// own settings and reports play no part.
//   "rel-settings"  the settings window at its Updates section, the application up to date
//   "rel-privacy"   the same with the privacy note over it
//   "rel-crash"     the crash-report card offering one fake report
namespace StateHarness {

const QSet<QString> &releaseStateNames();

// The release-development settings file, beside the user settings' file.
QString releaseDefaultsPath();
// The per-user folder of the fake report: $XDG_CACHE_HOME/Wendlow/rel-crash-dev.
QString fakeReportFolder();
inline const QString fakeReportName = QStringLiteral("Wendlow-2026-12-12-100000.ips");

// Applies a release state at once and returns true, or returns false having changed nothing when the
// name is not one of them.
bool applyReleaseState(const QString &name, AppState &app);

// Puts applyReleaseState in the dispatcher's last row. Called once at start-up.
void registerReleaseStates();

} // namespace StateHarness
} // namespace corvelle
