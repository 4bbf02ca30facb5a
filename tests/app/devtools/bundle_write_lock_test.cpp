// The commands that write a bundle (-labedit, -relink) honour the window's lock: while a live process
// holds window.lock they write nothing and fail; a dead holder's lock is taken over; a lock that is not
// a regular file is refused untouched. The commands are the built program; the live holder is this test
// program, which QLockFile takes for a live process as it would a window.
#include "core/storage/project_bundle.h"
#include "support/corvelle_process.h"
#include "support/storage_fixtures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include <sys/stat.h>

using namespace corvelle;

namespace {

// Writes project.json straight after creating the bundle, so the commands have a project to read
// and the test has bytes to compare afterwards.
ProjectBundle makeBundle(const QString &folder)
{
    const ProjectBundle bundle = ProjectBundle::create(folder, QStringLiteral("Lab"));
    Clip clip(10, Size{160, 90}, Rect{}, SourceKind::display, QStringLiteral("Display"));
    bundle.writeProject(Project(QStringLiteral("Lab"), clip));
    return bundle;
}

// Returns the id of a process that has already ended. The id is read between start and finish
// because QProcess reports 0 once the process is no longer running, and waiting for the end makes
// sure no live process holds that id when the lock is written.
qint64 goneProcess()
{
    QProcess gone;
    gone.start(QStringLiteral("true"), {});
    gone.waitForStarted();
    const qint64 pid = gone.processId();
    gone.waitForFinished();
    return pid;
}

} // namespace

TEST(BundleWriteLock, CommandsHonourTheWindowLock)
{
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("video.mov"));
    ASSERT_TRUE(test::makeTestVideo(video));
    const QString outside = dir.filePath(QStringLiteral("outside.txt"));
    test::writeFile(outside, "not a lock");
    // Shared by the FIFO, folder and symlink cases. The text says "edit" for both commands; just
    // the verb put in front of it differs.
    const QString notRegular = QStringLiteral("Couldn't edit “Lab.corvelle”: its window.lock isn't a regular file.");

    // One kind of lock: how to make it, what the command must answer, and what must be true of the
    // lock afterwards.
    struct Case {
        const char *name;
        // Makes the lock; what it returns lives until the case ends.
        std::function<std::shared_ptr<void>(const QString &lock)> make;
        QString refusal; // empty: the command works
        std::function<bool(const QString &lock)> untouched;
    };
    const Case cases[] = {
        {"held by a live process",
            [](const QString &lock) -> std::shared_ptr<void> {
                // The file vanishes when the QLockFile is destroyed, so it is handed back to the
                // loop. A shared_ptr<void> made from a typed one still runs the right destructor.
                auto held = std::make_shared<QLockFile>(lock);
                EXPECT_TRUE(held->tryLock(0));
                return held;
            },
            QStringLiteral("“Lab.corvelle” is open in a Wendlow window; close it first."),
            [](const QString &lock) {
                // QLockFile writes the process id on the first line. The newline is part of the
                // comparison so that 123 doesn't match a file starting with 1234.
                return test::readAll(lock).startsWith(QByteArray::number(QCoreApplication::applicationPid()) + '\n');
            }},
        {"left by a dead one",
            [](const QString &lock) -> std::shared_ptr<void> {
                // Follows QLockFile's layout: process id, program name, host name, one per line.
                // The host must be this machine's, since QLockFile looks up the process id just
                // for locks made on its own host.
                test::writeFile(lock, QByteArray::number(goneProcess()) + "\ncorvelle\n" + QSysInfo::machineHostName().toUtf8() + "\n");
                return nullptr;
            },
            QString(), [](const QString &lock) { return !QFileInfo(lock).exists() && !QFileInfo(lock).isSymLink(); }},
        {"a FIFO",
            [](const QString &lock) -> std::shared_ptr<void> {
                // Opening a FIFO for reading blocks while it has no writer, so a command must look
                // at the file type before it opens the lock.
                EXPECT_EQ(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
                return nullptr;
            },
            notRegular, [](const QString &lock) { return QFileInfo(lock).exists() && !QFileInfo(lock).isFile() && !QFileInfo(lock).isDir(); }},
        {"a folder",
            [](const QString &lock) -> std::shared_ptr<void> {
                EXPECT_TRUE(QDir().mkpath(lock));
                return nullptr;
            },
            notRegular, [](const QString &lock) { return QFileInfo(lock).isDir() && QDir(lock).isEmpty(); }},
        {"a symlink to a file",
            [&](const QString &lock) -> std::shared_ptr<void> {
                // The link points out of the bundle, so a command that wrote through it would
                // change outside.txt; the check reads that file as well as the link.
                EXPECT_TRUE(QFile::link(outside, lock));
                return nullptr;
            },
            notRegular, [&](const QString &lock) { return QFileInfo(lock).isSymLink() && test::readAll(outside) == "not a lock"; }},
    };
    for (const Case &c : cases) {
        // Each pair of lock and command gets a fresh bundle, ten runs in all, so an edit from one
        // run can't affect the next.
        for (const bool relink : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (relink ? ", -relink" : ", -labedit"));
            QTemporaryDir bundleDir;
            const ProjectBundle bundle = makeBundle(bundleDir.path());
            const QString json = bundle.url + QStringLiteral("/project.json");
            const QString screen = bundle.url + QStringLiteral("/screen.mov");
            test::writeFile(screen, "the old recording");
            const QString lock = bundle.url + QStringLiteral("/window.lock");
            // Stays in scope until the checks below are done; released earlier, the live lock
            // would be gone before the command ran.
            const std::shared_ptr<void> holder = c.make(lock);
            const QByteArray jsonBefore = test::readAll(json);
            const QString verb = relink ? QStringLiteral("relink") : QStringLiteral("labedit");

            const test::CorvelleRun run = relink
                ? test::runCorvelle({QStringLiteral("-relink"), bundle.url, video}, 60000)
                : test::runCorvelle({QStringLiteral("-labedit"), bundle.url, QStringLiteral("cut:1:2")}, 60000);
            if (c.refusal.isEmpty()) {
                EXPECT_EQ(run.status, 0) << run.out.toStdString();
                // For -labedit both sides are empty and the line checks nothing. For -relink the
                // recording must be a byte copy of the video.
                EXPECT_EQ(relink ? test::readAll(screen) : QByteArray(), relink ? test::readAll(video) : QByteArray());
                EXPECT_EQ(bundle.readProject().edits.cuts.size(), relink ? 0 : 1);
            } else {
                EXPECT_EQ(run.status, 1);
                EXPECT_EQ(run.out, verb + QStringLiteral(" failed: ") + c.refusal + QLatin1Char('\n'));
                EXPECT_EQ(test::readAll(json), jsonBefore);
                EXPECT_EQ(test::readAll(screen), "the old recording");
            }
            // For the dead holder's lock this means the reverse: the file must be gone after the
            // command took it over. exists() follows links, so isSymLink() is needed to rule out a
            // dangling one.
            EXPECT_TRUE(c.untouched(lock));
            EXPECT_FALSE(QFileInfo::exists(bundle.url + QStringLiteral("/project.json.lock")));
        }
    }
}
