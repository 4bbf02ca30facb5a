/*
 * Tests replacing one recording with another inside projects, and measuring and clearing unused
 * clips. A replace has to bring in the new files, keep the old ones as a spare, fit the edits to
 * the new length and save the project, and undo all of it when a step fails. Library::make fills
 * each screen and events file with its clip's id, so reading a path tells which recording lies
 * there. Bundles made later count as newer, which fixes the order in which the clean-up visits
 * them.
 */
#include "core/storage/clip_library.h"

#include "core/model/recording_timeline.h"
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

// Without staged, the clip keeps its file names at the bundle root. Two such clips in one bundle
// therefore name the same files.
Clip recording(double duration, std::optional<QString> name = std::nullopt)
{
    Clip clip(duration, Size { 1920, 1080 }, Rect {}, SourceKind::display, QStringLiteral("Display 1"));
    clip.name = std::move(name);
    return clip;
}

// Renames the files within the clip alone. Apply it before make, which writes to whatever names
// the clip then holds.
Clip staged(const Clip &clip)
{
    return ClipFiles::relocated(clip, ClipFiles::folderFor(clip.id));
}

// Builds bundles in a temporary library folder. The first overload of make covers projects without
// edits and hands over to the second, which writes the files and the project.
struct Library {
    QTemporaryDir dir;
    QString folder = dir.filePath(QStringLiteral("Wendlow"));
    int age = 100;

    ProjectBundle make(const QString &name, const QList<Clip> &clips, const QList<Clip> &spares = {})
    {
        Project project(name, std::nullopt);
        project.clips = clips;
        project.spareClips = spares;
        return make(name, project);
    }

    ProjectBundle make(const QString &name, Project project)
    {
        const ProjectBundle bundle = ProjectBundle::create(folder, name);
        project.name = name;
        // Spares come after the main clips, so where both use the same root name the spare's id
        // ends up in the file.
        for (const Clip &clip : project.clips + project.spareClips) {
            for (const QString &file : { clip.screenFile, clip.eventsFile }) {
                if (const std::optional<QString> path = bundle.file(file))
                    writeFile(*path, clip.id.toByteArray());
            }
        }
        bundle.writeProject(project);
        // Must follow the writes, which change the folder's modification time. The countdown makes
        // each bundle one second newer than the last.
        setModified(bundle.url, QDateTime::currentDateTimeUtc().addSecs(-age--));
        return bundle;
    }
};

QByteArray fileOf(const ProjectBundle &bundle, const QString &relative)
{
    return readAll(bundle.url + QLatin1Char('/') + relative);
}

// Looks for the working folder of a replace. Its name starts with a dot, so the filter must
// include hidden entries. It must be gone after a success and after a failure alike.
bool hasReplaceFolder(const ProjectBundle &bundle)
{
    return !QDir(bundle.url)
                .entryList({ QStringLiteral(".replace-*") }, QDir::AllEntries | QDir::Hidden)
                .isEmpty();
}

} // namespace

TEST(ClipReplacement, ClampingEditsToANewDuration)
{
    Edits edits;
    // Both trims lie beyond the new length of 30 seconds. The start is pulled back to 29.9, which
    // leaves 0.1 seconds to play, and the end is dropped, since the recording now stops before it.
    edits.trimStart = 31;
    edits.trimEnd = 50;
    // In order: the first range is shortened to 25–30, the second would keep just 0.03 seconds and
    // is dropped, the third is cut at zero to 0–1, and the last lies wholly outside.
    edits.cuts = { TimeRange(25, 40), TimeRange(29.97, 40), TimeRange(-2, 1), TimeRange(35, 36) };
    // The same rule for speeds: 10–40 becomes 10–30, and the sliver of 0.01 seconds left of the
    // second one goes.
    edits.speeds = { SpeedSegment(10, 40, 2, false, true), SpeedSegment(29.99, 31, 2, false, true) };
    edits.zooms = { ZoomSegment(31, 33, 2, Point { 0.5, 0.5 }, true, false),
        ZoomSegment(5, 6, 2, Point { 0.5, 0.5 }, true, false) };
    // A layout has a start and no end. One that starts exactly at the new end would show nothing
    // and is dropped.
    edits.layouts = { LayoutSegment(0, LayoutKind::bubble, LayoutTransition::slide),
        LayoutSegment(30, LayoutKind::bubble, LayoutTransition::slide) };
    const Edits clamped = clampedToDuration(edits, 30);
    EXPECT_DOUBLE_EQ(clamped.trimStart, 29.9);
    EXPECT_FALSE(clamped.trimEnd);
    EXPECT_EQ(clamped.cuts, (QList<TimeRange> { TimeRange(25, 30), TimeRange(0, 1) }));
    ASSERT_EQ(clamped.speeds.size(), 1);
    EXPECT_EQ(clamped.speeds[0].end, 30);
    // Shortening a segment keeps its identity.
    EXPECT_EQ(clamped.speeds[0].id, edits.speeds[0].id);
    ASSERT_EQ(clamped.zooms.size(), 1);
    EXPECT_EQ(clamped.zooms[0].start, 5);
    EXPECT_EQ(clamped.layouts.size(), 1);

    // The trims are only 0.05 seconds apart, so the end moves out to 2.1 to keep the minimum of
    // 0.1 after the start.
    edits.trimStart = 2;
    edits.trimEnd = 2.05;
    EXPECT_DOUBLE_EQ(*clampedToDuration(edits, 30).trimEnd, 2.1);
}

TEST(ClipReplacement, RootRecordingIsArchivedAndEditsClamped)
{
    Library lib;
    const Clip incomingClip = recording(30, QStringLiteral("New take"));
    const ProjectBundle source = lib.make(QStringLiteral("Source"), { incomingClip });
    // The old recording lasts 60 seconds and the new one 30, so edits behind second 30 have to be
    // shortened or dropped.
    const Clip old = recording(60);
    Project project(QStringLiteral("Demo"), old);
    project.edits.trimEnd = 50;
    project.edits.cuts = { TimeRange(25, 40), TimeRange(29.97, 40) };
    project.edits.zooms = { ZoomSegment(31, 33, 2, Point { 0.5, 0.5 }, true, false) };
    const ProjectBundle demo = lib.make(QStringLiteral("Demo"), project);

    ClipLibrary::replace(old.id, { source, incomingClip, QStringLiteral("New take") }, demo);
    const Project after = demo.readProject();
    ASSERT_EQ(after.clips.size(), 1);
    EXPECT_EQ(after.clips[0].id, incomingClip.id);
    // The first recording's files lie at the bundle root, so the incoming files take over the same
    // names and the old ones must be moved away first.
    EXPECT_EQ(after.clips[0].screenFile, QStringLiteral("screen.mov"));
    EXPECT_EQ(fileOf(demo, QStringLiteral("screen.mov")), incomingClip.id.toByteArray());
    const QString archive = ClipFiles::folderFor(old.id);
    // The id inside the file proves that the old recording was moved to its archive folder and not
    // overwritten.
    EXPECT_EQ(fileOf(demo, archive + QStringLiteral("/screen.mov")), old.id.toByteArray());
    ASSERT_EQ(after.spareClips.size(), 1);
    EXPECT_EQ(after.spareClips[0].screenFile, archive + QStringLiteral("/screen.mov"));
    EXPECT_EQ(after.spareClips[0].name,
        QStringLiteral("Demo")); // a nameless first recording takes the project's name
    EXPECT_FALSE(after.edits.trimEnd);
    EXPECT_EQ(after.edits.cuts, QList<TimeRange> { TimeRange(25, 30) });
    EXPECT_TRUE(after.edits.zooms.isEmpty());
    EXPECT_FALSE(hasReplaceFolder(demo));

    // Replacing a clip by itself changes nothing.
    const QByteArray document = fileOf(demo, QStringLiteral("project.json"));
    ClipLibrary::replace(incomingClip.id, { source, incomingClip, QStringLiteral("New take") }, demo);
    EXPECT_EQ(fileOf(demo, QStringLiteral("project.json")), document);
}

// The outgoing recording already has its own folder, so it becomes a spare without being moved.
// The incoming one goes into a folder named after its own id, and the two never compete for a
// name.
TEST(ClipReplacement, StagedRecordingKeepsTheOutgoingFolder)
{
    Library lib;
    const Clip incomingClip = recording(5);
    const ProjectBundle source = lib.make(QStringLiteral("Source"), { incomingClip });
    const Clip first = recording(10);
    const Clip second = staged(recording(5));
    const ProjectBundle demo = lib.make(QStringLiteral("Demo"), { first, second });

    ClipLibrary::replace(second.id, { source, incomingClip, QStringLiteral("Fresh") }, demo);
    const Project after = demo.readProject();
    EXPECT_EQ(
        after.clips[1].screenFile, ClipFiles::folderFor(incomingClip.id) + QStringLiteral("/screen.mov"));
    EXPECT_EQ(fileOf(demo, after.clips[1].screenFile), incomingClip.id.toByteArray());
    ASSERT_EQ(after.spareClips.size(), 1);
    EXPECT_EQ(after.spareClips[0].screenFile, second.screenFile);
    EXPECT_EQ(fileOf(demo, second.screenFile), second.id.toByteArray());
}

TEST(ClipReplacement, IncomingSpareOfTheSameBundle)
{
    Library lib;
    const Clip first = recording(10);
    const Clip second = staged(recording(5));
    const Clip spare = staged(recording(5, QStringLiteral("Spare")));
    const ProjectBundle demo = lib.make(QStringLiteral("Demo"), { first, second }, { spare });

    // Source and target are the same bundle, and the incoming files already lie where they belong.
    // The two clips simply trade places between the main list and the spares.
    ClipLibrary::replace(second.id, { demo, spare, QStringLiteral("Spare") }, demo);
    const Project after = demo.readProject();
    EXPECT_EQ(after.clips[1].id, spare.id);
    EXPECT_EQ(fileOf(demo, spare.screenFile), spare.id.toByteArray());
    ASSERT_EQ(after.spareClips.size(), 1);
    EXPECT_EQ(after.spareClips[0].id, second.id);
    EXPECT_FALSE(hasReplaceFolder(demo));
}

TEST(ClipReplacement, LaterEditsMoveWithALengthChange)
{
    // Replacing one recording of several re-times like removal: edits inside the replaced span are fitted
    // to it, later edits and overlay items move by the length difference. (This replaces leaving a second
    // recording's edits untouched.)
    Library lib;
    const Clip shorter = recording(6);
    const Clip longer = recording(14);
    // Both clips use root names, so the files hold the id of the longer one. That does no harm
    // here, as this test looks at times and not at file contents.
    const ProjectBundle source = lib.make(QStringLiteral("Source"), { shorter, longer });
    const Clip a = recording(10);
    const Clip b = staged(recording(10));
    const Clip c = staged(recording(5));
    Project project(QStringLiteral("Three"), a);
    project.clips << b << c;
    // The recordings span 0–10, 10–20 and 20–25. The first cut lies before the replaced one, the
    // second inside it and the third after it.
    project.edits.cuts = { TimeRange(2, 3), TimeRange(17, 19), TimeRange(22, 23) };
    project.edits.zooms = { ZoomSegment(12, 14, 2, Point { 0.5, 0.5 }, true, false) };
    project.overlayLanes = { OverlayLane(QStringLiteral("Overlay"), { OverlayItem(recording(1), 21) }) };
    const ProjectBundle three = lib.make(QStringLiteral("Three"), project);

    // The middle recording shrinks from 10 to 6 seconds and now spans 10–16. What lies after it
    // moves 4 seconds earlier: the cut at 22 goes to 18 and the overlay from 21 to 17. The zoom at
    // 12–14 still fits and stays.
    ClipLibrary::replace(b.id, { source, shorter, QStringLiteral("Short") }, three);
    Project after = three.readProject();
    EXPECT_EQ(combinedDuration(after), 21);
    EXPECT_EQ(after.edits.cuts,
        (QList<TimeRange> { TimeRange(2, 3), TimeRange(18, 19) })); // [17,19] fell in the removed tail
    EXPECT_EQ(after.edits.zooms[0].range(), TimeRange(12, 14));
    EXPECT_EQ(after.overlayLanes[0].items[0].start, 17);

    // The middle recording grows from 6 to 14 seconds, so later items move 8 seconds back: the cut
    // at 18 goes to 26 and the overlay from 17 to 25. The cut lost in the first replace does not
    // return.
    ClipLibrary::replace(shorter.id, { source, longer, QStringLiteral("Long") }, three);
    after = three.readProject();
    EXPECT_EQ(combinedDuration(after), 29);
    EXPECT_EQ(after.edits.cuts, (QList<TimeRange> { TimeRange(2, 3), TimeRange(26, 27) }));
    EXPECT_EQ(after.overlayLanes[0].items[0].start, 25);
}

TEST(ClipReplacement, SeveralProjects)
{
    Library lib;
    const Clip old = recording(10);
    const Clip incomingClip = recording(10);
    const ProjectBundle source = lib.make(QStringLiteral("Source"), { incomingClip });
    // The old recording has its own folder in this project and root names in "Two", so one call
    // covers both ways of storing the files.
    const ProjectBundle one = lib.make(QStringLiteral("One"), { recording(3), staged(old) });
    const ProjectBundle missing = lib.make(QStringLiteral("Lacks it"), { recording(3) });
    const ProjectBundle two = lib.make(QStringLiteral("Two"), { old });

    const QByteArray untouched = fileOf(missing, BundleFile::project);
    QList<ClipLibrary::ReplaceResult> results
        = ClipLibrary::replace(old.id, { source, incomingClip, QStringLiteral("N") }, { one, missing, two });
    // One result for each target, in the order given. The project in the middle lacks the clip,
    // and its error must not keep the third from being replaced.
    ASSERT_EQ(results.size(), 3);
    EXPECT_EQ(results[0], (ClipLibrary::ReplaceResult { { one, QStringLiteral("One") }, std::nullopt }));
    EXPECT_EQ(results[1].error, QStringLiteral("Couldn't find Lacks it."));
    EXPECT_FALSE(results[2].error);
    EXPECT_EQ(two.readProject().clips[0].id, incomingClip.id);
    EXPECT_EQ(one.readProject().clips[1].id, incomingClip.id);
    // On disk: the new files where the projects now point, the old ones kept as spares, the third unchanged.
    const QString incomingScreen = ClipFiles::folderFor(incomingClip.id) + QStringLiteral("/screen.mov");
    EXPECT_EQ(fileOf(one, incomingScreen), incomingClip.id.toByteArray());
    EXPECT_EQ(fileOf(one, staged(old).screenFile), old.id.toByteArray());
    EXPECT_EQ(fileOf(two, BundleFile::screen), incomingClip.id.toByteArray());
    EXPECT_EQ(fileOf(two, staged(old).screenFile), old.id.toByteArray());
    EXPECT_EQ(fileOf(missing, BundleFile::project), untouched);
    EXPECT_FALSE(hasReplaceFolder(one) || hasReplaceFolder(missing) || hasReplaceFolder(two));

    // A source without its screen file fails everywhere and leaves no temporary folder.
    const Clip gone = recording(4);
    const ProjectBundle three = lib.make(QStringLiteral("Three"), { incomingClip });
    QFile::remove(source.url + QStringLiteral("/screen.mov"));
    results = ClipLibrary::replace(incomingClip.id, { source, gone, QStringLiteral("Gone") }, { one, three });
    for (const ClipLibrary::ReplaceResult &result : results) {
        EXPECT_EQ(result.error, QStringLiteral("The recording for Gone is missing from disk."));
        EXPECT_FALSE(hasReplaceFolder(result.project.bundle));
    }
    // The bundle does not exist, so no project name can be read and the result falls back to the
    // folder's name. The list type is spelled out because braces around one bundle also fit the
    // overload that takes a single bundle.
    EXPECT_EQ(ClipLibrary::replace(old.id, { source, gone, QStringLiteral("x") },
                  QList<ProjectBundle> { ProjectBundle(lib.folder + QStringLiteral("/No.corvelle")) })[0]
                  .project.name,
        QStringLiteral("No.corvelle"));
}

TEST(ClipReplacement, AFailedSaveRestoresEveryFile)
{
    Library lib;
    const Clip incomingClip = recording(5);
    const ProjectBundle source = lib.make(QStringLiteral("Source"), { incomingClip });
    const Clip old = recording(10);
    const ProjectBundle demo = lib.make(QStringLiteral("Demo"), { old });
    const QByteArray document = fileOf(demo, QStringLiteral("project.json"));
    {
        const test::FileSizeLimit limit(1024); // the media fit, project.json does not
        EXPECT_THROW(ClipLibrary::replace(old.id, { source, incomingClip, QStringLiteral("N") }, demo),
            FileSystemError);
    }
    // The save comes after the files have changed places, so its failure must move them all back:
    // the document, both root files and no archive folder left behind.
    EXPECT_EQ(fileOf(demo, QStringLiteral("project.json")), document);
    EXPECT_EQ(fileOf(demo, QStringLiteral("screen.mov")), old.id.toByteArray());
    EXPECT_EQ(fileOf(demo, QStringLiteral("events.json")), old.id.toByteArray());
    EXPECT_FALSE(QFileInfo::exists(
        demo.url + QStringLiteral("/clips/") + old.id.toString(QUuid::WithoutBraces).toUpper()));
    EXPECT_FALSE(hasReplaceFolder(demo));

    // A root file in the way that the outgoing clip does not name is not removed: the replace fails the
    // same way and puts everything back.
    Clip withCamera = recording(5);
    withCamera.cameraFile = BundleFile::camera;
    const ProjectBundle cameraSource = lib.make(QStringLiteral("Camera source"), { withCamera });
    // Library::make writes no camera files, so both are created by hand, with different contents
    // to tell them apart afterwards.
    writeFile(cameraSource.url + QStringLiteral("/camera.mov"), "incoming camera");
    writeFile(demo.url + QStringLiteral("/camera.mov"), "stray camera");
    // No size limit applies here. The replace fails because the incoming camera file needs a root
    // name that is taken, and the old clip does not list that file, so it is not archived with the
    // rest.
    EXPECT_THROW(ClipLibrary::replace(old.id, { cameraSource, withCamera, QStringLiteral("C") }, demo),
        FileSystemError);
    EXPECT_EQ(fileOf(demo, QStringLiteral("project.json")), document);
    EXPECT_EQ(fileOf(demo, QStringLiteral("camera.mov")), "stray camera");
    EXPECT_EQ(fileOf(demo, QStringLiteral("screen.mov")), old.id.toByteArray());
    EXPECT_FALSE(hasReplaceFolder(demo));
}

TEST(ClipStorage, UsageSplitsSpareFolders)
{
    Library lib;
    const Clip spare = staged(recording(3));
    // The second spare uses root names, the same as the recording in use, so its files must count
    // for the project and not as unused.
    const ProjectBundle demo = lib.make(QStringLiteral("Demo"), { recording(3) }, { spare, recording(1) });
    const qint64 before = ClipLibrary::storageUsage(lib.folder).total();
    writeFile(demo.url + QStringLiteral("/screen.mov"), QByteArray(70000, 'p'));
    writeFile(demo.url + QLatin1Char('/') + spare.screenFile, QByteArray(30000, 's'));
    const StorageUsage usage = ClipLibrary::storageUsage(lib.folder);
    const qint64 spareEvents = readAll(demo.url + QLatin1Char('/') + spare.eventsFile).size();
    // Counts the files in the spare's own folder: its screen file of 30000 bytes and its small
    // events file.
    EXPECT_EQ(usage.unusedBytes, 30000 + spareEvents);
    EXPECT_GT(usage.total(), before);
    EXPECT_EQ(usage.total(), usage.projectsBytes + usage.unusedBytes);
    EXPECT_GE(usage.projectsBytes, 70000);
    // The margin covers project.json and other small files. It is smaller than the spare's 30000
    // bytes, so counting those for the project as well would fail here.
    EXPECT_LT(usage.projectsBytes, 70000 + 20000);
}

TEST(ClipStorage, RemoveUnusedClipsTrashesOnlySafeSpareFolders)
{
    Library lib;
    QStringList trashed;
    // Records each path and really deletes the folder, so the checks on disk below see the same
    // state as after a real move to the trash.
    const Trasher trasher = [&](const QString &path) {
        trashed.append(path);
        QDir(path).removeRecursively();
    };

    const Clip rootSpare = recording(2);
    const ProjectBundle rootOnly = lib.make(QStringLiteral("Root spare"), { recording(3) });
    {
        // The spare is added to the saved project because make would write its files over those of
        // the recording in use. Removing it must drop the entry and leave the shared root files
        // alone.
        Project project = rootOnly.readProject();
        project.spareClips = { rootSpare };
        rootOnly.writeProject(project);
    }

    // The one spare here whose folder may go: it is a proper clip folder that no other clip uses.
    const Clip plain = staged(recording(2));
    // The recording's camera file lies in another spare's folder: that folder is in use too.
    const Clip holder = staged(recording(2));
    // This clip is the project's recording and is listed among the spares too, so its entry goes
    // but its folder must stay.
    Clip used = staged(recording(2));
    used.cameraFile = ClipFiles::folderFor(holder.id) + QStringLiteral("/camera.mov");
    // From here on come spares that must be left as they are. This one names a screen file in
    // another bundle.
    Clip outside = staged(recording(2));
    outside.screenFile = QStringLiteral("../Victim.corvelle/screen.mov");
    Clip oddFolder = recording(2);
    // The folder lies inside the bundle but is not a clip folder, so it may hold something else.
    oddFolder.screenFile = QStringLiteral("svg/screen.mov");
    Clip escapingCamera = staged(recording(2));
    // The screen file is in a proper clip folder, yet a single path that leads out of the bundle
    // is enough to keep the whole spare.
    escapingCamera.cameraFile = QStringLiteral("/etc/hostname");
    const Clip linked = staged(recording(2)); // its clips/<UUID> is a symlink to another bundle
    const ProjectBundle victim = lib.make(QStringLiteral("Victim"), { recording(3) });
    Project crafted(QStringLiteral("Crafted"), used);
    crafted.spareClips = { plain, used, holder, outside, oddFolder, escapingCamera, linked };
    const ProjectBundle craftedBundle = lib.make(QStringLiteral("Crafted"), crafted);
    writeFile(craftedBundle.url + QLatin1Char('/') + *used.cameraFile, "camera");
    const QString linkPath = craftedBundle.url + QLatin1Char('/') + ClipFiles::folderFor(linked.id);
    // Library::make has filled this folder with files, so it has to go before a link can take its
    // place.
    ASSERT_TRUE(QDir(linkPath).removeRecursively());
    ASSERT_TRUE(QFile::link(victim.url, linkPath));

    // Root spare, plain, and the entries of used and holder (their folders stay).
    EXPECT_EQ(ClipLibrary::removeUnusedClips(lib.folder, trasher), 4);
    EXPECT_EQ(trashed, QStringList { craftedBundle.url + QLatin1Char('/') + ClipFiles::folderFor(plain.id) });
    EXPECT_TRUE(rootOnly.readProject().spareClips.isEmpty());
    EXPECT_TRUE(rootOnly.exists(QStringLiteral("screen.mov")));
    const Project after = craftedBundle.readProject();
    // Spares that were not handled stay listed in their old order, so nothing on disk loses its
    // entry.
    EXPECT_EQ(after.spareClips, (QList<Clip> { outside, oddFolder, escapingCamera, linked }));
    EXPECT_TRUE(craftedBundle.exists(used.screenFile));
    EXPECT_TRUE(craftedBundle.exists(*used.cameraFile));
    // Had the link been followed, the clean-up would have emptied this other bundle.
    EXPECT_TRUE(victim.exists(QStringLiteral("screen.mov")));
    EXPECT_TRUE(victim.exists(QStringLiteral("project.json")));
}

TEST(ClipStorage, AFailingTrashStopsAfterSavingWhatWasDone)
{
    Library lib;
    const Clip a = staged(recording(1));
    const Clip b = staged(recording(1));
    const Clip c = staged(recording(1));
    // Made oldest first. The clean-up starts with the newest, so the spares are reached in the
    // order c, b, a.
    const ProjectBundle older = lib.make(QStringLiteral("Older"), { recording(3) }, { a });
    const ProjectBundle newer = lib.make(QStringLiteral("Newer"), { recording(3) }, { b });
    const ProjectBundle newest = lib.make(QStringLiteral("Newest"), { recording(3) }, { c });
    int calls = 0;
    const Trasher trasher = [&](const QString &path) {
        // The first call deletes the folder of c and the second fails on b, so a third call would
        // mean that the clean-up went on after the error.
        if (++calls == 2)
            throw FileSystemError(QStringLiteral("Couldn't move it to the trash."));
        QDir(path).removeRecursively();
    };
    EXPECT_THROW(ClipLibrary::removeUnusedClips(lib.folder, trasher), FileSystemError);
    // The project finished before the failure is saved at once, so it does not list a clip whose
    // files are gone.
    EXPECT_TRUE(newest.readProject().spareClips.isEmpty());
    EXPECT_FALSE(newest.exists(c.screenFile));
    // The folder of b was not moved, so its entry must remain.
    EXPECT_EQ(newer.readProject().spareClips, QList<Clip> { b });
    EXPECT_EQ(older.readProject().spareClips, QList<Clip> { a });
}
