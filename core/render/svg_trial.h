#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace corvelle::SVGTrial {

// librsvg can abort the process (a Rust panic) or draw for ever on some well-formed files, so bytes
// from outside are drawn in the application only after a trial drawing of those very bytes succeeded
// in a child process (the helper program "corvelle-svg-trial") under a wall-clock limit and a memory
// limit. Verdicts are kept per content hash for the life of the process.
//
// A helper that is missing or cannot run is a fault of the installation, not a verdict on the file:
// such a trial ends `unavailable`, and unavailableReason() says why.

enum class Verdict { passed, failed, pending, unavailable };

// The helper's exit statuses. The dynamic loader ends a program whose libraries it cannot load with 127.
constexpr int exitDrawn = 0;
constexpr int exitNotDrawn = 1;
constexpr int exitUnreadableInput = 2;
constexpr int exitStartFailed = 3;
constexpr int exitLoaderFailed = 127;

// Side of the square the trial draws into (the picture keeps its aspect inside it).
constexpr int trialSide = 1024;
// The child is stopped once it has drawn for this long: its own processor time, so a machine busy with
// other work makes a trial slower, never a failure.
constexpr int cpuSeconds = 2;
// A child that has not finished after this long on the clock is killed all the same.
constexpr int wallMilliseconds = 30000;
// Address space the child may take above what it holds once loaded.
constexpr qint64 memoryHeadroom = 384LL * 1024 * 1024;

// The verdict on `data`. A first sight starts the trial on a thread of its own; the call then waits up
// to `waitMilliseconds` for it to be decided (-1: until it is, a little over wallMilliseconds at most;
// 0: answers pending at once). An `unavailable` verdict is tried again by a call that waits until
// decided, so a helper installed meanwhile is found. Thread-safe.
Verdict verdict(const QByteArray &data, int waitMilliseconds);

// Why the latest trial that could not run did not, as a clause: "the SVG checker corvelle-svg-trial is
// missing beside the program (install it with corvelle)". Empty while every trial could run.
QString unavailableReason();

// The helper: the one beside the running program, else, for a program inside this build tree (a test),
// the one the build made. A program copied or installed elsewhere has only the one beside it.
QString programPath();
// Tests run the trials with another program (an empty path: none at all); nothing restores the lookup.
void setProgramPath(const std::optional<QString> &path);

// The child processes started so far, and forgetting every verdict; for tests.
int trialsStarted();
void clear();

} // namespace corvelle::SVGTrial
