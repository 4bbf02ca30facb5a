/*
 * Checks moving items to the desktop trash, where the item goes below files and a .trashinfo
 * record with its old path and deletion time goes below info. FreshAccount points the environment
 * at temporary folders, so the tests of the home trash never touch the user's own. The tests then
 * look at the returned path, the record and what else changed on disk. Since HOME, XDG_DATA_HOME
 * and the working folder belong to the whole process, FreshAccount must exist before the first
 * call of moveToTrash.
 */
#include "core/storage/trash.h"

#include "core/storage/storage_error.h"
#include "support/storage_fixtures.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace corvelle;
using corvelle::test::readAll;
using corvelle::test::writeFile;

namespace {

// A new account: a HOME without ~/.local/share, no XDG_DATA_HOME, the program started in another folder.
// Everything is put back afterwards.
struct FreshAccount {
    QTemporaryDir home;
    QTemporaryDir working;
    // The old values are taken by the member initialisers, which run before the constructor body
    // changes anything.
    QByteArray savedHome = qgetenv("HOME");
    // The optional keeps a variable that wasn't set apart from one that was set to an empty value.
    std::optional<QByteArray> savedData
        = qEnvironmentVariableIsSet("XDG_DATA_HOME") ? std::optional(qgetenv("XDG_DATA_HOME")) : std::nullopt;
    QString savedWorking = QDir::currentPath();

    FreshAccount()
    {
        qputenv("HOME", QFile::encodeName(home.path()));
        qunsetenv("XDG_DATA_HOME");
        QDir::setCurrent(working.path());
    }
    ~FreshAccount()
    {
        // The destructor body runs before the members are destroyed, so the process has left the
        // working folder by the time it is deleted.
        QDir::setCurrent(savedWorking);
        qputenv("HOME", savedHome);
        if (savedData)
            qputenv("XDG_DATA_HOME", *savedData);
    }
    // Where the home trash lies while XDG_DATA_HOME is unset, as FreshAccount leaves it.
    QString trash() const { return home.filePath(QStringLiteral(".local/share/Trash")); }
};

// Hidden and System are included so that dot names and broken links count as well. A folder that
// doesn't exist gives an empty list.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The suffix is added to the full name, so Tour.corvelle has the record Tour.corvelle.trashinfo.
QString infoOf(const QString &trash, const QString &name)
{
    return QString::fromUtf8(readAll(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo")));
}

} // namespace

TEST(Trash, AFreshAccountGetsItsHomeTrashAndNothingElseChanges)
{
    FreshAccount account;
    const QString library = account.home.filePath(QStringLiteral("Videos/Wendlow"));
    const QString bundle = library + QStringLiteral("/Tour.corvelle");
    writeFile(bundle + QStringLiteral("/project.json"), "{}");
    // Taken after the bundle is written, so Videos is already in the list and .local is the only
    // name the move may add.
    const QStringList homeBefore = entries(account.home.path());

    // The record holds whole seconds. An item deleted at 12:00:05.7 is recorded as 12:00:05, which
    // would come before a start time of 12:00:05.6 without the second taken off here.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const QString trashed = Trash::moveToTrash(bundle);

    EXPECT_EQ(trashed, account.trash() + QStringLiteral("/files/Tour.corvelle"));
    EXPECT_EQ(readAll(trashed + QStringLiteral("/project.json")), "{}");
    EXPECT_FALSE(QFileInfo::exists(bundle));
    const QString info = infoOf(account.trash(), QStringLiteral("Tour.corvelle"));
    // The pattern covers the whole text, and a dot doesn't match a line break, so the record must
    // have exactly these three lines.
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("^\\[Trash Info\\]\nPath=(.*)\nDeletionDate=(.*)\n$")).match(info);
    ASSERT_TRUE(match.hasMatch()) << info.toStdString();
    // Percent encoding works on the bytes of the file name, and the slashes between folders stay
    // as they are.
    EXPECT_EQ(match.captured(1), QString::fromLatin1(QFile::encodeName(bundle).toPercentEncoding("/")));
    const QDateTime deleted = QDateTime::fromString(match.captured(2), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    EXPECT_TRUE(deleted >= before && deleted <= QDateTime::currentDateTime()) << info.toStdString();
    // The folders it made are the user's alone; nothing lands in the working folder or beside the home's own.
    struct stat made {};
    ASSERT_EQ(::stat(QFile::encodeName(account.trash()).constData(), &made), 0);
    // The mask drops the bits for the file type and leaves the permissions.
    EXPECT_EQ(made.st_mode & 0777, 0700u);
    EXPECT_TRUE(entries(account.working.path()).isEmpty()) << entries(account.working.path()).join(u' ').toStdString();
    QStringList homeAfter = entries(account.home.path());
    // .local is taken out for the comparison; the checks after it follow that folder down and
    // allow one entry at each level.
    homeAfter.removeOne(QStringLiteral(".local"));
    EXPECT_EQ(homeAfter, homeBefore);
    EXPECT_EQ(entries(account.home.filePath(QStringLiteral(".local"))), QStringList { QStringLiteral("share") });
    EXPECT_EQ(entries(account.home.filePath(QStringLiteral(".local/share"))), QStringList { QStringLiteral("Trash") });
}

TEST(Trash, EveryItemGetsANameOfItsOwnAndItsPathEncoded)
{
    FreshAccount account;
    const QString files = account.trash() + QStringLiteral("/files/");
    // A leftover without its record holds a name too; it is left alone.
    writeFile(files + QStringLiteral("Tour 2.corvelle/leftover"), "old");
    struct Case {
        QString folder;
        QString name;
        QString trashedAs;
    };
    // The cases share one trash, so their order matters. The second Tour.corvelle finds its own
    // name taken and Tour 2 held by the leftover, so it becomes Tour 3. The number goes before the
    // extension, but a name without one, or with only a leading dot, gets it at the end.
    const Case cases[] = {
        { QStringLiteral("a"), QStringLiteral("Tour.corvelle"), QStringLiteral("Tour.corvelle") },
        { QStringLiteral("b"), QStringLiteral("Tour.corvelle"), QStringLiteral("Tour 3.corvelle") },
        { QStringLiteral("a"), QStringLiteral("6F1C0E52"), QStringLiteral("6F1C0E52") },
        { QStringLiteral("b"), QStringLiteral("6F1C0E52"), QStringLiteral("6F1C0E52 2") },
        { QStringLiteral("a"), QStringLiteral(".hidden"), QStringLiteral(".hidden") },
        { QStringLiteral("b"), QStringLiteral(".hidden"), QStringLiteral(".hidden 2") },
        { QStringLiteral("a"), QStringLiteral("Café 100%#?.corvelle"), QStringLiteral("Café 100%#?.corvelle") },
    };
    for (const Case &c : cases) {
        const QString path = account.home.filePath(c.folder + QLatin1Char('/') + c.name);
        // The item's content is the name of its folder, a or b, so the check below can tell which
        // of two items with the same name arrived.
        writeFile(path, c.folder.toUtf8());
        EXPECT_EQ(Trash::moveToTrash(path), files + c.trashedAs) << c.name.toStdString();
        EXPECT_EQ(readAll(files + c.trashedAs), c.folder.toUtf8()) << c.name.toStdString();
        // The line breaks on both sides make this match the whole Path line and not just part of a
        // longer one.
        EXPECT_TRUE(infoOf(account.trash(), c.trashedAs).contains(QStringLiteral("\nPath=")
            + QString::fromLatin1(QFile::encodeName(path).toPercentEncoding("/")) + QLatin1Char('\n')))
            << c.name.toStdString();
    }
    // The expected bytes are spelled out here, because the check in the loop builds its value with
    // the same Qt call for every name.
    EXPECT_TRUE(infoOf(account.trash(), QStringLiteral("Café 100%#?.corvelle")).contains(QStringLiteral("/a/Caf%C3%A9%20100%25%23%3F.corvelle\n")));
    EXPECT_EQ(readAll(files + QStringLiteral("Tour 2.corvelle/leftover")), "old");
    // The leftover isn't given a record either.
    EXPECT_FALSE(QFileInfo::exists(account.trash() + QStringLiteral("/info/Tour 2.corvelle.trashinfo")));
}

TEST(Trash, AnItemThatCannotGoStaysWhereItWas)
{
    FreshAccount account;
    const QString item = account.home.filePath(QStringLiteral("Tour.corvelle"));
    writeFile(item + QStringLiteral("/project.json"), "{}");

    // The data folder lies below a file, so no trash can be made there.
    writeFile(account.home.filePath(QStringLiteral("blocked")), "a file");
    // Creating a folder below a plain file fails with ENOTDIR, whose system text must end the
    // message.
    qputenv("XDG_DATA_HOME", QFile::encodeName(account.home.filePath(QStringLiteral("blocked/share"))));
    try {
        Trash::moveToTrash(item);
        // Reached only if no exception was thrown.
        ADD_FAILURE() << "no error";
    } catch (const FileSystemError &error) {
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("The trash folder "))) << error.message().toStdString();
        EXPECT_TRUE(error.message().endsWith(QString::fromLocal8Bit(std::strerror(ENOTDIR)) + QLatin1Char('.')))
            << error.message().toStdString();
    }
    EXPECT_EQ(readAll(item + QStringLiteral("/project.json")), "{}");
    // A trash that can't be made in its proper place must not turn up in the working folder
    // instead.
    EXPECT_TRUE(entries(account.working.path()).isEmpty());

    // Nothing there.
    qunsetenv("XDG_DATA_HOME");
    try {
        // With XDG_DATA_HOME removed the home trash can be used again, so the missing item is the
        // only reason to fail.
        Trash::moveToTrash(account.home.filePath(QStringLiteral("Gone.corvelle")));
        ADD_FAILURE() << "no error";
    } catch (const FileSystemError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("It doesn't exist."));
    }
    // A failed move may not leave a record that points to nothing.
    EXPECT_TRUE(entries(account.trash() + QStringLiteral("/info")).isEmpty());
}

TEST(Trash, AnItemOnAnotherDriveGoesToThatDrivesTrash)
{
    // /dev/shm is a file system of its own on most machines: the device's top folder is /dev/shm.
    FreshAccount account;
    struct stat shm {}, home {};
    // Different device numbers show that the two folders lie on different file systems. Without
    // that, or without write access, the case can't be set up and is skipped.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(account.home.path()).constData(), &home) != 0
        || shm.st_dev == home.st_dev || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable file system at /dev/shm";
    const QString trash = QStringLiteral("/dev/shm/.Trash-") + QString::number(::getuid());
    // This is the user's real trash on that drive, so the test has to know whether it was there
    // before it cleans up.
    const bool trashExisted = QFileInfo::exists(trash);
    QTemporaryDir folder(QStringLiteral("/dev/shm/corvelle-trash-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    const QString item = folder.filePath(QStringLiteral("Tour.corvelle"));
    writeFile(item, "take");

    const QString trashed = Trash::moveToTrash(item);
    // Only the start of the name is compared, since a Tour.corvelle may already lie in this trash
    // and the item would then get a number.
    EXPECT_TRUE(trashed.startsWith(trash + QStringLiteral("/files/Tour"))) << trashed.toStdString();
    EXPECT_EQ(readAll(trashed), "take");
    EXPECT_FALSE(QFileInfo::exists(item));
    // Built from the name the item really got, for the same reason.
    const QString info = trash + QStringLiteral("/info/") + QFileInfo(trashed).fileName() + QStringLiteral(".trashinfo");
    // Nothing in this path needs percent encoding, so it can be compared as it stands.
    EXPECT_TRUE(QString::fromUtf8(readAll(info)).contains(QStringLiteral("\nPath=") + item + QLatin1Char('\n')));
    // The home trash must not even be created for an item that stays on its own drive.
    EXPECT_FALSE(QFileInfo::exists(account.trash()));

    QFile::remove(trashed);
    QFile::remove(info);
    if (!trashExisted) {
        // rmdir removes only empty folders, so the inner two go first, and anything another
        // program has put there meanwhile is kept.
        QDir().rmdir(trash + QStringLiteral("/files"));
        QDir().rmdir(trash + QStringLiteral("/info"));
        QDir().rmdir(trash);
    }
}
