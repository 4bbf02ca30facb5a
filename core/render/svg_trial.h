#pragma once

#include <QByteArray>
#include <QString>

namespace corvelle::SVGTrial {

// librsvg can abort the process (a Rust panic) or draw for ever on some well-formed files, so bytes
// from outside are drawn in the application only after a trial drawing of those very bytes succeeded
// in a child process (the helper program "corvelle-svg-trial") under a wall-clock limit and a memory
// limit. Verdicts are kept per content hash for the life of the process.

enum class Verdict { passed, failed, pending };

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
// 0: answers pending at once). Thread-safe.
Verdict verdict(const QByteArray &data, int waitMilliseconds);

// The helper: the one beside the running program, else the one of this build tree.
QString programPath();

// The child processes started so far, and forgetting every verdict; for tests.
int trialsStarted();
void clear();

} // namespace corvelle::SVGTrial
