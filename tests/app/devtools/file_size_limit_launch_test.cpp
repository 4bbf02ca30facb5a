// Under a file size limit (ulimit -f) the application keeps running when a write goes past it: the write
// fails as any failed write does instead of SIGXFSZ ending the program.
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QProcess>

TEST(FileSizeLimitLaunch, AWritePastTheLimitDoesNotEndTheApplication)
{
    QProcess app;
    // With a limit of 0 the first write into a file is the single-instance lock's; the application
    // says so and starts without the check.
    app.start(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("ulimit -f 0 && exec \"$0\""),
                                       QStringLiteral(CORVELLE_BINARY_DIR "/bin/corvelle")});
    ASSERT_TRUE(app.waitForStarted());
    QByteArray log;
    EXPECT_TRUE(corvelle::test::waitUntil([&] {
        log += app.readAllStandardError();
        return log.contains("starting without the single-instance check") || app.state() == QProcess::NotRunning;
    }, 30000)) << log.toStdString();
    EXPECT_FALSE(app.waitForFinished(2000)) << "ended: " << log.toStdString();
    EXPECT_EQ(app.state(), QProcess::Running);

    app.terminate();
    if (!app.waitForFinished(20000)) {
        app.kill();
        app.waitForFinished();
    }
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << "ended by a signal";
}
