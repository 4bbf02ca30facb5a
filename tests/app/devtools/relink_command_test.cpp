/*
 * Runs the -relink command in a child process on small bundles in temporary folders, and judges it
 * by its exit status, the line it prints and the bytes on disk. Each test writes a project, keeps
 * the bytes of the files that must survive, runs the command and compares them again. The cases go
 * from a missing recording that is filled in, through refused media and projects, to a copy that
 * breaks off and destinations that belong to something else.
 */
#include "core/model/project.h"
#include "core/storage/project_bundle.h"

#include "support/corvelle_process.h"
#include "support/storage_fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace corvelle;

namespace {

using test::CorvelleRun;

// Standard output and the exit status come back together, since failures are reported on standard
// output too.
CorvelleRun relinkCommand(const QString &bundle, const QString &media)
{
    return test::runCorvelle({QStringLiteral("-relink"), bundle, media});
}

// Writes only project.json. The clip keeps its default screen file name, but no recording is put
// there, so it counts as missing until a test makes one.
ProjectBundle bundleWithOneRecording(const QString &folder)
{
    const ProjectBundle bundle = ProjectBundle::create(folder, QStringLiteral("Relink"));
    Clip clip(1.0, Size{160, 90}, Rect{}, SourceKind::display, QStringLiteral("Display"));
    bundle.writeProject(Project(QStringLiteral("Relink"), clip));
    return bundle;
}

} // namespace

TEST(RelinkCommand, ReplacesAMissingScreenRecording)
{
    QTemporaryDir dir;
    const ProjectBundle bundle = bundleWithOneRecording(dir.path());
    const QString video = dir.filePath(QStringLiteral("video.mov"));
    ASSERT_TRUE(test::makeTestVideo(video));
    // Read before the command runs, to show that relinking replaces the media without rewriting
    // the project.
    const QByteArray before = test::readAll(bundle.url + QStringLiteral("/project.json"));

    const CorvelleRun run = relinkCommand(bundle.url, video);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, QStringLiteral("relinked screen.mov exists=true\n"));
    // The file is copied byte for byte and not encoded again.
    EXPECT_EQ(test::readAll(bundle.url + QStringLiteral("/screen.mov")), test::readAll(video));
    EXPECT_EQ(test::readAll(bundle.url + QStringLiteral("/project.json")), before) << "project.json is left alone";
}

// Every failure here ends with status 1 and one line that begins with "relink failed: ". What
// differs is the reason: media that is no video, a project without a clip, and a bundle that does
// not exist.
TEST(RelinkCommand, FailuresAndTheirStatus)
{
    QTemporaryDir dir;
    const ProjectBundle bundle = bundleWithOneRecording(dir.path());
    const QString notes = dir.filePath(QStringLiteral("notes.txt"));
    test::writeFile(notes, "just text");
    CorvelleRun run = relinkCommand(bundle.url, notes);
    EXPECT_EQ(run.status, 1);
    // The message quotes the file's name only, without its folder.
    EXPECT_EQ(run.out, QStringLiteral("relink failed: \u201cnotes.txt\u201d isn't a video Wendlow can open.\n"));

    const ProjectBundle empty = ProjectBundle::create(dir.path(), QStringLiteral("Empty"));
    empty.writeProject(Project(QStringLiteral("Empty"), std::nullopt));
    // The media is the same text file as before, yet the answer is "no clip": the project is
    // checked before the media.
    run = relinkCommand(empty.url, notes);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, QStringLiteral("relink failed: no clip\n"));

    // The reason for a missing bundle is left open; only the start and the single line break are
    // fixed.
    run = relinkCommand(dir.filePath(QStringLiteral("none")), notes);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("relink failed: "))) << run.out.toStdString();
    EXPECT_EQ(run.out.count(QLatin1Char('\n')), 1);
}

// A copy that breaks off halfway must not cost the user the recording already in the bundle.
TEST(RelinkCommand, AFailedCopyLeavesTheOldFile)
{
    QTemporaryDir dir;
    const ProjectBundle bundle = bundleWithOneRecording(dir.path());
    const QString old = bundle.url + QStringLiteral("/screen.mov");
    // The old recording is shorter and smaller than the new one, so their bytes differ and a
    // replaced file would be noticed.
    ASSERT_TRUE(test::makeTestVideo(old, 0.2, 32, 32));
    const QByteArray oldBytes = test::readAll(old);
    const QString video = dir.filePath(QStringLiteral("video.mov"));
    ASSERT_TRUE(test::makeTestVideo(video, 2.0));
    // Declared outside the block because the result is still needed after the limit has gone.
    CorvelleRun run;
    {
        // The child inherits the limit: every write past 512 bytes fails.
        test::FileSizeLimit limit(512);
        run = relinkCommand(bundle.url, video);
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("relink failed: Couldn't copy"))) << run.out.toStdString();
    // Equal bytes rule out both a replaced file and one cut off at the limit.
    EXPECT_EQ(test::readAll(old), oldBytes);
}

// The destination is the clip's own screen file and none of the project's other files: a screen file name
// that leads to project.json, the clip's microphone or another clip's recording is refused.
TEST(RelinkCommand, NeverReplacesTheProjectsOtherFiles)
{
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("video.mov"));
    // A real video, so the refusal below has to come from the destination and not from the media.
    ASSERT_TRUE(test::makeTestVideo(video, 0.2, 32, 32));
    // The third name is spelled differently from the other clip's "other.mov" but leads to the
    // same file, so comparing the names as text would let it through.
    for (const QString &screen : {QStringLiteral("project.json"), QStringLiteral("mic.m4a"), QStringLiteral("./other.mov")}) {
        SCOPED_TRACE(screen.toStdString());
        // A new bundle for each name, so one case cannot spoil the files of the next.
        QTemporaryDir bundleDir;
        const ProjectBundle bundle = ProjectBundle::create(bundleDir.path(), QStringLiteral("Relink"));
        Clip clip(1.0, Size{160, 90}, Rect{}, SourceKind::display, QStringLiteral("Display"));
        clip.screenFile = screen;
        clip.micFile = QStringLiteral("mic.m4a");
        Project project(QStringLiteral("Relink"), clip);
        Clip other(1.0, Size{160, 90}, Rect{}, SourceKind::display, QStringLiteral("Display"));
        other.screenFile = QStringLiteral("other.mov");
        // The second clip gets its own events file as well, so that the two clips do not share one
        // by default.
        other.eventsFile = QStringLiteral("other.json");
        project.clips.append(other);
        bundle.writeProject(project);
        test::writeFile(bundle.url + QStringLiteral("/mic.m4a"), "microphone");
        test::writeFile(bundle.url + QStringLiteral("/other.mov"), "other recording");
        // Read after all the files are written, just before the run, so a difference can only come
        // from the command.
        const QByteArray projectBytes = test::readAll(bundle.url + QStringLiteral("/project.json"));

        const CorvelleRun run = relinkCommand(bundle.url, video);
        // The message repeats the name as the project stores it, so "./other.mov" keeps its "./".
        EXPECT_EQ(run.out.toStdString(), QStringLiteral("relink failed: Couldn't copy the file into the project. The clip's "
                                                        "screen file %1 is another of the project's files.\n")
                                             .arg(screen)
                                             .toStdString());
        // All three files are checked in each case, not only the one that the screen name leads
        // to.
        EXPECT_EQ(test::readAll(bundle.url + QStringLiteral("/project.json")), projectBytes);
        EXPECT_EQ(test::readAll(bundle.url + QStringLiteral("/mic.m4a")), "microphone");
        EXPECT_EQ(test::readAll(bundle.url + QStringLiteral("/other.mov")), "other recording");
    }
}
