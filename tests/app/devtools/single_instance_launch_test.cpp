// Two launches of the program leave one process: the second hands its -open to the first and exits 0.
#include "app/state/single_instance.h"
#include "core/storage/project_bundle.h"
#include "support/corvelle_process.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace corvelle;

TEST(SingleInstanceLaunch, ASecondLaunchOpensItsProjectInTheFirstAndExits)
{
    QTemporaryDir dir;
    const ProjectBundle bundle(dir.filePath(QStringLiteral("Handed.corvelle")));
    QDir().mkpath(bundle.url);
    Project project(QStringLiteral("Handed"), Clip(5, Size{1920, 1080}, Rect{}, SourceKind::display, QStringLiteral("Display 1")));
    // Opening turns a take that was still recording into a recovered one, which the first saves on quit:
    // the file shows that the first opened it.
    project.status = ProjectStatus::recording;
    bundle.writeProject(project);

    QProcess first;
    first.start(QStringLiteral(CORVELLE_BINARY_DIR "/bin/corvelle"), {});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(test::waitUntil([] { return QFile::exists(SingleInstance::socketPath()); }, 30000));

    const test::CorvelleRun second = test::runCorvelle({QStringLiteral("-open"), bundle.url}, 30000);
    EXPECT_EQ(second.status, 0) << second.err.toStdString();
    QByteArray log;
    EXPECT_TRUE(test::waitUntil([&] {
        log += first.readAllStandardError();
        return log.contains(QStringLiteral("[instance] Another launch opens “%1”.").arg(bundle.url).toUtf8());
    }, 20000)) << log.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    if (!first.waitForFinished(20000)) {
        first.kill();
        first.waitForFinished();
    }
    EXPECT_EQ(bundle.readProject().status, ProjectStatus::recovered);
    EXPECT_FALSE(QFile::exists(SingleInstance::socketPath()));
}
