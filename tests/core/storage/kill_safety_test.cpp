// A writer killed with SIGKILL at any moment never leaves a project.json that fails to read. The child is
// this test program itself, re-run with a filter that selects the writer loop below.
#include "core/storage/atomic_file.h"
#include "core/storage/project_bundle.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <random>

using namespace corvelle;

namespace {

const char *const childVariable = "CORVELLE_KILL_TEST_BUNDLE";

Project bigProject(int round)
{
    Project project(QStringLiteral("Take %1").arg(round),
        Clip(10, Size { 1920, 1080 }, Rect {}, SourceKind::display, QStringLiteral("Display")));
    // Large enough that a kill often lands inside a write.
    project.speakerNotes = QString(400000, QLatin1Char('a' + round % 26));
    return project;
}

QStringList leftovers(const QString &bundle)
{
    QStringList names;
    for (const QString &name : QDir(bundle).entryList(QDir::Files | QDir::Hidden)) {
        if (AtomicFile::isTemporaryNameOf(name, BundleFile::project))
            names.append(name);
    }
    return names;
}

} // namespace

TEST(KillSafetyChild, RewriteLoop)
{
    const char *bundlePath = std::getenv(childVariable);
    if (!bundlePath)
        GTEST_SKIP() << "runs only as the child of KillSafety.SigkillDuringWritesNeverBreaksProjectJson";
    const ProjectBundle bundle(QString::fromLocal8Bit(bundlePath));
    for (int round = 0;; ++round) {
        bundle.writeProject(bigProject(round));
        if (round == 0) {
            std::fputs("ready\n", stdout);
            std::fflush(stdout);
        }
    }
}

TEST(KillSafety, SigkillDuringWritesNeverBreaksProjectJson)
{
    QTemporaryDir dir;
    const ProjectBundle bundle = ProjectBundle::create(dir.path(), QStringLiteral("Killed"));
    bundle.writeProject(bigProject(0));

    std::mt19937 random(20261221);
    std::uniform_int_distribution<int> delayUs(0, 40000);
    constexpr int kills = 60;
    for (int i = 0; i < kills; ++i) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(childVariable), bundle.url);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=KillSafetyChild.RewriteLoop") });
        ASSERT_TRUE(child.waitForStarted(10000));
        while (!child.canReadLine()) {
            ASSERT_TRUE(child.waitForReadyRead(20000)) << "child never wrote";
        }
        QThread::usleep(delayUs(random));
        child.kill(); // SIGKILL
        ASSERT_TRUE(child.waitForFinished(10000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);

        Project read;
        ASSERT_NO_THROW(read = bundle.readProject()) << "after kill " << i;
        EXPECT_TRUE(read.name.startsWith(QStringLiteral("Take ")));
        EXPECT_EQ(read.speakerNotes.size(), 400000);
    }

    // Temporary files a kill left behind are removed by the next successful write once they are stale.
    QThread::msleep(2100);
    bundle.writeProject(bigProject(1));
    EXPECT_TRUE(leftovers(bundle.url).isEmpty())
        << leftovers(bundle.url).join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(QDir(bundle.url).entryList(QDir::Files | QDir::Hidden), QStringList { BundleFile::project });
}
