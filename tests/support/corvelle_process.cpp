/*
 * Starts a child process, waits for it within a time limit and hands back its exit code with both
 * output streams decoded as UTF-8.
 */
#include "corvelle_process.h"

#include <QProcess>

namespace corvelle::test {

CorvelleRun runCorvelle(const QStringList &args, int timeoutMs, const QString &program)
{
    QProcess process;
    process.start(program.isEmpty() ? QStringLiteral(CORVELLE_BINARY_DIR "/bin/corvelle") : program, args);
    CorvelleRun run;
    if (!process.waitForFinished(timeoutMs)) {
        // The second wait reaps the killed child; the run returned keeps status -1 and empty
        // texts.
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace corvelle::test
