#include "core/storage/atomic_file.h"
#include "core/storage/storage_error.h"

#include "support/storage_fixtures.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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
        EXPECT_THROW(AtomicFile::write(target, QByteArray(4096, 'x')), FileSystemError);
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
