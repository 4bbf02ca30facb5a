/*
 * Checks how a bundle takes in a replacement screen recording, how a video is told from other
 * files, and which files a bundle counts as its own. relinkScreen first asks whether the chosen
 * file is a video, then copies it into the bundle under the clip's screenFile, and reports trouble
 * by throwing RelinkError. The tests compare whole file contents and folder listings, so that a
 * half-finished copy or a leftover temporary file shows up. The media files are shared by the
 * tests, while each test makes its own bundle.
 */
#include "core/storage/project_bundle.h"

#include "core/storage/relink_error.h"
#include "core/storage/video_probe.h"
#include "support/storage_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

using namespace corvelle;
using corvelle::test::readAll;
using corvelle::test::writeFile;

namespace {

// Media made once for the whole program: a short video, an audio-only file, a PNG and a text file.
struct Media {
    // Declared first because the paths below are built from it.
    QTemporaryDir dir;
    QString video = dir.filePath(QStringLiteral("take.mov"));
    QString other = dir.filePath(QStringLiteral("other.mp4"));
    QString audio = dir.filePath(QStringLiteral("voice.m4a"));
    QString text = dir.filePath(QStringLiteral("notes.txt"));
    QString image = dir.filePath(QStringLiteral("still.png"));
    // Stays false when a media file could not be made. Tests that use the media assert it first,
    // so a missing encoder shows as that and not as a puzzling relink failure.
    bool ready = false;

    Media()
    {
        writeFile(text, "just some notes\n");
        QImage png(8, 8, QImage::Format_ARGB32);
        png.fill(Qt::red);
        png.save(image);
        // The chain stops at the first file that fails. Two videos are needed because the relink
        // tests tell by content which one was copied last.
        ready = test::makeTestVideo(video, 0.5) && test::makeTestVideo(other, 0.5, 64, 48)
            && test::makeTestAudio(audio, 0.5);
    }
};

const Media &media()
{
    // Built on the first call and kept until the program ends, when its temporary folder is
    // removed. Callers share these files and must leave them unchanged.
    static const Media instance;
    return instance;
}

// Turns the expected exception into a value that EXPECT_EQ can compare. message is written only
// when a RelinkError is caught; other exceptions pass through to the test framework.
RelinkError::Kind relinkFailure(
    const ProjectBundle &bundle, const Clip &clip, const QString &file, QString *message = nullptr)
{
    try {
        bundle.relinkScreen(clip, file);
    } catch (const RelinkError &error) {
        if (message)
            *message = error.message();
        return error.kind();
    }
    ADD_FAILURE() << "relink succeeded";
    // Reached only after the failure above is recorded. The value merely satisfies the return
    // type, so a test that expects copyFailed still fails.
    return RelinkError::Kind::copyFailed;
}

} // namespace

TEST(VideoProbe, TellsMoviesFromOtherFiles)
{
    ASSERT_TRUE(media().ready) << "ffmpeg could not make the test media";
    EXPECT_TRUE(VideoProbe::hasVideoTrack(media().video));
    EXPECT_TRUE(VideoProbe::hasVideoTrack(media().other));
    // Being a readable media file isn't enough: the audio file has no video track. The image must
    // be refused as well, although FFmpeg presents a PNG as a video stream.
    EXPECT_FALSE(VideoProbe::hasVideoTrack(media().audio));
    EXPECT_FALSE(VideoProbe::hasVideoTrack(media().text));
    EXPECT_FALSE(VideoProbe::hasVideoTrack(media().image));
    // A missing file and a folder give a plain false, not an exception.
    EXPECT_FALSE(VideoProbe::hasVideoTrack(media().dir.filePath(QStringLiteral("missing.mov"))));
    EXPECT_FALSE(VideoProbe::hasVideoTrack(media().dir.path()));
}

TEST(ScreenRelink, ReplacesTheScreenFileByACopy)
{
    ASSERT_TRUE(media().ready);
    QTemporaryDir dir;
    const ProjectBundle bundle = ProjectBundle::create(dir.path(), QStringLiteral("Demo"));
    const Clip clip(3, Size { 160, 90 }, Rect {}, SourceKind::display, QStringLiteral("D"));
    bundle.writeProject(Project(QStringLiteral("Demo"), clip));
    // Kept to show later that relinking changes only the screen file and never rewrites the
    // project document.
    const QByteArray document = readAll(bundle.url + QStringLiteral("/project.json"));

    // A missing screen file is replaced; the chosen file stays where it is.
    bundle.relinkScreen(clip, media().video);
    EXPECT_EQ(readAll(bundle.url + QStringLiteral("/screen.mov")), readAll(media().video));
    EXPECT_TRUE(QFileInfo::exists(media().video));
    // An existing one too.
    bundle.relinkScreen(clip, media().other);
    EXPECT_EQ(readAll(bundle.url + QStringLiteral("/screen.mov")), readAll(media().other));
    EXPECT_EQ(readAll(bundle.url + QStringLiteral("/project.json")), document);
    // The two are project.json and screen.mov. QDir::Hidden matters here, since the temporary
    // copies have names that begin with a dot and would otherwise go unseen.
    EXPECT_EQ(QDir(bundle.url).entryList(QDir::Files | QDir::Hidden).size(), 2)
        << "no temporary file is left";

    // The application may answer the video question for every relink.
    setDefaultVideoCheck([](const QString &) { return false; });
    QString message;
    // The same video was accepted above, so the refusal can only come from the replaced default
    // check.
    EXPECT_EQ(relinkFailure(bundle, clip, media().video, &message), RelinkError::Kind::notAVideo);
    // The default check is shared by the whole program. Without this reset the relinks that
    // follow, in this test and in later ones, would be refused.
    setDefaultVideoCheck({});
    EXPECT_NO_THROW(bundle.relinkScreen(clip, media().other));

    // Its own screen file, even spelled with "..", is left alone.
    const QString roundabout = dir.path() + QStringLiteral("/Demo.corvelle/../Demo.corvelle/screen.mov");
    // The check passed here says yes to everything, so it can't be what protects the file. The
    // path leaves the bundle and comes back to the same screen.mov, which must be recognised
    // before source and destination are treated as two files.
    bundle.relinkScreen(clip, roundabout, [](const QString &) { return true; });
    EXPECT_EQ(readAll(bundle.url + QStringLiteral("/screen.mov")), readAll(media().other));
}

TEST(ScreenRelink, StagedClipFolderIsRecreated)
{
    ASSERT_TRUE(media().ready);
    QTemporaryDir dir;
    const ProjectBundle bundle = ProjectBundle::create(dir.path(), QStringLiteral("Demo"));
    Clip clip(3, Size { 160, 90 }, Rect {}, SourceKind::display, QStringLiteral("D"));
    // Gives clips/<ID>/screen.mov with the clip's id in capitals. Nothing in this test creates
    // that folder, so relinkScreen has to make it before it can copy.
    clip.screenFile = QStringLiteral("clips/") + clip.id.toString(QUuid::WithoutBraces).toUpper()
        + QStringLiteral("/screen.mov");
    bundle.relinkScreen(clip, media().video);
    EXPECT_TRUE(bundle.exists(clip.screenFile));
}

TEST(ScreenRelink, Failures)
{
    ASSERT_TRUE(media().ready);
    QTemporaryDir dir;
    const ProjectBundle bundle = ProjectBundle::create(dir.path(), QStringLiteral("Demo"));
    Clip clip(3, Size { 160, 90 }, Rect {}, SourceKind::display, QStringLiteral("D"));
    // A short text is enough as the old recording: the failures below only need to show that these
    // bytes survive.
    writeFile(bundle.url + QStringLiteral("/screen.mov"), "old screen");

    QString message;
    EXPECT_EQ(relinkFailure(bundle, clip, media().text, &message), RelinkError::Kind::notAVideo);
    // The message names the file without its folder.
    EXPECT_EQ(message, QString::fromUtf8("“notes.txt” isn't a video Wendlow can open."));
    EXPECT_EQ(relinkFailure(bundle, clip, media().audio), RelinkError::Kind::notAVideo);
    EXPECT_EQ(readAll(bundle.url + QStringLiteral("/screen.mov")), "old screen");

    // A failed copy leaves the old file in place.
    {
        // The limit is far below the size of the video, so the copy starts and then fails partway.
        // The block ends the guard's life before the rest of the test goes on.
        const test::FileSizeLimit limit(64);
        EXPECT_EQ(relinkFailure(bundle, clip, media().video, &message), RelinkError::Kind::copyFailed);
    }
    // Only the fixed opening is compared, because the reason after it may differ between systems.
    EXPECT_TRUE(message.startsWith(QStringLiteral("Couldn't copy the file into the project. ")));
    EXPECT_EQ(readAll(bundle.url + QStringLiteral("/screen.mov")), "old screen");
    // The partial copy must be gone too, hidden names included.
    EXPECT_EQ(
        QDir(bundle.url).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("screen.mov") });

    // A destination folder that cannot be made, and a screen name leading out of the bundle.
    writeFile(bundle.url + QStringLiteral("/clips"), "a file where a folder should be");
    // clips is now a plain file, so the folder clips/X can't be created below it. This is reported
    // as copyFailed like any other trouble with the destination.
    clip.screenFile = QStringLiteral("clips/X/screen.mov");
    EXPECT_EQ(relinkFailure(bundle, clip, media().video, &message), RelinkError::Kind::copyFailed);
    EXPECT_TRUE(message.startsWith(QStringLiteral("Couldn't copy the file into the project. ")));
    // Joined to the bundle's path this would land beside the bundle, in dir. The source is a good
    // video, so only the destination can cause the refusal, and the check below shows that nothing
    // was written there.
    clip.screenFile = QStringLiteral("../elsewhere.mov");
    EXPECT_EQ(relinkFailure(bundle, clip, media().video), RelinkError::Kind::copyFailed);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("elsewhere.mov"))));
}

// A cancelled relink removes its copy; the copy a killed relink left goes at the next relink, while a
// running process's copy stays.
TEST(ScreenRelink, CancelAndOrphanedCopies)
{
    ASSERT_TRUE(media().ready);
    QTemporaryDir dir;
    const ProjectBundle bundle = ProjectBundle::create(dir.path(), QStringLiteral("Demo"));
    Clip clip(3, Size { 160, 90 }, Rect {}, SourceKind::display, QStringLiteral("D"));
    writeFile(bundle.url + QStringLiteral("/screen.mov"), "old screen");

    // Cancelled before the call, so the relink meets the request at the first point where it
    // looks. Cancelling arrives at the caller as a RelinkError too.
    CancelToken cancel;
    cancel.cancel();
    EXPECT_THROW(bundle.relinkScreen(clip, media().video, {}, cancel), RelinkError);
    EXPECT_EQ(readAll(bundle.url + QStringLiteral("/screen.mov")), "old screen");
    EXPECT_EQ(
        QDir(bundle.url).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("screen.mov") });

    // The child is there only to supply a process id that is no longer in use. _exit skips the
    // static destructors; a normal exit could run the one of media() in the child and delete the
    // files the parent still needs.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    // The child must be waited for: until then it remains as a zombie, and its id still counts as
    // an existing process.
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const QString uuid = QStringLiteral("-0B0E9E34-7D6E-4C8B-9C51-3C8B1F1E2A10");
    // The number after .relink- is the id of the process that made the copy. If the child was
    // 4321, the name starts with .relink-4321- and its owner is gone, so the copy may be removed.
    const QString orphan = bundle.url + QStringLiteral("/.relink-%1").arg(child) + uuid;
    // Carries the id of this running test program, so the copy counts as still in use even though
    // this relink didn't make it.
    const QString live = bundle.url + QStringLiteral("/.relink-%1").arg(::getpid()) + uuid;
    writeFile(orphan, "partial");
    writeFile(live, "partial");
    bundle.relinkScreen(clip, media().video);
    EXPECT_FALSE(QFileInfo::exists(orphan));
    EXPECT_TRUE(QFileInfo::exists(live));
}

TEST(ProjectBundle, OwnFilesAreKnownByAnySpelling)
{
    QTemporaryDir dir;
    const ProjectBundle bundle = ProjectBundle::create(dir.path(), QStringLiteral("Own"));
    Project project(QStringLiteral("Own"), Clip(3, Size { 160, 90 }, Rect {}, SourceKind::display, QStringLiteral("D")));
    // Only the name is set and no such file is written, so that the project, not the disk, has to
    // make mic.m4a an own file.
    project.clips[0].micFile = QStringLiteral("mic.m4a");
    bundle.writeProject(project);
    writeFile(bundle.url + QStringLiteral("/screen.mov"), "screen");
    // A symbolic link outside the bundle, which leads back to the screen file once it is resolved.
    ASSERT_TRUE(QFile::link(bundle.url + QStringLiteral("/screen.mov"), dir.filePath(QStringLiteral("alias.mov"))));
    // A hard link has no target to resolve: its path is as real as the first. Only the identity of
    // the file on disk shows that both names mean the same one.
    ASSERT_EQ(::link(QFile::encodeName(bundle.url + QStringLiteral("/screen.mov")).constData(),
                  QFile::encodeName(dir.filePath(QStringLiteral("hard.mov"))).constData()),
        0);
    // Lying in the bundle isn't enough, as export.mp4 shows, and neither is a familiar name, as
    // the screen.mov beside the bundle shows. thumbnail.jpg counts although it neither exists nor
    // is named by the clip.
    const struct {
        QString path;
        bool own;
    } cases[] = {
        { bundle.url + QStringLiteral("/screen.mov"), true },
        { bundle.url + QStringLiteral("/./project.json"), true },
        { dir.filePath(QStringLiteral("alias.mov")), true },
        { dir.filePath(QStringLiteral("hard.mov")), true },
        { bundle.url + QStringLiteral("/mic.m4a"), true }, // not there yet, named by the clip
        { bundle.url + QStringLiteral("/thumbnail.jpg"), true },
        { bundle.url + QStringLiteral("/export.mp4"), false },
        { dir.filePath(QStringLiteral("screen.mov")), false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(bundle.isOwnFile(project, c.path), c.own) << c.path.toStdString();
}
