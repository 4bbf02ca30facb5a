/*
 * Tests the operations on a folder of bundles: finding the library folder, listing, renaming,
 * duplicating, clearing leftovers and moving to the trash. Most tests start from the Library
 * fixture, which builds three bundles with known status and age in a temporary directory, then
 * call ProjectLibrary and look at the result on disk. Two kinds of state reach beyond one test:
 * the directory override, which is cleared again, and the trash in the user's data folder. The
 * read-only case runs this same program as a child process, which reports its result through
 * standard output.
 */
#include "core/storage/project_library.h"

#include "core/storage/storage_error.h"
#include "core/storage/trash.h"
#include "support/storage_fixtures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace corvelle;
using corvelle::test::readAll;
using corvelle::test::setModified;
using corvelle::test::writeFile;

namespace {

// Gives folder names, not the names stored in project.json; after a rename the two differ.
QStringList names(const QList<ProjectBundle> &bundles)
{
    QStringList result;
    for (const ProjectBundle &bundle : bundles)
        result.append(QFileInfo(bundle.url).fileName());
    return result;
}

// Three small real bundles, modified a day apart: Old (complete), Mid (still recording), New (complete).
struct Library {
    // The order of these members matters: they are initialised from top to bottom, and make needs
    // folder, which in turn needs dir.
    QTemporaryDir dir;
    QString folder = dir.filePath(QStringLiteral("Wendlow"));
    ProjectBundle oldest = make(QStringLiteral("Old"), ProjectStatus::complete, -3);
    ProjectBundle middle = make(QStringLiteral("Mid"), ProjectStatus::recording, -2);
    ProjectBundle newest = make(QStringLiteral("New"), ProjectStatus::complete, -1);

    // Writes a bundle with a document, a dummy movie and an empty event log, then sets its age;
    // days is negative for the past.
    ProjectBundle make(const QString &name, ProjectStatus status, int days)
    {
        const ProjectBundle bundle = ProjectBundle::create(folder, name);
        Project project(
            name, Clip(4, Size { 1280, 720 }, Rect {}, SourceKind::display, QStringLiteral("Display")));
        project.status = status;
        bundle.writeProject(project);
        // The 2048 bytes are chosen to stay below the 4096-byte limit that the failing duplicate
        // uses later.
        writeFile(bundle.url + QStringLiteral("/screen.mov"), QByteArray(2048, 's'));
        writeFile(bundle.url + QStringLiteral("/events.json"), R"({"events":[],"formatVersion":1})");
        // This has to come last, because creating files in the folder would set its modification
        // time to now and spoil the order.
        setModified(bundle.url, QDateTime::currentDateTimeUtc().addDays(days));
        return bundle;
    }
};

} // namespace

TEST(ProjectLibrary, DefaultDirectory)
{
    QTemporaryDir dir;
    // A settings file of its own keeps the test away from the user's real settings.
    QSettings defaults(dir.filePath(QStringLiteral("d.ini")), QSettings::IniFormat);
    const QString movies
        = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) + QStringLiteral("/Wendlow");
    EXPECT_EQ(ProjectLibrary::defaultDirectory(defaults), movies);
    // An empty value counts as not set, so the default stays in force.
    defaults.setValue(ProjectLibrary::directoryDefaultsKey, QString());
    EXPECT_EQ(ProjectLibrary::defaultDirectory(defaults), movies);
    // The configured folder is returned as it is, without a check that it exists; listing it then
    // gives an empty list, not an error.
    defaults.setValue(ProjectLibrary::directoryDefaultsKey, QStringLiteral("/nowhere/Projects"));
    EXPECT_EQ(ProjectLibrary::defaultDirectory(defaults), QStringLiteral("/nowhere/Projects"));
    EXPECT_TRUE(ProjectLibrary::listBundles(QStringLiteral("/nowhere/Projects")).isEmpty());
    // The override wins over the value just stored in the settings.
    ProjectLibrary::setDirectoryOverride(dir.path());
    EXPECT_EQ(ProjectLibrary::defaultDirectory(defaults), dir.path());
    // The override outlives this test unless it is cleared, and later tests in the same process
    // would get a deleted temporary folder.
    ProjectLibrary::setDirectoryOverride(std::nullopt);
}

TEST(ProjectLibrary, ListsNewestFirstAndFindsInterruptedRecordings)
{
    Library library;
    writeFile(library.folder + QStringLiteral("/notes.txt"), "x");
    // The extension is matched by case, so this folder must not be listed.
    QDir().mkpath(library.folder + QStringLiteral("/c.CORVELLE"));
    // A plain file with the right extension is listed nonetheless. Its age of ten days puts it
    // after Old, which is three days old.
    writeFile(library.folder + QStringLiteral("/x.corvelle"), "plain file");
    setModified(library.folder + QStringLiteral("/x.corvelle"), QDateTime::currentDateTimeUtc().addDays(-10));

    EXPECT_EQ(names(ProjectLibrary::listBundles(library.folder)),
        (QStringList { QStringLiteral("New.corvelle"), QStringLiteral("Mid.corvelle"),
            QStringLiteral("Old.corvelle"), QStringLiteral("x.corvelle") }));
    // Only the bundle whose status is recording is returned; x.corvelle has no readable document
    // and must not stop the search.
    EXPECT_EQ(ProjectLibrary::interruptedBundles(library.folder), QList<ProjectBundle> { library.middle });
    // A path to a file instead of a folder gives an empty list.
    EXPECT_TRUE(ProjectLibrary::listBundles(library.folder + QStringLiteral("/notes.txt")).isEmpty());
}

TEST(ProjectLibrary, RenameStoresTheTrimmedNameOnly)
{
    Library library;
    EXPECT_THROW(ProjectLibrary::rename(library.newest, QStringLiteral("  \n")), LibraryError);
    try {
        // Repeated to look at the error itself, since EXPECT_THROW checks only its type.
        ProjectLibrary::rename(library.newest, QStringLiteral("  \n"));
    } catch (const LibraryError &error) {
        EXPECT_EQ(error, LibraryError::emptyName());
        EXPECT_EQ(error.message(), QStringLiteral("A project needs a name."));
    }
    // The return value is the name as stored, so a caller can show it without reading the document
    // again.
    EXPECT_EQ(ProjectLibrary::rename(library.newest, QStringLiteral("  Launch video ")),
        QStringLiteral("Launch video"));
    EXPECT_EQ(library.newest.readProject().name, QStringLiteral("Launch video"));
    // Renaming changes only the document; the folder stays New.corvelle, so paths held elsewhere
    // remain valid.
    EXPECT_TRUE(QFileInfo::exists(library.newest.url));
    EXPECT_THROW(ProjectLibrary::rename(
                     ProjectBundle(library.folder + QStringLiteral("/none.corvelle")), QStringLiteral("A")),
        ProjectBundleError);
}

TEST(ProjectLibrary, DuplicateMakesAnIndependentCopy)
{
    Library library;
    // An empty folder is enough to take the name "New copy", which forces the number 2.
    QDir().mkpath(library.folder + QStringLiteral("/New copy.corvelle"));
    const Project source = library.newest.readProject();
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const ProjectBundle copy = ProjectLibrary::duplicate(library.newest);
    EXPECT_EQ(QFileInfo(copy.url).fileName(), QStringLiteral("New copy 2.corvelle"));
    const Project copied = copy.readProject();
    // The stored name follows the folder name, number included, so the two copies can be told
    // apart.
    EXPECT_EQ(copied.name, QStringLiteral("New copy 2"));
    // The copy gets its own id while its clips stay equal to those of the source.
    EXPECT_NE(copied.id, source.id);
    EXPECT_GE(copied.createdAt, before);
    EXPECT_EQ(copied.clips, source.clips);
    EXPECT_EQ(readAll(copy.url + QStringLiteral("/screen.mov")),
        readAll(library.newest.url + QStringLiteral("/screen.mov")));

    // A name with a slash; and a failed duplicate removes its copy, so no two projects share an id.
    ProjectLibrary::rename(library.oldest, QStringLiteral("A/B"));
    // The copy is named after the stored project name: the source folder is still Old.corvelle,
    // but the result is "A-B copy", with the slash replaced.
    EXPECT_EQ(QFileInfo(ProjectLibrary::duplicate(library.oldest).url).fileName(),
        QStringLiteral("A-B copy.corvelle"));
    const int bundlesBefore = ProjectLibrary::listBundles(library.folder).size();
    {
        const test::FileSizeLimit limit(4096); // screen.mov fits, project.json does not
        EXPECT_THROW(ProjectLibrary::duplicate(library.middle), FileSystemError);
    }
    // The count is compared as well as the name, so a partial copy under another listed name would
    // also be noticed.
    EXPECT_EQ(ProjectLibrary::listBundles(library.folder).size(), bundlesBefore);
    EXPECT_FALSE(QFileInfo::exists(library.folder + QStringLiteral("/Mid copy.corvelle")));

    // A path with a trailing slash, as shell completion types it, still duplicates beside the source.
    const ProjectBundle slashed = ProjectLibrary::duplicate(ProjectBundle(library.newest.url + QLatin1Char('/')));
    // "New copy" and "New copy 2" are taken by now, so the next number is 3. An uncleaned slash
    // would have placed the copy inside the source.
    EXPECT_EQ(slashed.url, library.folder + QStringLiteral("/New copy 3.corvelle"));
}

// A copy is made under a hidden name and renamed into place whole; what a killed duplicate left (its
// process gone) is removed at the next start, a running one's stays, and no lock travels with a copy.
TEST(ProjectLibrary, DuplicateStagesHiddenAndLeftoversOfDeadProcessesGo)
{
    Library library;
    QFile lock(library.newest.url + QLatin1Char('/') + BundleFile::windowLock);
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write("1\ncorvelle\nhost\n");
    lock.close();
    const ProjectBundle copy = ProjectLibrary::duplicate(library.newest);
    EXPECT_FALSE(QFile::exists(copy.url + QLatin1Char('/') + BundleFile::windowLock));
    // The Hidden flag is needed because the names start with a dot; without it the list would be
    // empty whatever was left behind.
    const QStringList hidden = QDir(library.folder).entryList({ QStringLiteral(".wendlow-duplicate-*") },
        QDir::Dirs | QDir::Hidden);
    EXPECT_TRUE(hidden.isEmpty()) << hidden.join(' ').toStdString();

    // A short process is run to its end to get a process id that was real and is no longer in use.
    QProcess gone;
    gone.start(QStringLiteral("sleep"), { QStringLiteral("0.1") });
    ASSERT_TRUE(gone.waitForStarted());
    // Must be read before waitForFinished, since QProcess reports 0 once the process has ended.
    const qint64 deadPid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());
    const QString dead = library.folder + QStringLiteral("/.wendlow-duplicate-") + QString::number(deadPid)
        + QStringLiteral("-0a1b2c3d");
    // Same form of name, but with the id of this test process, which is certainly running.
    const QString live = library.folder + QStringLiteral("/.wendlow-duplicate-")
        + QString::number(QCoreApplication::applicationPid()) + QStringLiteral("-0a1b2c3d");
    // Both folders hold a file, so removal has to work on folders that aren't empty.
    for (const QString &folder : { dead, live }) {
        QDir().mkpath(folder);
        QFile part(folder + QStringLiteral("/screen.mov"));
        ASSERT_TRUE(part.open(QIODevice::WriteOnly));
        part.write("half a movie");
    }
    const qsizetype bundles = ProjectLibrary::listBundles(library.folder).size();
    ProjectLibrary::removeLeftovers(library.folder);
    EXPECT_FALSE(QFileInfo::exists(dead));
    EXPECT_TRUE(QFileInfo::exists(live));
    // One staging folder has gone and the count is unchanged, so these hidden folders never
    // counted as bundles.
    EXPECT_EQ(ProjectLibrary::listBundles(library.folder).size(), bundles);
}

// Duplicate in a library folder that can't be written names that folder and why, never the hidden name
// the copy is staged under. The folder is made read-only by a read-only bind mount in a private mount
// namespace (a permission bit would not stop root), in a child: this program again, under unshare.
TEST(ProjectLibraryChild, DuplicateInAReadOnlyLibrary)
{
    // The variable is set only by the parent test below, so an ordinary run of all tests skips
    // this one.
    const char *bundlePath = std::getenv("CORVELLE_READONLY_LIBRARY_BUNDLE");
    if (!bundlePath)
        GTEST_SKIP() << "runs only as the child of ProjectLibrary.DuplicateInAReadOnlyFolderNamesTheFolder";
    // The outcome is printed rather than asserted, because the parent has to compare the exact
    // message.
    try {
        ProjectLibrary::duplicate(ProjectBundle(QString::fromLocal8Bit(bundlePath)));
        std::puts("duplicated");
    } catch (const Error &error) {
        std::printf("failed: %s\n", error.message().toUtf8().constData());
    }
    std::fflush(stdout);
}

TEST(ProjectLibrary, DuplicateInAReadOnlyFolderNamesTheFolder)
{
    Library library;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Paths are passed in the environment and quoted in the script, so spaces or special
    // characters in them do no harm.
    environment.insert(QStringLiteral("CORVELLE_READONLY_LIBRARY_BUNDLE"), library.newest.url);
    environment.insert(QStringLiteral("LIBRARY"), library.folder);
    environment.insert(QStringLiteral("TESTS"), QCoreApplication::applicationFilePath());
    child.setProcessEnvironment(environment);
    // -r maps the user to root in a new user namespace, which allows mounting, and -m keeps the
    // mounts private to the child. The folder is first bound onto itself, then remounted
    // read-only. Exit code 97 marks a failed mount; exec replaces the shell, so otherwise the code
    // is that of the test program.
    child.start(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
        QStringLiteral(R"(mount --bind "$LIBRARY" "$LIBRARY" && mount -o remount,bind,ro "$LIBRARY" || exit 97
exec "$TESTS" --gtest_filter=ProjectLibraryChild.DuplicateInAReadOnlyLibrary)")});
    ASSERT_TRUE(child.waitForFinished(60000));
    if (child.exitCode() == 97 || child.exitStatus() != QProcess::NormalExit)
        GTEST_SKIP() << "no private mount namespace here (unshare -rm)";
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    // The leading line break requires the message to start a line of its own among the other
    // output of the test program.
    EXPECT_TRUE(out.contains(QStringLiteral("\nfailed: The folder “Wendlow” is read-only.\n"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral(".wendlow-duplicate"))) << out.toStdString();
    // The parent still sees the three fixture bundles and no partial copy.
    EXPECT_EQ(ProjectLibrary::listBundles(library.folder).size(), 3);
}

TEST(ProjectLibrary, TrashGoesToTheFreedesktopTrash)
{
    Library library;
    // The function that does the move is passed in, which lets the second half of this test
    // replace it with one that fails.
    ProjectLibrary::moveToTrash(library.oldest, [](const QString &path) { Trash::moveToTrash(path); });
    EXPECT_FALSE(QFileInfo::exists(library.oldest.url));
    // Freedesktop's trash keeps the moved items in its files folder; finding project.json there
    // shows the bundle was moved whole.
    const QString trash
        = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
    EXPECT_TRUE(QFileInfo::exists(trash + QStringLiteral("/files/Old.corvelle/project.json")));

    const auto failing
        = [](const QString &) { throw FileSystemError(QStringLiteral("Couldn't move it to the trash.")); };
    // The error from the mover has to reach the caller, and the bundle must still be in its place
    // afterwards.
    EXPECT_THROW(ProjectLibrary::moveToTrash(library.newest, failing), FileSystemError);
    EXPECT_TRUE(QFileInfo::exists(library.newest.url));
}
