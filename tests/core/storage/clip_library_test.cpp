/*
 * Exercises listing the clips of a library, copying their files, adding a clip to a project and
 * starting a new project from one, all on real bundles in a temporary folder. Clips start with
 * file names at the bundle root, and staged renames them into the clip's own folder under clips.
 * Library::make then writes the project and small files for those names, so the names must be
 * settled before it runs. The order of the make calls matters too: each bundle is dated later than
 * the one before, and the listing meets the newest first.
 */
#include "core/storage/clip_library.h"

#include "core/storage/storage_error.h"
#include "support/storage_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace corvelle;
using corvelle::test::readAll;
using corvelle::test::setModified;
using corvelle::test::writeFile;

namespace {

// Noon UTC on a day of January 2025, so n must be 1 to 31. Fixed dates make the sort order of the
// listing independent of when the test runs.
QDateTime day(int n)
{
    return QDateTime(QDate(2025, 1, n), QTime(12, 0), Qt::UTC);
}

// A clip with a mic file next to its screen and events files. Clips made without a recordedDay
// share the same date, which the test for equal dates relies on.
Clip recording(double duration, std::optional<QString> name = std::nullopt, int recordedDay = 1)
{
    Clip clip(duration, Size { 1920, 1080 }, Rect {}, SourceKind::display, QStringLiteral("Display 1"));
    clip.name = std::move(name);
    clip.recordedAt = day(recordedDay);
    clip.micFile = BundleFile::mic;
    return clip;
}

// A library folder that lives as long as its temporary directory. The field dir must stay declared
// before folder, whose initializer uses it. The field age counts down by one second for each
// bundle: the first is dated 100 seconds ago, the second 99, so a bundle made later is the newer
// one.
struct Library {
    QTemporaryDir dir;
    QString folder = dir.filePath(QStringLiteral("Wendlow"));
    int age = 100;

    // Writes the project and a file for every clip file it names (content: the clip id and file name).
    ProjectBundle make(const QString &name, Project project)
    {
        const ProjectBundle bundle = ProjectBundle::create(folder, name);
        project.name = name;
        // Overlay items carry clips of their own, so their files are needed as well as those of
        // the main and spare clips.
        QList<Clip> all = project.clips + project.spareClips;
        for (const OverlayLane &lane : project.overlayLanes) {
            for (const OverlayItem &item : lane.items)
                all.append(item.clip);
        }
        for (const Clip &clip : all)
            writeClipFiles(bundle, clip);
        bundle.writeProject(project);
        // The date is set last, because creating or renaming files in the bundle folder updates
        // its modification time.
        setModified(bundle.url, QDateTime::currentDateTimeUtc().addSecs(-age--));
        return bundle;
    }

    static void writeClipFiles(const ProjectBundle &bundle, const Clip &clip)
    {
        for (const std::optional<QString> &file : { std::optional<QString>(clip.screenFile), clip.micFile,
                 std::optional<QString>(clip.eventsFile) }) {
            // Skips a clip without a mic file and a name for which the bundle gives no path.
            // Camera files are not written here; a test that needs one must create it.
            if (file && bundle.file(*file))
                writeFile(*bundle.file(*file), clip.id.toByteArray() + ' ' + file->toUtf8());
        }
    }
};

Project projectWith(QList<Clip> clips)
{
    Project project(QStringLiteral("P"), std::nullopt);
    project.clips = std::move(clips);
    return project;
}

// Changes the names in the clip and moves nothing on disk. Called before make, it decides where
// make puts the files.
Clip staged(Clip clip)
{
    return ClipFiles::relocated(clip, ClipFiles::folderFor(clip.id));
}

QByteArray fileOf(const ProjectBundle &bundle, const QString &relative)
{
    return readAll(bundle.url + QLatin1Char('/') + relative);
}

// Hidden entries are included so that a leftover temporary file would show up, and sorting by name
// lets a test compare the whole list.
QStringList entryNames(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace

TEST(ClipFiles, NamesAndRelocation)
{
    Clip clip = staged(recording(3));
    EXPECT_EQ(ClipFiles::directory(clip), ClipFiles::folderFor(clip.id));
    // The list also holds the cleaned audio, the transcript and the thumbnail, although no field
    // was set for them here.
    EXPECT_EQ(ClipFiles::fileNames(clip),
        (QStringList { QStringLiteral("screen.mov"), QStringLiteral("mic.m4a"), QStringLiteral("events.json"),
            QStringLiteral("mic.clean.m4a"), QStringLiteral("transcript.json"),
            QStringLiteral("thumbnail.jpg") }));
    // An events file under another name shows that relocation gives the file its standard name:
    // events.jsonl in the clip's folder becomes events.json at the root.
    clip.eventsFile = ClipFiles::folderFor(clip.id) + QStringLiteral("/events.jsonl");
    const Clip root = ClipFiles::relocated(clip, QString());
    EXPECT_EQ(root.screenFile, QStringLiteral("screen.mov"));
    EXPECT_EQ(root.micFile, QStringLiteral("mic.m4a"));
    EXPECT_EQ(root.eventsFile, QStringLiteral("events.json"));
    EXPECT_EQ(ClipFiles::directory(root), QString());
    EXPECT_TRUE(ClipFiles::isClipFolder(ClipFiles::folderFor(clip.id)));
    // A clip folder is exactly clips followed by one UUID. The cases lack the UUID, have a name
    // that isn't one, sit under another parent, or go one level too deep.
    for (const char *bad : { "clips", "clips/x", "svg/0B0E9E34-7D6E-4C8B-9C51-3C8B1F1E2A10",
             "clips/0B0E9E34-7D6E-4C8B-9C51-3C8B1F1E2A10/a" })
        EXPECT_FALSE(ClipFiles::isClipFolder(QString::fromLatin1(bad))) << bad;
}

TEST(ClipLibrary, EntriesAcrossBundles)
{
    Library lib;
    const Clip shared = recording(5, std::nullopt, 3);
    const Clip spareOnly = recording(2, QStringLiteral("Spare take"), 4);
    const Clip sparedHere = staged(recording(4, QStringLiteral("Kept as spare"), 2));
    // Day 9 is the latest date of all, so this clip would head the list if its zero length did not
    // exclude it.
    Clip zero = recording(0, std::nullopt, 9);

    Project older = projectWith({ shared, staged(recording(1, std::nullopt, 1)),
        ClipFiles::relocated(sparedHere, ClipFiles::folderFor(sparedHere.id)) });
    // The same recording now has a different name in each project, which shows below which name
    // goes to the entry and which to its source.
    older.clips[2].name = QStringLiteral("Recording name");
    // A second use of the shared clip within one project, this time as an overlay item.
    older.overlayLanes.append(OverlayLane(QStringLiteral("Overlay"), { OverlayItem(shared, 1) }));
    const ProjectBundle olderBundle = lib.make(QStringLiteral("Older"), older);

    // The shared clip has root names in the older bundle and staged names here. Entries are
    // matched by clip id, so it still gives a single entry.
    Project newer = projectWith({ staged(shared), zero });
    newer.spareClips = { staged(spareOnly), sparedHere };
    const ProjectBundle newerBundle = lib.make(QStringLiteral("Newer"), newer);

    Project recordingNow = projectWith({ recording(7, QStringLiteral("Live"), 8) });
    recordingNow.status = ProjectStatus::recording;
    lib.make(QStringLiteral("Live"), recordingNow);
    // A bundle folder without a project file must add no entry and must not stop the listing.
    QDir().mkpath(lib.folder + QStringLiteral("/Empty.corvelle"));

    const QList<ClipEntry> entries = ClipLibrary::entries(lib.folder);
    QStringList names;
    for (const ClipEntry &entry : entries)
        names.append(entry.name);
    // Newest recording first; the live take and the zero-length clip are left out.
    EXPECT_EQ(names,
        (QStringList { QStringLiteral("Spare take"), QStringLiteral("Newer"), QStringLiteral("Kept as spare"),
            QStringLiteral("Display 1") }));

    // The clip has no name and comes first in its project, so it is listed under the project's
    // name. That name is "Newer" because the newer bundle is met first.
    const ClipEntry &sharedEntry = entries[1];
    EXPECT_EQ(sharedEntry.id(), shared.id);
    EXPECT_EQ(sharedEntry.source.bundle, newerBundle);
    // One reference for each use, not for each project: "Older" appears twice, for its main clip
    // and its overlay item.
    EXPECT_EQ(sharedEntry.usedIn,
        (QList<ProjectRef> { { newerBundle, QStringLiteral("Newer") },
            { olderBundle, QStringLiteral("Older") }, { olderBundle, QStringLiteral("Older") } }));

    // This clip is a spare in one project and is used by none.
    EXPECT_TRUE(entries[0].isUnused());
    EXPECT_EQ(entries[0].source.bundle, newerBundle);

    // Met first as a spare in the newer bundle: its value and name stay, its source is the older bundle
    // that uses it.
    const ClipEntry &spared = entries[2];
    EXPECT_FALSE(spared.isUnused());
    EXPECT_EQ(spared.clip.name, QStringLiteral("Kept as spare"));
    EXPECT_EQ(spared.source.bundle, olderBundle);
    EXPECT_EQ(spared.source.name, QStringLiteral("Recording name"));

    // A nameless second recording is listed under what was recorded.
    EXPECT_EQ(entries[3].name, QStringLiteral("Display 1"));
    // The thumbnail is looked up at the time of the call, so the entry listed earlier finds the
    // file once it exists. It is expected at the bundle's root, although this clip's own files lie
    // in its folder under clips.
    EXPECT_EQ(entries[3].source.thumbnailURL(), std::nullopt);
    writeFile(olderBundle.url + QStringLiteral("/thumbnail.jpg"), "jpg");
    EXPECT_EQ(entries[3].source.thumbnailURL(), olderBundle.url + QStringLiteral("/thumbnail.jpg"));
}

// Both clips have the same date, so the sort must be stable: they stay in the order of the
// project's clip list.
TEST(ClipLibrary, EqualDatesKeepTheOrderOfFirstSighting)
{
    Library lib;
    lib.make(QStringLiteral("A"),
        projectWith({ recording(1, QStringLiteral("first")), recording(1, QStringLiteral("second")) }));
    const QList<ClipEntry> entries = ClipLibrary::entries(lib.folder);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].name, QStringLiteral("first"));
    EXPECT_EQ(entries[1].name, QStringLiteral("second"));
}

TEST(ClipLibrary, StageCopiesOrReusesFiles)
{
    Library lib;
    const Clip root = recording(3);
    const ProjectBundle bundle = lib.make(QStringLiteral("Demo"), projectWith({ root }));

    // The bundle's own root recording staged into itself is copied into clips/<id>.
    const Clip stagedClip = ClipLibrary::stage({ bundle, root, QStringLiteral("Demo") }, bundle);
    EXPECT_EQ(stagedClip.screenFile, ClipFiles::folderFor(root.id) + QStringLiteral("/screen.mov"));
    // The clip had no name, so it takes the one given with the source.
    EXPECT_EQ(stagedClip.name, QStringLiteral("Demo"));
    EXPECT_EQ(fileOf(bundle, stagedClip.screenFile), fileOf(bundle, QStringLiteral("screen.mov")));

    // Already there: nothing is copied and the paths stay.
    QFile::remove(bundle.url + QLatin1Char('/') + stagedClip.micFile.value());
    Clip again = stagedClip;
    // Without a name the clip must take "Other" from the source, which shows that the name is
    // filled in even when no file is copied.
    again.name.reset();
    const Clip same = ClipLibrary::stage({ bundle, again, QStringLiteral("Other") }, bundle);
    EXPECT_EQ(same.screenFile, stagedClip.screenFile);
    EXPECT_EQ(same.name, QStringLiteral("Other"));
    // The deleted mic file is the probe: a second copy from the root recording would have brought
    // it back.
    EXPECT_FALSE(bundle.exists(stagedClip.micFile.value()));
}

TEST(ClipLibrary, CopyFilesRules)
{
    Library lib;
    Clip clip = recording(3);
    clip.cameraFile = BundleFile::camera; // never recorded: skipped without error
    const ProjectBundle source = lib.make(QStringLiteral("Source"), projectWith({ clip }));
    const ProjectBundle target = lib.make(QStringLiteral("Target"), projectWith({}));
    // The folder does not exist yet and its name is no UUID: copyFiles creates the folder it is
    // given and does not ask for a clip folder.
    const QString folder = target.url + QStringLiteral("/clips/X");

    ClipFiles::copyFiles({ source, clip, QStringLiteral("Take") }, folder);
    EXPECT_EQ(entryNames(folder),
        (QStringList {
            QStringLiteral("events.json"), QStringLiteral("mic.m4a"), QStringLiteral("screen.mov") }));

    // A failed copy leaves the file that was there.
    writeFile(source.url + QStringLiteral("/screen.mov"), QByteArray(100000, 'n'));
    // The source now has 100000 bytes and the limit below allows 50000, so the copy breaks off
    // part-way. The copy made earlier must survive that.
    const QByteArray before = readAll(folder + QStringLiteral("/screen.mov"));
    {
        const test::FileSizeLimit limit(50000);
        EXPECT_THROW(ClipFiles::copyFiles({ source, clip, QStringLiteral("Take") }, folder), FileSystemError);
    }
    EXPECT_EQ(readAll(folder + QStringLiteral("/screen.mov")), before);
    EXPECT_EQ(entryNames(folder).size(), 3) << "no temporary file is left";

    // Copying a clip onto itself changes nothing.
    ClipFiles::copyFiles({ source, clip, QStringLiteral("Take") }, source.url);
    // Opening the target for writing first would have emptied the source, since both are the same
    // file.
    EXPECT_EQ(readAll(source.url + QStringLiteral("/screen.mov")), QByteArray(100000, 'n'));

    QFile::remove(source.url + QStringLiteral("/screen.mov"));
    try {
        ClipFiles::copyFiles({ source, clip, QStringLiteral("Take") }, folder);
        FAIL();
    } catch (const LibraryError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("The recording for Take is missing from disk."));
    }
}

TEST(ClipLibrary, AddToAProject)
{
    Library lib;
    // Taller than wide, so that the empty project below has to take its canvas shape from the
    // first clip added.
    const Clip portrait = [] {
        Clip clip = recording(3, QStringLiteral("Phone"));
        clip.pixelSize = Size { 1080, 1920 };
        return clip;
    }();
    const ProjectBundle source = lib.make(QStringLiteral("Source"), projectWith({ portrait }));
    const ProjectBundle empty = lib.make(QStringLiteral("Empty"), projectWith({}));

    ClipLibrary::add({ source, portrait, QStringLiteral("Phone") }, empty);
    Project project = empty.readProject();
    ASSERT_EQ(project.clips.size(), 1);
    EXPECT_EQ(project.look.canvasAspect, CanvasAspect::vertical);
    EXPECT_EQ(fileOf(empty, project.clips[0].screenFile), fileOf(source, QStringLiteral("screen.mov")));

    // The clip's id is now in the project, so a second add must be refused with the project's name
    // in the message.
    try {
        ClipLibrary::add({ source, portrait, QStringLiteral("Phone") }, empty);
        FAIL();
    } catch (const LibraryError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("That clip is already in Empty."));
    }

    // A spare clip of the project comes back without copying; a trimmed tail does not hide it.
    Clip spare = staged(recording(2));
    Project withSpare = projectWith({ recording(10) });
    withSpare.spareClips = { spare };
    // The recording lasts 10 seconds and is cut at 8. A clip appended after second 10 would lie
    // wholly behind the trim, so add has to clear trimEnd.
    withSpare.edits.trimEnd = 8;
    const ProjectBundle demo = lib.make(QStringLiteral("Demo"), withSpare);
    QFile::remove(source.url + QStringLiteral("/screen.mov"));
    // The source bundle holds no files for this spare, so the add can succeed only with the files
    // already in the target.
    ClipLibrary::add({ source, spare, QStringLiteral("Back") }, demo);
    project = demo.readProject();
    ASSERT_EQ(project.clips.size(), 2);
    EXPECT_EQ(project.clips[1].id, spare.id);
    EXPECT_EQ(project.clips[1].name, QStringLiteral("Back"));
    EXPECT_TRUE(project.spareClips.isEmpty());
    EXPECT_FALSE(project.edits.trimEnd);
}

TEST(ClipLibrary, NewProjectFromAClip)
{
    Library lib;
    const Clip clip = staged(recording(3));
    const ProjectBundle source = lib.make(QStringLiteral("Source"), projectWith({ recording(1), clip }));
    // Takes the name "Intro" on disk, so the new bundle's folder gets a number while the project
    // inside keeps the plain name.
    QDir().mkpath(lib.folder + QStringLiteral("/Intro.corvelle"));
    const ProjectBundle made = ClipLibrary::newProject({ source, clip, QStringLiteral("Intro") }, lib.folder);
    EXPECT_EQ(QFileInfo(made.url).fileName(), QStringLiteral("Intro 2.corvelle"));
    const Project project = made.readProject();
    EXPECT_EQ(project.name, QStringLiteral("Intro"));
    ASSERT_EQ(project.clips.size(), 1);
    // The clip was staged in its source bundle but becomes the first recording of the new project,
    // so its files move to root names.
    EXPECT_EQ(project.clips[0].screenFile, QStringLiteral("screen.mov"));
    EXPECT_EQ(fileOf(made, QStringLiteral("screen.mov")), fileOf(source, clip.screenFile));

    QFile::remove(source.url + QLatin1Char('/') + clip.screenFile);
    EXPECT_THROW(ClipLibrary::newProject({ source, clip, QStringLiteral("Gone") }, lib.folder), LibraryError);
    // A failed creation must not leave a half-made bundle in the library.
    EXPECT_FALSE(QFileInfo::exists(lib.folder + QStringLiteral("/Gone.corvelle")));
}
