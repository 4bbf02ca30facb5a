#include "core/storage/atomic_file.h"
#include "core/storage/project_bundle.h"
#include "core/storage/storage_error.h"

#include "support/storage_fixtures.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace corvelle;
using corvelle::test::FileSizeLimit;

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(AtomicFile, ReplacesWholeAndRemovesOldLeftovers)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("project.json"));
    AtomicFile::write(target, "first");
    EXPECT_EQ(contents(target), "first");

    // Leftovers of a killed write: old ones go, a fresh one (maybe another writer's) and look-alikes stay.
    const QString stale = dir.filePath(QStringLiteral("project.json.AbQdEk"));
    const QString fresh = dir.filePath(QStringLiteral("project.json.ZzKyYm"));
    const QString other = dir.filePath(QStringLiteral("project.json.backup"));
    for (const QString &path : { stale, fresh, other }) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("partial");
    }
    for (const QString &path : { stale, other }) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(
            QDateTime::currentDateTimeUtc().addSecs(-60), QFileDevice::FileModificationTime));
    }
    AtomicFile::write(target, "second");
    EXPECT_EQ(contents(target), "second");
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(QFile::exists(fresh));
    EXPECT_TRUE(QFile::exists(other));
}

TEST(AtomicFile, FailureKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("project.json"));
    AtomicFile::write(target, "old");
    {
        // A file-size limit makes the write fail part-way, also for root.
        const FileSizeLimit limit(8);
        try {
            AtomicFile::write(target, QByteArray(4096, 'x'));
            ADD_FAILURE() << "written";
        } catch (const FileSystemError &error) {
            // The cut-off write names its cause, not "Unknown error".
            EXPECT_TRUE(error.message().endsWith(QStringLiteral("File too large"))) << error.what();
        }
    }
    EXPECT_EQ(contents(target), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    EXPECT_THROW(
        AtomicFile::write(dir.filePath(QStringLiteral("no/such/folder/x.json")), "x"), FileSystemError);
}

TEST(AtomicFile, TemporaryNames)
{
    // QSaveFile names its temporaries with six random letters; a user's own lower-case suffix such as
    // ".backup" is never taken for one, so the stale-file clean-up cannot delete it.
    const struct {
        const char *name;
        bool temporary;
    } cases[] = {
        { "events.json.aQbRcS", true },
        { "events.json.HyXGkW", true },
        { "events.json.backup", false },
        { "events.json.a1B2c3", false },
        { "events.json.aQbRc", false },
        { "events.json-aQbRcS", false },
        { "events.json.aQbRc!", false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(AtomicFile::isTemporaryNameOf(QString::fromLatin1(c.name), QStringLiteral("events.json")),
            c.temporary)
            << c.name;
}

// A size limit refuses a larger file by its size, before any byte is read; one at the limit is read.
TEST(AtomicFile, ReadWholeRefusesAFileOverItsLimit)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("project.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("12345");
    file.close();
    EXPECT_EQ(AtomicFile::readWhole(path, nullptr, 5), QByteArray("12345"));
    QString reason;
    EXPECT_FALSE(AtomicFile::readWhole(path, &reason, 4));
    EXPECT_EQ(reason, AtomicFile::tooLargeReason);
    // A sparse file of 4 GiB costs nothing to refuse.
    ASSERT_TRUE(file.resize(qint64(4) << 30));
    EXPECT_FALSE(AtomicFile::readWhole(path, &reason, maxProjectFileBytes));
    EXPECT_EQ(reason, AtomicFile::tooLargeReason);
}

// A FIFO or a device in a file's place is neither replaced by a regular file nor read (which would block).
TEST(AtomicFile, RefusesWhatIsNotARegularFile)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("events.json"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString device = dir.filePath(QStringLiteral("null"));
    const bool haveDevice = ::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;

    QString reason;
    EXPECT_FALSE(AtomicFile::readWhole(fifo, &reason));
    EXPECT_EQ(reason, QStringLiteral("It isn't a regular file."));
    EXPECT_FALSE(AtomicFile::readWhole(dir.path()));
    EXPECT_FALSE(AtomicFile::readWhole(dir.filePath(QStringLiteral("missing")), &reason));
    EXPECT_EQ(reason, QStringLiteral("No such file or directory."));

    // A symlink is followed by the rename: one to a FIFO or device is refused like the FIFO or device.
    const QString fifoLink = dir.filePath(QStringLiteral("fifo-link.json"));
    ASSERT_TRUE(QFile::link(fifo, fifoLink));
    const QString deviceLink = dir.filePath(QStringLiteral("frame-000.50.png"));
    ASSERT_TRUE(QFile::link(haveDevice ? device : fifo, deviceLink));
    EXPECT_EQ(AtomicFile::irreplaceableReason(deviceLink), QStringLiteral("It isn't a regular file."));

    for (const QString &path : { fifo, haveDevice ? device : fifo, fifoLink, deviceLink }) {
        try {
            AtomicFile::write(path, "x");
            FAIL() << qPrintable(path);
        } catch (const FileSystemError &error) {
            EXPECT_EQ(error.message(),
                QStringLiteral("Couldn't write %1. It isn't a regular file.").arg(QFileInfo(path).fileName()));
        }
        struct stat info { };
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        EXPECT_FALSE(S_ISREG(info.st_mode)) << qPrintable(path);
    }

    // A symlink to a regular file is still written through.
    const QString real = dir.filePath(QStringLiteral("real.json"));
    AtomicFile::write(real, "old");
    const QString link = dir.filePath(QStringLiteral("link.json"));
    ASSERT_TRUE(QFile::link(real, link));
    AtomicFile::write(link, "new");
    EXPECT_EQ(contents(real), "new");
    // A dangling symlink counts as nothing.
    const QString dangling = dir.filePath(QStringLiteral("dangling.json"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone")), dangling));
    EXPECT_FALSE(AtomicFile::irreplaceableReason(dangling));
}

// A file that is replaced keeps its permissions.
TEST(AtomicFile, ReplacingKeepsTheMode)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("private.json"));
    AtomicFile::write(path, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    AtomicFile::write(path, "new");
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(contents(path), "new");
}
