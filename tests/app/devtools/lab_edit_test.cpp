/*
 * Runs the lab edit command on throwaway bundles and compares what it prints with what it leaves
 * on disk. Most tests call labEdit directly and collect its lines through the callback; two start
 * the built program with -labedit to cover the command line and several processes at once. A run
 * takes the bundle's lock, reads the project, applies the colon-separated operations in order and
 * writes once at the end. An operation that doesn't fit is reported as unknown and the run goes
 * on, whereas a failure prints a single "labedit failed: " line and leaves project.json as it was.
 */
#include "app/devtools/lab_edit.h"

#include "core/model/overlay_lanes.h"
#include "core/model/recording_timeline.h"
#include "core/storage/project_bundle.h"
#include "support/storage_fixtures.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>
#include <sys/stat.h>

using namespace corvelle;

namespace {

// The crop covers the whole 1920 by 1080 picture. The name is what namesOf reads later to tell in
// which order the recordings ended up.
Clip recording(double duration, const QString &name)
{
    Clip clip(duration, Size{1920, 1080}, Rect{0, 0, 1920, 1080}, SourceKind::display, QStringLiteral("Display"));
    clip.name = name;
    return clip;
}

// A bundle whose recordings last the given durations, named A, B, C, ...
ProjectBundle makeBundle(const QString &folder, const QList<double> &durations)
{
    const ProjectBundle bundle = ProjectBundle::create(folder, QStringLiteral("Lab"));
    // The first recording goes in through the constructor and the others are appended behind it,
    // so durations must hold at least one value. With {10, 5}, A covers 0 to 10 and B covers 10 to
    // 15 on the combined timeline.
    Project project(QStringLiteral("Lab"), recording(durations.front(), QStringLiteral("A")));
    for (qsizetype i = 1; i < durations.size(); ++i)
        appendRecording(project, recording(durations[i], QString(QChar(char16_t('A' + i)))));
    bundle.writeProject(project);
    return bundle;
}

// A clip without a name gives an empty string instead of being left out, so the list has one entry
// per clip and its positions are clip indices.
QStringList namesOf(const Project &project)
{
    QStringList names;
    for (const Clip &clip : project.clips)
        names << clip.name.value_or(QString());
    return names;
}

// A file that can't be opened reads as empty, so a comparison of two results means something only
// if the first was taken from a file that exists.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Upper-case digits only: QUuid's own lower-case text would not match, so this also checks how
// lane ids are printed.
const QString kUuid = QStringLiteral("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");

} // namespace

TEST(LabEdit, CommandLineExampleMovesTheEditsWithTheirRecording)
{
    QTemporaryDir dir;
    const ProjectBundle bundle = makeBundle(dir.path(), {10, 5});
    QProcess process;
    process.start(QStringLiteral(CORVELLE_BINARY_DIR "/bin/corvelle"),
                  {QStringLiteral("-labedit"), bundle.url, QStringLiteral("cut:2:3"), QStringLiteral("speed:5:7:2"),
                   QStringLiteral("move:0:1")});
    // The program has to exit by itself after the edit; the project is read back only once the
    // process is done.
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0);
    // The combined length is 10 + 5, with neither the cut nor the speed change taken off. cut and
    // speed print no line of their own when they succeed.
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()),
              QStringLiteral("move 0\u21921: true\nsaved; recordings 2, combined 15.0 s\n"));

    const Project project = bundle.readProject();
    EXPECT_EQ(namesOf(project), (QStringList{"B", "A"}));
    ASSERT_EQ(project.edits.cuts.size(), 1);
    // The operations ran in order, so cut and speed were placed while A still began at 0. The move
    // puts B's 5 s in front and A's edits shift along with it: the cut goes from 2–3 to 7–8, the
    // speed range from 5–7 to 10–12.
    EXPECT_EQ(project.edits.cuts[0], TimeRange(7, 8));
    ASSERT_EQ(project.edits.speeds.size(), 1);
    EXPECT_EQ(project.edits.speeds[0].start, 10);
    EXPECT_EQ(project.edits.speeds[0].end, 12);
    EXPECT_EQ(project.edits.speeds[0].speed, 2);
    EXPECT_TRUE(project.edits.speeds[0].smoothCursor);
}

TEST(LabEdit, OperationTable)
{
    // One row is one run on a fresh bundle. The lines are regular expressions for whole printed
    // lines, so dots in numbers must be escaped; check then compares the project as read before
    // and after the run.
    struct Case {
        const char *name;
        QStringList ops;
        // Patterns of the printed lines, in order; the summary line is always expected last.
        QStringList lines;
        std::function<void(const Project &before, const Project &after, const ProjectBundle &)> check;
    };
    // Made once outside the loop, because two rows name this movie in their operations and it must
    // outlast every run.
    QTemporaryDir media;
    const QString movie = media.filePath(QStringLiteral("pattern.mov"));
    ASSERT_TRUE(test::makeTestVideo(movie, 0.5));
    // The run still ends with its summary line; what it saved must equal what it read.
    const auto unchanged = [](const Project &before, const Project &after, const ProjectBundle &) {
        EXPECT_EQ(after, before);
    };
    // The three recordings last 10 + 5 + 3 = 18 s. Rows that add cuts, speeds or overlays expect
    // this same line, since the sum takes in neither edits nor overlay clips.
    const QString summary3 = QStringLiteral("saved; recordings 3, combined 18\\.0 s");
    // An operation is taken only if its name, letter case and number of pieces fit; otherwise it
    // is printed back as unknown. Indices differ by operation: a move to a place that doesn't
    // exist is tried and printed as false, while an overlay of recording -1 or 3, with 0 to 2
    // present, counts as unknown. Huge values such as 1e300 have to be refused before they become
    // an index, because converting a double outside the integer's range is undefined in C++.
    const Case cases[] = {
        {"no operation fits", {"bogus", "cut:1", "speed:1:2", "move:1", "Move:0:1"},
         {"unknown op bogus", "unknown op cut:1", "unknown op speed:1:2", "unknown op move:1", "unknown op Move:0:1", summary3},
         unchanged},
        {"an unparsable piece is dropped", {"move:a:1:2"}, {"move 1\u21922: true", summary3},
         [](const Project &, const Project &after, const ProjectBundle &) {
             // Dropping "a" leaves move:1:2, so B goes from index 1 to 2 and C moves up.
             EXPECT_EQ(namesOf(after), (QStringList{"A", "C", "B"}));
         }},
        {"an impossible move changes nothing", {"move:0:5", "move:-1:0"},
         {"move 0\u21925: false", "move -1\u21920: false", summary3}, unchanged},
        {"indices are truncated toward zero", {"move:1.9:-0.5"}, {"move 1\u21920: true", summary3},
         [](const Project &, const Project &after, const ProjectBundle &) {
             // 1.9 becomes 1 and -0.5 becomes 0, so B moves to the front. Rounding down would have
             // made the target -1, an impossible move.
             EXPECT_EQ(namesOf(after), (QStringList{"B", "A", "C"}));
         }},
        {"a cut is ordered", {"cut:5:3"}, {summary3},
         [](const Project &, const Project &after, const ProjectBundle &) {
             EXPECT_EQ(after.edits.cuts, (QList<TimeRange>{TimeRange(3, 5)}));
         }},
        {"speed with and without smoothing", {"speed:1:4:2", "speed:6:5:3:0", "speed:7:8:1.5:2:9"}, {summary3},
         [](const Project &, const Project &after, const ProjectBundle &) {
             // The number after the factor is smoothing: left out it is on, 0 turns it off, and 2
             // counts as on. The 9 at the end of the third operation doesn't make it unknown.
             ASSERT_EQ(after.edits.speeds.size(), 3);
             EXPECT_EQ(after.edits.speeds[0].range(), TimeRange(1, 4));
             EXPECT_EQ(after.edits.speeds[0].speed, 2);
             EXPECT_TRUE(after.edits.speeds[0].smoothCursor);
             EXPECT_FALSE(after.edits.speeds[0].muteAudio);
             // Unlike a cut, whose ends are put in order, 6 to 5 stays reversed here.
             EXPECT_EQ(after.edits.speeds[1].start, 6) << "start and end are taken unchanged";
             EXPECT_EQ(after.edits.speeds[1].end, 5);
             EXPECT_FALSE(after.edits.speeds[1].smoothCursor);
             EXPECT_TRUE(after.edits.speeds[2].smoothCursor);
             // Each speed edit needs an id of its own, even when several come from one run.
             EXPECT_NE(after.edits.speeds[0].id, after.edits.speeds[2].id);
         }},
        {"an overlay copy of a recording", {"overlay:0:2:3"},
         {"overlay lane " + kUuid + " at 2\\.0 for 3\\.0 s \u2192 plays 2\\.0\u20135\\.0", summary3},
         [](const Project &before, const Project &after, const ProjectBundle &) {
             // overlay:0:2:3 takes recording 0, places it at 2 s and lets it play 3 s, hence the
             // printed 2.0–5.0. It goes to an overlay lane and not among the recordings, so clips
             // stays equal.
             EXPECT_EQ(after.clips, before.clips) << "the summary counts recordings only";
             const QList<OverlayPlacement> placements = overlayPlacements(after);
             ASSERT_EQ(placements.size(), 1);
             EXPECT_EQ(placements[0].clip.name, QStringLiteral("Overlay clip"));
             // The copy points to the recording's media file instead of duplicating it, but has an
             // id of its own.
             EXPECT_EQ(placements[0].clip.screenFile, before.clips[0].screenFile);
             EXPECT_NE(placements[0].clip.id, before.clips[0].id);
         }},
        {"overlayfile with three pieces fits no row", {"overlayfile:/x.mov:1"}, {"unknown op overlayfile:/x.mov:1", summary3},
         unchanged},
        {"an overlay file is copied into the bundle", {"overlayfile:" + movie + ":1:2"},
         {"overlay file \u2192 plays 1\\.0\u20133\\.0 lane " + kUuid, summary3},
         [](const Project &, const Project &after, const ProjectBundle &bundle) {
             const QList<OverlayPlacement> placements = overlayPlacements(after);
             ASSERT_EQ(placements.size(), 1);
             const Clip &clip = placements[0].clip;
             // The clip's name isn't the file's; the file name is kept in sourceName.
             EXPECT_EQ(clip.name, QStringLiteral("Test pattern"));
             EXPECT_EQ(clip.sourceKind, SourceKind::imported);
             EXPECT_EQ(clip.sourceName, QStringLiteral("pattern.mov"));
             EXPECT_EQ(clip.pixelSize, (Size{1920, 1080}));
             // The length is the 2 given in the operation, which with the start at 1 gives the
             // printed end of 3.0.
             EXPECT_EQ(clip.duration, 2);
             // The folder is named after the clip's id in upper case without braces, so two
             // overlay files of the same name don't collide in the bundle.
             const QString folder = "clips/" + clip.id.toString(QUuid::WithoutBraces).toUpper();
             EXPECT_EQ(clip.screenFile, folder + "/screen.mov");
             EXPECT_EQ(clip.eventsFile, folder + "/events.json");
             // Only the movie is checked on disk; for the events file it is just the path that
             // counts.
             EXPECT_TRUE(bundle.exists(clip.screenFile));
         }},
        // Non-finite and out-of-range numbers are refused one operation at a time.
        {"non-finite and out-of-range numbers", {"move:inf:0", "move:nan:1", "move:1e300:0", "move:0:-1e19",
                                                 "overlay:-1:0:1", "overlay:3:0:1", "overlay:nan:0:1", "overlay:0:inf:1",
                                                 "overlay:0:1:nan", "cut:inf:2", "cut:1:nan", "speed:0:1:nan",
                                                 "speed:-inf:1:2", "speed:0:1:2:nan", "overlayfile:" + movie + ":nan:1"},
         {"unknown op move:inf:0", "unknown op move:nan:1", "unknown op move:1e300:0", "unknown op move:0:-1e19",
          "unknown op overlay:-1:0:1", "unknown op overlay:3:0:1", "unknown op overlay:nan:0:1",
          "unknown op overlay:0:inf:1", "unknown op overlay:0:1:nan", "unknown op cut:inf:2", "unknown op cut:1:nan",
          "unknown op speed:0:1:nan", "unknown op speed:-inf:1:2", "unknown op speed:0:1:2:nan",
          "unknown op overlayfile:" + QRegularExpression::escape(movie) + ":nan:1", summary3},
         unchanged},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const ProjectBundle bundle = makeBundle(dir.path(), {10, 5, 3});
        // Read back from disk rather than kept from makeBundle, so that both sides of the
        // comparison have been through the same write and read.
        const Project before = bundle.readProject();
        QStringList printed;
        DevCommands::labEdit(bundle, c.ops, [&](const QString &line) { printed << line; });
        // The counts must agree before c.lines is indexed by the printed lines. The ASSERT leaves
        // the whole test, so later rows don't run after a mismatch.
        ASSERT_EQ(printed.size(), c.lines.size()) << c.name << ": " << printed.join('\n').toStdString();
        for (qsizetype i = 0; i < printed.size(); ++i) {
            // Anchored at both ends, so extra text around an expected line fails too.
            const QRegularExpression pattern(QRegularExpression::anchoredPattern(c.lines[i]));
            EXPECT_TRUE(pattern.match(printed[i]).hasMatch()) << c.name << ": " << printed[i].toStdString();
        }
        c.check(before, bundle.readProject(), bundle);
    }
}

TEST(LabEdit, FailuresWriteNothing)
{
    QTemporaryDir dir;
    const ProjectBundle bundle = makeBundle(dir.path(), {10, 5});
    const QByteArray before = fileBytes(bundle.url + "/project.json");
    QStringList printed;
    // The failing operation stands between two good ones: the cut before it shows that changes
    // already made are dropped, and the single printed line shows that the run stops there without
    // a summary.
    DevCommands::labEdit(bundle, {"cut:1:2", "overlayfile:" + dir.filePath("missing.mov") + ":1:2", "cut:3:4"},
                         [&](const QString &line) { printed << line; });
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(printed[0].startsWith("labedit failed: ")) << printed[0].toStdString();
    EXPECT_EQ(fileBytes(bundle.url + "/project.json"), before) << "no change of the run is kept";
    // The overlay's folder is made before the copy, so a missing source leaves an empty folder
    // behind although project.json is unchanged.
    const QStringList folders = QDir(bundle.url + "/clips").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(folders.size(), 1) << "the created folder stays";
    EXPECT_TRUE(QDir(bundle.url + "/clips/" + folders[0]).isEmpty());

    printed.clear();
    // With no bundle at that path the run must fail without creating a project there.
    DevCommands::labEdit(ProjectBundle(dir.filePath("none.corvelle")), {"cut:1:2"}, [&](const QString &line) { printed << line; });
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(printed[0].startsWith("labedit failed: "));
    EXPECT_FALSE(QFile::exists(dir.filePath("none.corvelle/project.json")));
}

// Only a movie becomes an overlay clip: a still, an empty file or a device is refused before the copy.
TEST(LabEdit, OverlayFileTakesMoviesOnly)
{
    QTemporaryDir dir;
    const ProjectBundle bundle = makeBundle(dir.path(), {10});
    const QByteArray before = fileBytes(bundle.url + "/project.json");
    QFile empty(dir.filePath("empty.mov"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    QImage still(32, 32, QImage::Format_RGB32);
    still.fill(Qt::green);
    // PNG data under a movie's name, so the refusal has to come from the content. The format is
    // given outright because QImage would otherwise choose it by the suffix, and "mov" is no image
    // format.
    ASSERT_TRUE(still.save(dir.filePath("still.mov"), "PNG"));
    // /dev/zero never reaches an end, so a copy begun from it would not finish; this row returns
    // only because the source is refused first. The name is the last part of the path, which is
    // all that the message shows.
    const struct {
        QString source;
        QString name;
    } cases[] = {{"/dev/zero", "zero"}, {dir.filePath("empty.mov"), "empty.mov"}, {dir.filePath("still.mov"), "still.mov"}};
    for (const auto &c : cases) {
        QStringList printed;
        DevCommands::labEdit(bundle, {"overlayfile:" + c.source + ":0:1"}, [&](const QString &line) { printed << line; });
        EXPECT_EQ(printed, QStringList{"labedit failed: \u201C" + c.name + "\u201D isn't a video Wendlow can open."});
        EXPECT_EQ(fileBytes(bundle.url + "/project.json"), before);
    }

    // A copy that runs out of room names the cause.
    const QString movie = dir.filePath("movie.mov");
    ASSERT_TRUE(test::makeTestVideo(movie, 0.5));
    QStringList printed;
    {
        // The movie is written before the limit starts and the limit's object lives for this one
        // run, so it is the copy into the bundle that hits it.
        const test::FileSizeLimit limit(64);
        DevCommands::labEdit(bundle, {"overlayfile:" + movie + ":0:1"}, [&](const QString &line) { printed << line; });
    }
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(printed[0].startsWith("labedit failed: Couldn't copy \u201C" + movie + "\u201D to \u201C")) << printed[0].toStdString();
    // This is the system's text for EFBIG. The paths in between include the new clip's folder,
    // whose id differs on each run, so only the start and the end of the line are compared.
    EXPECT_TRUE(printed[0].endsWith("\u201D: File too large")) << printed[0].toStdString();
}

// Parallel runs each hold the bundle's lock for their read, change and write: no edit is lost.
TEST(LabEdit, ParallelRunsKeepEveryEdit)
{
    QTemporaryDir dir;
    const ProjectBundle bundle = makeBundle(dir.path(), {60});
    // Held by pointer because a QProcess can be neither copied nor moved. All ten are started
    // before the first is waited for, so that their runs overlap.
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < 10; ++i) {
        auto process = std::make_unique<QProcess>();
        // The cuts are 0–1, 5–6 and so on up to 45–46: all within the 60 s recording and none
        // touching another, so ten edits must give ten separate cuts.
        process->start(QStringLiteral(CORVELLE_BINARY_DIR "/bin/corvelle"),
                       {"-labedit", bundle.url, QStringLiteral("cut:%1:%2").arg(i * 5).arg(i * 5 + 1)});
        runs.push_back(std::move(process));
    }
    for (auto &process : runs) {
        ASSERT_TRUE(process->waitForFinished(60000));
        EXPECT_TRUE(process->readAllStandardOutput().startsWith("saved;"));
    }
    // If two runs had read the same project, the later write would have dropped the other's cut
    // and the count would be below ten.
    EXPECT_EQ(bundle.readProject().edits.cuts.size(), 10);
    EXPECT_FALSE(QFile::exists(bundle.url + "/project.json.lock"));
}

TEST(LabEdit, TrailingSlashKeepsTheBundleName)
{
    // The last part of a path that ends in a slash is empty, yet the message must still name
    // Empty.corvelle. The folder exists but holds no project, which makes the run fail with the
    // bundle's name in the text.
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("Empty.corvelle"));
    QStringList printed;
    DevCommands::labEdit(ProjectBundle(dir.filePath("Empty.corvelle/")), {"cut:1:2"},
                         [&](const QString &line) { printed << line; });
    EXPECT_EQ(printed, QStringList{"labedit failed: Empty.corvelle has no project.json."});
}

// A lock that is no live lock of ours never makes a run wait for good: one that is not a regular file is
// refused at once, a broken one (empty, unreadable, not a lock's lines) is taken over, and a holder that
// may be alive (another host's) is waited for a few seconds.
TEST(LabEdit, LockFilesThatAreNoLiveLock)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("target");
    test::writeFile(target, "a file");
    // Sets a file's time back by a minute, so the rows that expect a takeover present an old lock
    // and not one written this instant.
    const auto old = [](const QString &path) {
        test::setModified(path, QDateTime::currentDateTimeUtc().addSecs(-60));
    };
    enum class Outcome { saved, notRegular, busy };
    // make puts the lock in place at the path it gets. Opening a FIFO for reading blocks until a
    // writer comes and /dev/zero has no end, so the kind of file must be checked before anything
    // is read. The unreadable row holds even for root, who can read it regardless: "x" is no valid
    // lock content either.
    const struct {
        const char *name;
        std::function<void(const QString &)> make;
        Outcome outcome;
    } cases[] = {
        {"empty", [&](const QString &p) { test::writeFile(p, ""); old(p); }, Outcome::saved},
        {"random bytes", [&](const QString &p) { test::writeFile(p, QByteArray("\x9f\x01zz\xff\n\x02", 7)); old(p); }, Outcome::saved},
        {"unreadable", [&](const QString &p) { test::writeFile(p, "x"); ::chmod(QFile::encodeName(p).constData(), 0); old(p); }, Outcome::saved},
        {"a folder", [](const QString &p) { QDir().mkpath(p); }, Outcome::notRegular},
        {"a FIFO", [](const QString &p) { ::mkfifo(QFile::encodeName(p).constData(), 0600); }, Outcome::notRegular},
        {"a symlink to a file", [&](const QString &p) { QFile::link(target, p); }, Outcome::notRegular},
        {"a symlink to /dev/zero", [](const QString &p) { QFile::link("/dev/zero", p); }, Outcome::notRegular},
        {"another host's", [](const QString &p) { test::writeFile(p, "1\ncorvelle\nelsewhere.example\n"); }, Outcome::busy},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir bundleDir;
        const ProjectBundle bundle = makeBundle(bundleDir.path(), {10});
        const QString lock = bundle.url + "/project.json.lock";
        // The lock goes in after makeBundle, as the bundle's folder has to exist first, and before
        // the clock starts, so that only the run is timed.
        c.make(lock);
        QStringList printed;
        QElapsedTimer clock;
        clock.start();
        DevCommands::labEdit(bundle, {"cut:1:2"}, [&](const QString &line) { printed << line; });
        const qint64 elapsed = clock.elapsed();
        switch (c.outcome) {
        case Outcome::saved:
            EXPECT_EQ(printed.join("|").toStdString(), "saved; recordings 1, combined 10.0 s");
            // A lock that was taken over is removed at the end like one of the run's own.
            EXPECT_FALSE(QFileInfo(lock).exists());
            break;
        case Outcome::notRegular:
            EXPECT_EQ(printed.join("|").toStdString(), "labedit failed: Couldn't edit \u201CLab.corvelle\u201D: its lock file isn't a regular file.");
            EXPECT_LT(elapsed, 4000); // at once: not after the 5 s wait for a busy lock
            break;
        case Outcome::busy:
            EXPECT_EQ(printed.join("|").toStdString(), "labedit failed: Couldn't edit \u201CLab.corvelle\u201D: another program is editing it.");
            // The wait for a busy lock is 5 s: the lower bound shows that the run did wait, the
            // upper one that it gave up instead of going on.
            EXPECT_GE(elapsed, 4500);
            EXPECT_LT(elapsed, 8000);
            break;
        }
        // A refused run must leave the project without the cut.
        if (c.outcome != Outcome::saved) {
            EXPECT_TRUE(bundle.readProject().edits.cuts.isEmpty());
        }
    }
}

// An overlay's folder is made through the bundle's resolver: a "clips" symlink out of the bundle is
// refused and nothing is written on either side.
TEST(LabEdit, OverlayFileStaysInsideTheBundle)
{
    QTemporaryDir dir;
    const ProjectBundle bundle = makeBundle(dir.path(), {10});
    const QString outside = dir.filePath("outside");
    QDir().mkpath(outside);
    // QFile::link doesn't replace an existing entry, so this works only because makeBundle creates
    // no clips folder.
    ASSERT_TRUE(QFile::link(outside, bundle.url + "/clips"));
    const QString movie = dir.filePath("movie.mov");
    ASSERT_TRUE(test::makeTestVideo(movie, 0.5));
    const QByteArray before = fileBytes(bundle.url + "/project.json");
    QStringList printed;
    DevCommands::labEdit(bundle, {"overlayfile:" + movie + ":0.5:1"}, [&](const QString &line) { printed << line; });
    ASSERT_EQ(printed.size(), 1);
    // The clip's id in the middle of the path changes from run to run, so the line is checked at
    // its start and its end.
    EXPECT_TRUE(printed[0].startsWith("labedit failed: Couldn't write clips/")) << printed[0].toStdString();
    EXPECT_TRUE(printed[0].endsWith(": it leads outside the project.")) << printed[0].toStdString();
    // Not even the overlay's empty folder may appear at the link's target.
    EXPECT_TRUE(QDir(outside).isEmpty());
    EXPECT_EQ(fileBytes(bundle.url + "/project.json"), before);
}
