/*
 * Checks the work done on projects outside of editing: making automatic zooms again, writing
 * thumbnails, and recovering recordings that were interrupted. Movies are generated with ffmpeg
 * and then cut short, rotated or replaced with junk, and ffprobe gives a second opinion on where
 * the last readable picture ends. The recovery tests fill a temporary library with bundles whose
 * status is still recording, then check both the returned list and what each bundle holds
 * afterwards. The tests need ffmpeg, ffprobe and sh to be installed.
 */
#include "document_fixture.h"

#include "app/document/project_upkeep.h"
#include "core/media/media_asset.h"
#include "core/storage/project_library.h"
#include "core/model/recording_timeline.h"

#include "support/audio_fixtures.h"
#include "support/media_fixture.h"
#include "support/storage_fixtures.h"

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QThread>
#include <QtEndian>

using namespace corvelle;
using namespace corvelle::test;

namespace {

// Three clicks at one point, half a second apart and each held for 0.1 s: t = 3 gives presses at
// 3, 3.5 and 4. The tests count on this being enough for at least one automatic zoom.
QList<InputEvent> clicksAround(double t)
{
    QList<InputEvent> events;
    for (double at : { t, t + 0.5, t + 1.0 }) {
        events.append(InputEvent { .t = at, .type = InputEventType::down, .x = 0.3, .y = 0.3, .button = 0 });
        events.append(InputEvent { .t = at + 0.1, .type = InputEventType::up, .x = 0.3, .y = 0.3, .button = 0 });
    }
    return events;
}

Project clipProject(double seconds)
{
    return Project(QStringLiteral("Zooms"), plainClip(seconds));
}

// Its isAuto is false, which is what makes regeneration keep the segment.
ZoomSegment manual(double start, double end)
{
    return ZoomSegment(start, end, 2, Point { 0.5, 0.5 }, true, false);
}

// The lock a recorder left when it was killed: its process is gone.
void writeDeadProcessLock(const QString &path)
{
    // A real QLockFile provides the content, so everything but the process id is what Qt writes on
    // this machine.
    QByteArray content;
    {
        QLockFile lock(path);
        ASSERT_TRUE(lock.tryLock(0));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Read while the lock is still held, because QLockFile deletes its file when it unlocks at
        // the end of the block.
        content = file.readAll();
    }
    QProcess shell;
    // The shell prints its own process id and exits, so once it has finished the id belongs to a
    // process that is gone.
    shell.start(QStringLiteral("sh"), { QStringLiteral("-c"), QStringLiteral("echo $$") });
    ASSERT_TRUE(shell.waitForFinished());
    const QByteArray deadPid = shell.readAllStandardOutput().trimmed();
    // The id is the first line of the lock file. The part taken from the old content starts at its
    // newline, so the other lines stay as they were.
    content = deadPid + content.mid(content.indexOf('\n'));
    writeFile(path, content);
    // Five seconds is well below the 30 s after which QLockFile by default calls a lock stale, so
    // it is the dead process and not the age that has to free it.
    setModified(path, QDateTime::currentDateTime().addSecs(-5));
}

// The length that the container states. In a movie that was cut off it can lie beyond the last
// readable frame, which is why the recovery test compares against it.
double screenMovieDurationOfContainer(const ProjectBundle &bundle)
{
    return Asset::open(bundle.url + QStringLiteral("/screen.mov"))->duration().seconds();
}

// The extra options go between the codec and the path because ffmpeg applies output options to the
// file named after them.
bool lavfiMovie(const QString &path, const QString &graph, const QStringList &extra = {})
{
    return ffmpeg(QStringList { QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), graph,
                      QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                      QStringLiteral("yuv420p") }
        + extra + QStringList { path });
}

} // namespace

TEST(ProjectUpkeep, RegeneratedZoomsMakeWayForManualOnes)
{
    const QList<InputEvent> events = clicksAround(3);
    Project plain = clipProject(20);
    // A first run finds out where the automatic zoom falls, so the cases below can be placed
    // against its edges without fixed times.
    regenerateAutoZooms(plain, events);
    ASSERT_FALSE(plain.edits.zooms.isEmpty());
    const ZoomSegment generated = plain.edits.zooms.first();
    EXPECT_TRUE(generated.isAuto);

    struct Case {
        const char *name;
        ZoomSegment manualZoom;
        bool generatedStays;
    };
    // Segments that only share an edge do not overlap. If the generated zoom ran from 2 to 6, a
    // manual one from 6 to 9 would leave it alone and one from 5 to 7 would remove it. The last
    // case has no length, so it overlaps nothing although it starts at the same time.
    const QList<Case> cases {
        { "touching after", manual(generated.end, generated.end + 3), true },
        { "touching before", manual(generated.start - 3, generated.start), true },
        { "overlapping", manual(generated.end - 1, generated.end + 1), false },
        { "equal start", manual(generated.start, generated.start), true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Project project = clipProject(20);
        project.edits.zooms = { c.manualZoom, generated }; // the old automatic zoom is replaced
        regenerateAutoZooms(project, events);
        const QList<ZoomSegment> &zooms = project.edits.zooms;
        // The manual zoom has to come through unchanged and just once, whatever happens to the
        // automatic one beside it.
        EXPECT_EQ(zooms.count(c.manualZoom), 1);
        const bool stays = std::any_of(zooms.begin(), zooms.end(), [&](const ZoomSegment &z) { return z.isAuto; });
        EXPECT_EQ(stays, c.generatedStays);
        EXPECT_TRUE(std::is_sorted(zooms.begin(), zooms.end(),
            [](const ZoomSegment &a, const ZoomSegment &b) { return a.start < b.start; }));
        if (c.manualZoom.start == generated.start) {
            EXPECT_FALSE(zooms.first().isAuto); // the manual zoom comes first on equal starts
        }
    }

    Project off = clipProject(20);
    off.edits.autoZoom.enabled = false;
    // With automatic zooms switched off, the run still removes the old ones and makes none, so
    // only the manual zoom from 10 to 12 is left of the three.
    off.edits.zooms = { generated, manual(10, 12), generated };
    regenerateAutoZooms(off, events);
    ASSERT_EQ(off.edits.zooms.size(), 1);
    EXPECT_FALSE(off.edits.zooms[0].isAuto);

    // Without a clip the project is left entirely alone: even the automatic zoom already in its
    // list stays.
    Project empty(QStringLiteral("Empty"), std::nullopt);
    empty.edits.zooms = { generated };
    const Project before = empty;
    regenerateAutoZooms(empty, events);
    EXPECT_EQ(empty, before);
}

TEST(ProjectUpkeep, ThumbnailIsTheFrameAtHalfTheLengthFittedInto640)
{
    QTemporaryDir folder;
    const ProjectBundle bundle(folder.path());
    // The colours last 0.5, 0.4 and 0.5 s, 1.4 s together. Half of that is 0.7 s, inside the green
    // part from 0.5 to 0.9 s; a frame from the start would be red and one from the end blue.
    ASSERT_TRUE(lavfiMovie(bundle.url + QStringLiteral("/screen.mov"),
        QStringLiteral("color=c=red:s=1280x720:r=30:d=0.5[a];color=c=lime:s=1280x720:r=30:d=0.4[b];"
                       "color=c=blue:s=1280x720:r=30:d=0.5[c];[a][b][c]concat=n=3")));
    ASSERT_TRUE(writeThumbnail(bundle));
    const QImage thumbnail(bundle.url + QStringLiteral("/thumbnail.jpg"), "JPEG");
    ASSERT_EQ(thumbnail.size(), QSize(640, 360));
    const QColor centre = thumbnail.pixelColor(320, 180);
    // Limits instead of exact values leave room for what the YUV conversion and JPEG do to the
    // colour.
    EXPECT_LT(centre.red(), 40);
    EXPECT_GT(centre.green(), 200);
    EXPECT_LT(centre.blue(), 40);
}

TEST(ProjectUpkeep, ThumbnailOfALongMovieIsTakenAtOneSecondAndHonoursRotation)
{
    QTemporaryDir folder;
    const ProjectBundle bundle(folder.path());
    MediaFixtureOptions options;
    // At 10 frames a second the frame at one second has code 10. Half of the 3 s length would give
    // 15, so the code read below tells the two positions apart.
    options.fps = 10;
    options.seconds = 3;
    ASSERT_TRUE(writeCodedScreenMovie(bundle.url + QStringLiteral("/screen.mov"), options));
    ASSERT_TRUE(writeThumbnail(bundle));
    const QImage thumbnail(bundle.url + QStringLiteral("/thumbnail.jpg"), "JPEG");
    EXPECT_EQ(thumbnail.size(), QSize(640, 360));
    EXPECT_EQ(readFrameCode(thumbnail), 10);

    // A movie recorded turned on its side: its display matrix says 90 degrees.
    const QString plain = folder.filePath(QStringLiteral("plain.mov"));
    ASSERT_TRUE(lavfiMovie(plain, QStringLiteral("testsrc2=s=1280x720:r=30:d=1")));
    // Copying the stream leaves the coded pictures at 1280x720 and adds only the rotation, so a
    // thumbnail of 360x640 shows that the rotation was applied.
    ASSERT_TRUE(ffmpeg({ QStringLiteral("-i"), plain, QStringLiteral("-c"), QStringLiteral("copy"),
        QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=90"), bundle.url + QStringLiteral("/screen.mov") }));
    ASSERT_TRUE(writeThumbnail(bundle));
    EXPECT_EQ(QImage(bundle.url + QStringLiteral("/thumbnail.jpg"), "JPEG").size(), QSize(360, 640));
}

TEST(ProjectUpkeep, UnreadableMovieLeavesTheOldThumbnail)
{
    QTemporaryDir folder;
    const ProjectBundle bundle(folder.path());
    writeFile(bundle.url + QStringLiteral("/screen.mov"), "not a movie");
    // This need not be an image: its bytes are compared afterwards, to show that the failed
    // attempt neither emptied nor replaced the file.
    writeFile(bundle.url + QStringLiteral("/thumbnail.jpg"), "old thumbnail");
    EXPECT_FALSE(writeThumbnail(bundle));
    EXPECT_EQ(readAll(bundle.url + QStringLiteral("/thumbnail.jpg")), QByteArray("old thumbnail"));
}

TEST(ProjectUpkeep, RecoversInterruptedTakesThatHaveVideo)
{
    QTemporaryDir library;
    // One interrupted recording: the bundle's name, a function that puts its screen movie in place
    // or leaves it out, and whether a live process holds its lock.
    struct Take {
        QString name;
        std::function<void(const QString &folder)> screen;
        bool locked = false;
    };
    QString fragmented;
    {
        // Written as the recording engine writes: one-second fragments, so a kill keeps what is complete.
        fragmented = library.filePath(QStringLiteral("fragmented.mov"));
        // The fragment duration is in microseconds, so 1000000 is one second.
        ASSERT_TRUE(lavfiMovie(fragmented, QStringLiteral("testsrc2=s=320x180:r=30:d=4"),
            { QStringLiteral("-movflags"), QStringLiteral("delay_moov+default_base_moof"), QStringLiteral("-frag_duration"),
                QStringLiteral("1000000") }));
    }
    const QList<Take> takes {
        { QStringLiteral("Complete"), [](const QString &f) { ASSERT_TRUE(makeTestVideo(f + QStringLiteral("/screen.mov"), 3.0, 320, 180)); } },
        { QStringLiteral("Truncated"), [&](const QString &f) { ASSERT_TRUE(truncateCopy(fragmented, f + QStringLiteral("/screen.mov"), 0.7)); } },
        { QStringLiteral("Missing"), [](const QString &) {} },
        { QStringLiteral("Undecodable"), [](const QString &f) { writeFile(f + QStringLiteral("/screen.mov"), QByteArray(4096, 'x')); } },
        { QStringLiteral("Stale lock"), [&](const QString &f) {
             // The movie is complete, so nothing but the lock could keep this take from being
             // recovered.
             ASSERT_TRUE(makeTestVideo(f + QStringLiteral("/screen.mov"), 3.0, 320, 180));
             writeDeadProcessLock(f + QStringLiteral("/recording.lock"));
         } },
        { QStringLiteral("Locked"), [](const QString &f) { ASSERT_TRUE(makeTestVideo(f + QStringLiteral("/screen.mov"), 3.0, 320, 180)); }, true },
    };
    QHash<QString, ProjectBundle> bundles;
    // Held during the first recovery and let go near the end with reset(), to show that the same
    // take can then be recovered.
    std::optional<QLockFile> recordingLock;
    for (const Take &take : takes) {
        const ProjectBundle bundle = ProjectBundle::create(library.path(), take.name);
        // The clip starts with a length of zero, so any other length found later was measured by
        // the recovery.
        Project project(take.name, plainClip(0));
        project.status = ProjectStatus::recording;
        // The project names a camera file that the folder lacks, and recovery has to drop that
        // reference. The microphone file does exist and stays named.
        project.clips[0].cameraFile = BundleFile::camera; // never written
        project.clips[0].micFile = BundleFile::mic;
        bundle.writeProject(project);
        // These three bytes are no sound, yet the reference is expected to survive.
        writeFile(bundle.url + QStringLiteral("/mic.m4a"), "mic");
        take.screen(bundle.url);
        QByteArray journal;
        // The journal has one JSON object per line. Clicks from 0.5 s on fall inside the movies
        // that can be read, so the takes with video have something to zoom to.
        for (const InputEvent &event : clicksAround(0.5))
            journal += QJsonDocument(event.toJson()).toJson(QJsonDocument::Compact) + '\n';
        writeFile(bundle.url + QStringLiteral("/events.jsonl"), journal);
        if (take.locked) {
            recordingLock.emplace(bundle.url + QStringLiteral("/recording.lock"));
            ASSERT_TRUE(recordingLock->tryLock(0));
            // A long recording: its lock is far older than Qt's default stale age, yet its holder lives.
            setModified(bundle.url + QStringLiteral("/recording.lock"), QDateTime::currentDateTime().addSecs(-3600));
        }
        bundles.insert(take.name, bundle);
    }
    const ProjectBundle unreadable = ProjectBundle::create(library.path(), QStringLiteral("Unreadable"));
    // The status asks for recovery, but the clips are a number and the project cannot be read. It
    // must be passed over with its bytes unchanged, without stopping the other takes.
    writeFile(unreadable.url + QStringLiteral("/project.json"), "{\"status\": \"recording\", \"clips\": 3}");

    const QList<ProjectBundle> recovered = recoverInterruptedRecordings(library.path());
    QStringList names;
    for (const ProjectBundle &bundle : recovered)
        names.append(QFileInfo(bundle.url).completeBaseName());
    names.sort();
    // The list holds only the takes with a playable movie. Missing and Undecodable are absent from
    // it although their status changes too, as checked below.
    EXPECT_EQ(names, QStringList({ QStringLiteral("Complete"), QStringLiteral("Stale lock"), QStringLiteral("Truncated") }));

    const Project complete = bundles[QStringLiteral("Complete")].readProject();
    EXPECT_EQ(complete.status, ProjectStatus::recovered);
    ASSERT_EQ(complete.clips.size(), 1);
    EXPECT_NEAR(complete.clips[0].duration, 3.0, 0.05);
    EXPECT_FALSE(complete.clips[0].cameraFile);
    EXPECT_EQ(complete.clips[0].micFile, BundleFile::mic);
    EXPECT_FALSE(complete.edits.zooms.isEmpty());
    EXPECT_TRUE(bundles[QStringLiteral("Complete")].exists(BundleFile::thumbnail));
    EXPECT_TRUE(bundles[QStringLiteral("Complete")].exists(BundleFile::events));

    // The killed take lasts to its last readable frame, not to the end its cut-off fragment announced.
    const Project truncated = bundles[QStringLiteral("Truncated")].readProject();
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), { QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-count_packets"),
        QStringLiteral("-show_entries"), QStringLiteral("stream=nb_read_packets"), QStringLiteral("-of"), QStringLiteral("csv=p=0"),
        bundles[QStringLiteral("Truncated")].url + QStringLiteral("/screen.mov") });
    ASSERT_TRUE(probe.waitForFinished());
    // The packets that can be read, at 30 a second, give the expected length: 84 of them would be
    // 2.8 s. The check allows two frames either way.
    const int frames = probe.readAllStandardOutput().trimmed().toInt();
    ASSERT_GT(frames, 30);
    EXPECT_NEAR(truncated.clips[0].duration, frames / 30.0, 2 / 30.0); // the cut-off frames do not count
    EXPECT_LT(truncated.clips[0].duration, screenMovieDurationOfContainer(bundles[QStringLiteral("Truncated")]));
    EXPECT_TRUE(bundles[QStringLiteral("Truncated")].exists(BundleFile::thumbnail));

    // A take without a usable movie still leaves the recording state, with a length of zero and no
    // zooms or thumbnail. Otherwise each later run would pick it up again.
    for (const QString &name : { QStringLiteral("Missing"), QStringLiteral("Undecodable") }) {
        SCOPED_TRACE(name.toStdString());
        const Project project = bundles[name].readProject();
        EXPECT_EQ(project.status, ProjectStatus::recovered);
        EXPECT_EQ(project.clips[0].duration, 0);
        EXPECT_TRUE(project.edits.zooms.isEmpty());
        EXPECT_FALSE(bundles[name].exists(BundleFile::thumbnail));
    }

    // Another instance records into this take: it stays untouched.
    EXPECT_EQ(bundles[QStringLiteral("Locked")].readProject().status, ProjectStatus::recording);
    EXPECT_FALSE(bundles[QStringLiteral("Locked")].exists(BundleFile::thumbnail));
    EXPECT_EQ(readAll(unreadable.url + QStringLiteral("/project.json")), QByteArray("{\"status\": \"recording\", \"clips\": 3}"));

    recordingLock.reset();
    // The takes recovered before no longer have the status recording and the unreadable one is
    // passed over again, so Locked is the only one to come back.
    EXPECT_EQ(recoverInterruptedRecordings(library.path()).size(), 1); // the take is free now
}

TEST(ProjectUpkeep, AMovieCutOffMidPacketEndsAfterItsLastWholePicture)
{
    // A full disk stops a fragment's bytes part way through a picture: the file keeps only whole ones,
    // and the length measured is where a player's last picture ends.
    QTemporaryDir dir;
    const QString fragmented = dir.filePath(QStringLiteral("fragmented.mov"));
    ASSERT_TRUE(lavfiMovie(fragmented, QStringLiteral("testsrc2=s=320x180:r=30:d=3"),
        { QStringLiteral("-movflags"), QStringLiteral("delay_moov+default_base_moof"), QStringLiteral("-frag_duration"),
            QStringLiteral("1000000") }));
    const QString screen = dir.filePath(QStringLiteral("screen.mov"));
    ASSERT_TRUE(truncateCopy(fragmented, screen, 0.7));
    // Taken before the measuring, because playableScreenMovieDuration() also trims the file to
    // what can be played.
    const qint64 cutSize = QFileInfo(screen).size();

    const double duration = playableScreenMovieDuration(screen);
    EXPECT_LT(QFileInfo(screen).size(), cutSize);
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), { QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-select_streams"),
        QStringLiteral("v:0"), QStringLiteral("-show_entries"), QStringLiteral("packet=pts_time,duration_time"),
        QStringLiteral("-of"), QStringLiteral("csv=p=0"), screen });
    ASSERT_TRUE(probe.waitForFinished());
    // Each line holds a packet's start and duration. The movie ends at the sum of the last pair:
    // 2.000 and 0.033 would give 2.033 s.
    const QList<QByteArray> packets = probe.readAllStandardOutput().trimmed().split('\n');
    ASSERT_GT(packets.size(), 30);
    const QList<QByteArray> last = packets.last().split(',');
    ASSERT_EQ(last.size(), 2);
    EXPECT_NEAR(duration, last[0].toDouble() + last[1].toDouble(), 0.001);
    // A whole file is left as it is.
    const qint64 wholeSize = QFileInfo(fragmented).size();
    EXPECT_NEAR(playableScreenMovieDuration(fragmented), 3.0, 0.05);
    EXPECT_EQ(QFileInfo(fragmented).size(), wholeSize);
}

// The writing stopped inside a fragment's header (a box before its pictures): no reader opens the file
// until that box goes. A full disk's take and a killed one both keep the fragments before it.
TEST(ProjectUpkeep, AMovieCutInsideAFragmentHeaderKeepsTheFragmentsBefore)
{
    QTemporaryDir dir;
    const QString fragmented = dir.filePath(QStringLiteral("fragmented.mov"));
    ASSERT_TRUE(lavfiMovie(fragmented, QStringLiteral("testsrc2=s=320x180:r=30:d=3"),
        { QStringLiteral("-movflags"), QStringLiteral("delay_moov+default_base_moof"), QStringLiteral("-frag_duration"),
            QStringLiteral("1000000") }));
    // The third fragment's header, from the file's top-level boxes.
    const QByteArray bytes = readAll(fragmented);
    QList<qint64> fragments;
    // Walks from box to box: each begins with a big-endian length of four bytes, which counts the
    // box's own header, and then a type of four letters. A box at 100 with a length of 40 puts the
    // next one at 140.
    for (qint64 at = 0; at + 8 <= bytes.size();) {
        if (bytes.mid(at + 4, 4) == "moof")
            fragments.append(at);
        at += qFromBigEndian<quint32>(bytes.constData() + at);
    }
    // Three seconds in fragments of one second; the third header is the one to be torn.
    ASSERT_EQ(fragments.size(), 3);
    const qint64 cut = fragments[2];
    // All of that header but its last byte: a reader finds a fragment it cannot read and gives up.
    const qint64 torn = cut + qFromBigEndian<quint32>(bytes.constData() + cut) - 1;

    // Where the second fragment's last picture ends, as a player reads the file cut before the third.
    const QString before = dir.filePath(QStringLiteral("before.mov"));
    // A cut exactly where a box begins leaves a well-formed file of two fragments, which serves as
    // the reference.
    writeFile(before, bytes.left(cut));
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), { QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-select_streams"),
        QStringLiteral("v:0"), QStringLiteral("-show_entries"), QStringLiteral("packet=pts_time,duration_time"),
        QStringLiteral("-of"), QStringLiteral("csv=p=0"), before });
    ASSERT_TRUE(probe.waitForFinished());
    const QList<QByteArray> last = probe.readAllStandardOutput().trimmed().split('\n').last().split(',');
    ASSERT_EQ(last.size(), 2);
    const double twoFragments = last[0].toDouble() + last[1].toDouble();
    // Two fragments should come to about two seconds. Text that is no number would turn into 0 and
    // be caught here, before it is used as the expected length.
    ASSERT_GT(twoFragments, 1.5);

    const QString screen = dir.filePath(QStringLiteral("screen.mov"));
    writeFile(screen, bytes.left(torn));
    EXPECT_NEAR(playableScreenMovieDuration(screen), twoFragments, 0.001);
    // The measuring has removed the torn header as well, so the file now ends where the second
    // fragment does.
    EXPECT_EQ(QFileInfo(screen).size(), cut);

    QTemporaryDir library;
    const ProjectBundle bundle = ProjectBundle::create(library.path(), QStringLiteral("Killed"));
    Project project(QStringLiteral("Killed"), plainClip(0));
    project.status = ProjectStatus::recording;
    bundle.writeProject(project);
    // The same torn bytes go through the whole recovery, which has to find the same length and
    // still get a picture for the thumbnail.
    writeFile(bundle.url + QStringLiteral("/screen.mov"), bytes.left(torn));
    ASSERT_EQ(recoverInterruptedRecordings(library.path()).size(), 1);
    EXPECT_NEAR(bundle.readProject().clips[0].duration, twoFragments, 0.001);
    EXPECT_TRUE(bundle.exists(BundleFile::thumbnail));

    // What is no movie's boxes is left as it is.
    const QByteArray notAMovie(4096, 'x');
    writeFile(screen, notAMovie);
    // Read as a box, these bytes would claim a length of 0x78787878, about two billion, in a file
    // of 4096. The answer is zero and nothing is cut.
    EXPECT_EQ(playableScreenMovieDuration(screen), 0);
    EXPECT_EQ(readAll(screen), notAMovie);
}

TEST(ProjectUpkeep, RecoveryRunsOnAWorkerAndAnswersOnTheGuiThread)
{
    QTemporaryDir library;
    // The asynchronous call takes no folder, so the library's own directory is pointed at the
    // temporary one. The setting is shared by the whole process and is put back once the answer is
    // there.
    ProjectLibrary::setDirectoryOverride(library.path());
    const ProjectBundle bundle = ProjectBundle::create(library.path(), QStringLiteral("Take"));
    Project project(QStringLiteral("Take"), plainClip(0));
    project.status = ProjectStatus::recording;
    bundle.writeProject(project);
    ASSERT_TRUE(makeTestVideo(bundle.url + QStringLiteral("/screen.mov"), 1.0, 160, 90));

    QObject context;
    // Being optional, it tells an answer that has not come yet from an empty list.
    std::optional<QList<ProjectBundle>> result;
    bool onGuiThread = false;
    // The callback writes to locals of this test, so the test waits for it before going on.
    recoverInterruptedRecordingsAsync(&context, [&](QList<ProjectBundle> recovered) {
        // The context object belongs to the thread that runs the test, and the answer has to come
        // back on that one.
        onGuiThread = QThread::currentThread() == context.thread();
        result = recovered;
    });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 30000));
    ProjectLibrary::setDirectoryOverride(std::nullopt);
    EXPECT_TRUE(onGuiThread);
    EXPECT_EQ(*result, QList<ProjectBundle> { bundle });
    EXPECT_EQ(bundle.readProject().status, ProjectStatus::recovered);
}
