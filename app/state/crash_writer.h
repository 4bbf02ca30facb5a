#pragma once

#include <QString>

namespace corvelle {

// Writes a text report ("Wendlow-yyyy-MM-dd-HHmmss.ips", mode 0600, never over an existing file) into
// the diagnostic-reports folder when the process dies of SIGSEGV, SIGBUS, SIGILL, SIGFPE or SIGABRT,
// then lets the signal take its normal course. Everything the handler needs (the folder's descriptor,
// the version text, the alternate stack, the unwinder) is prepared at install, so the handler itself
// only makes async-signal-safe calls. The report holds the signal, the faulting address, the versions
// and the backtrace; never the environment.
namespace CrashWriter {

// The folder the reports go to: $XDG_STATE_HOME/Wendlow/DiagnosticReports.
QString reportsFolder();

// Installs the handlers once per process; later calls do nothing. False when the folder cannot be
// made or opened (the process then runs without crash reports).
bool install(const QString &folder, const QString &appVersion);

} // namespace CrashWriter

} // namespace corvelle
