/*
 * Starts the built corvelle program with -export or -snap on small bundles and checks the exit
 * status, the printed lines and the files left behind. Fixture writes a bundle into its own
 * temporary folder; a test asserts that the bundle's url isn't empty, runs the program through
 * runCorvelle or QProcess, then probes the output with ffprobe or reads the frame code in decoded
 * pictures. Output times after the fixture's cut lie one second behind source times, which the
 * expected frame numbers rest on. Two tests also call DevCommands directly and collect the printed
 * lines through a callback.
 */
#include "app/devtools/export_command.h"
#include "app/devtools/relink_command.h"
#include "core/model/project.h"
#include "core/storage/project_bundle.h"

#include "support/corvelle_process.h"
#include "support/export_probe.h"
#include "support/media_fixture.h"
#include "support/storage_fixtures.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QImage>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace corvelle;
using test::ffprobe;
using test::ffprobeStream;

namespace {

// The shared media fixture (10 s at 60 fps, frame k coded in its top quarter) with cut [2, 3] and an
// edge-to-edge look without cursor or zoom, so a decoded output frame shows its source frame's code.
struct Fixture {
    // Holds the bundle and the outputs of a test, and removes them when the fixture goes. As the
    // first member it is destroyed last.
    QTemporaryDir dir;
    ProjectBundle bundle;
    // The project as last written by the constructor. Changing it later has no effect on the
    // program under test until bundle.writeProject is called again.
    Project project;

    // The change runs after the plain look and the cut are set and before the project is written,
    // so it can override either and still reach the program through project.json.
    explicit Fixture(const std::function<void(Project &)> &change = {})
    {
        // A constructor can't use ASSERT to stop the test, so when the media can't be made it
        // returns with the bundle still default. That is why each test asserts on bundle.url
        // before it does anything else.
        const auto media = test::writeMediaBundle(dir.filePath(QStringLiteral("Fixture.corvelle")));
        if (!media)
            return;
        bundle = ProjectBundle(media->folder);
        project = media->project;
        project.look.padding = 0;
        project.look.cornerRadius = 0;
        project.look.shadow = 0;
        project.cursor.kind = CursorKind::hidden;
        project.edits.autoZoom.enabled = false;
        project.edits.cuts = {TimeRange(2, 3)};
        if (change)
            change(project);
        bundle.writeProject(project);
    }
    QString path(const QString &name) const { return dir.filePath(name); }
};

// Picks one frame by its index, counted from 0, and reads it back through a PNG beside the video.
// The PNG's name depends only on the video's path, so a second call for the same video overwrites
// the first picture; -y lets ffmpeg do so without asking.
QImage decodedFrame(const QString &path, int frame)
{
    const QString png = path + QStringLiteral(".frame.png");
    test::runProgram(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"), path,
                      QStringLiteral("-vf"), QStringLiteral("select=eq(n\\,%1)").arg(frame), QStringLiteral("-frames:v"),
                      QStringLiteral("1"), png});
    return QImage(png);
}

// Gives the line without its newline only if standard output is exactly one finished line.
// Otherwise both streams come back between angle brackets, so a comparison fails and shows
// everything printed: "a\nb\n" becomes "<a\nb\n>".
QString onlyLine(const test::CorvelleRun &run)
{
    return run.out.endsWith('\n') && run.out.count('\n') == 1 ? run.out.chopped(1) : QStringLiteral("<%1>").arg(run.out + run.err);
}

} // namespace

TEST(ExportCommand, Mp4OfTheFixtureWithACut)
{
    Fixture f;
    ASSERT_FALSE(f.bundle.url.isEmpty());
    const QString out = f.path(QStringLiteral("out.mp4"));
    const test::CorvelleRun run = test::runCorvelle({QStringLiteral("-export"), f.bundle.url, out});
    EXPECT_EQ(run.status, 0);
    const QString line = onlyLine(run);
    // The time taken varies from run to run, so only its form is matched. The path is escaped
    // because its dots would otherwise match any character.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^exported 9\\.0s of video in \\d+\\.\\ds \u2192 ") + QRegularExpression::escape(out) + "$")
                    .match(line)
                    .hasMatch())
        << line.toStdString();

    const QJsonObject probe = ffprobe(out);
    const QJsonObject video = ffprobeStream(probe, QStringLiteral("video"));
    EXPECT_EQ(video.value("codec_name").toString(), "h264");
    EXPECT_EQ(video.value("profile").toString(), "High");
    EXPECT_EQ(video.value("width").toInt(), 1920);
    EXPECT_EQ(video.value("height").toInt(), 1080);
    EXPECT_EQ(video.value("r_frame_rate").toString(), "60/1");
    for (const char *key : {"color_primaries", "color_transfer", "color_space"})
        EXPECT_EQ(video.value(key).toString(), "bt709") << key;
    const double videoRate = video.value("bit_rate").toString().toDouble();
    // The bounds come to 12.6 and 28.98 Mbit/s, wide below the target and narrow above it.
    EXPECT_GT(videoRate, 25.2e6 * 0.5) << "about 25.2 Mbit/s";
    EXPECT_LT(videoRate, 25.2e6 * 1.15);
    const QJsonObject audio = ffprobeStream(probe, QStringLiteral("audio"));
    EXPECT_EQ(audio.value("codec_name").toString(), "aac");
    EXPECT_EQ(audio.value("sample_rate").toString(), "48000");
    EXPECT_EQ(audio.value("channels").toInt(), 2);
    EXPECT_NEAR(audio.value("bit_rate").toString().toDouble(), 256000, 256000 * 0.25);
    // The container lasts as long as its longest track. AAC comes in packets of 1024 samples,
    // about 21 ms at 48 kHz, so the sound may run past the last picture; the extra 0.03 s allows
    // for that. The video track alone gets one frame of slack.
    EXPECT_NEAR(probe.value("format").toObject().value("duration").toString().toDouble(), 9.0, 1.0 / 60 + 0.03);
    EXPECT_NEAR(video.value("duration").toString().toDouble(), 9.0, 1.0 / 60 + 1e-6);
    const QStringList boxes = test::topLevelBoxes(out);
    // With the index (moov) ahead of the media data (mdat), a player can start before it has the
    // whole file.
    EXPECT_LT(boxes.indexOf("moov"), boxes.indexOf("mdat")) << boxes.join(',').toStdString();
    // Output frame 300 lies after the cut at 2 s, so the removed second is added back: 300 + 60 =
    // 360. Frame 60 lies before the cut and keeps its number.
    EXPECT_EQ(test::readFrameCode(decodedFrame(out, 5 * 60)), 6 * 60) << "output 5 s shows source 6 s";
    EXPECT_EQ(test::readFrameCode(decodedFrame(out, 60)), 60);
}

TEST(ExportCommand, HevcInMp4AndMov)
{
    // trimEnd is a source time: the range 0 to 3 s less the cut [2, 3] leaves the 2.0 s expected
    // below.
    Fixture f([](Project &p) {
        p.exportSettings.codec = VideoCodecChoice::hevc;
        p.exportSettings.resolution = ExportResolution::p720;
        p.edits.trimEnd = 3.0;
    });
    ASSERT_FALSE(f.bundle.url.isEmpty());
    // The extension alone decides the container here, since the project is the same for both. The
    // capitals in h.MOV show that case doesn't matter.
    for (const QString &name : {QStringLiteral("h.mp4"), QStringLiteral("h.MOV")}) {
        const QString out = f.path(name);
        const test::CorvelleRun run = test::runCorvelle({QStringLiteral("-export"), f.bundle.url, out});
        EXPECT_TRUE(onlyLine(run).startsWith(QStringLiteral("exported 2.0s of video in "))) << onlyLine(run).toStdString();
        const QJsonObject video = ffprobeStream(ffprobe(out), QStringLiteral("video"));
        EXPECT_EQ(video.value("codec_name").toString(), "hevc");
        // Apple's players want HEVC tagged hvc1 and don't accept hev1, though both name the same
        // codec.
        EXPECT_EQ(video.value("codec_tag_string").toString(), "hvc1");
        EXPECT_EQ(video.value("profile").toString(), "Main");
        // In this time base a frame at 60 fps is exactly 1000 ticks, so no frame time is rounded.
        EXPECT_EQ(video.value("time_base").toString(), "1/60000");
        EXPECT_EQ(video.value("width").toInt(), 1280);
        // A brand is always four characters, which is why "qt" is padded with two spaces.
        EXPECT_EQ(test::majorBrand(out), name.endsWith("MOV") ? QStringLiteral("qt  ") : QStringLiteral("isom"));
    }
}

TEST(ExportCommand, GifByExtensionInAnyCase)
{
    // Trimming at source 4 s and taking out the cut second leaves 3.0 s. The project itself isn't
    // set to GIF, so the format can only come from the output's extension.
    Fixture f([](Project &p) { p.edits.trimEnd = 4.0; });
    ASSERT_FALSE(f.bundle.url.isEmpty());
    const QString out = f.path(QStringLiteral("OUT.GIF"));
    const test::CorvelleRun run = test::runCorvelle({QStringLiteral("-export"), f.bundle.url, out});
    EXPECT_TRUE(onlyLine(run).startsWith(QStringLiteral("exported 3.0s of video in "))) << onlyLine(run).toStdString();
    const QJsonObject video = ffprobeStream(ffprobe(out), QStringLiteral("video"));
    EXPECT_EQ(video.value("codec_name").toString(), "gif");
    EXPECT_EQ(video.value("width").toInt(), 960);
    EXPECT_EQ(video.value("height").toInt(), 540);
    const QByteArray bytes = test::readAll(out);
    // The length is given because the bytes contain zeros, at which a QByteArray built from the
    // bare literal would stop. The sixteenth byte is the literal's own closing zero.
    EXPECT_TRUE(bytes.contains(QByteArray("NETSCAPE2.0\x03\x01\x00\x00", 16))) << "loops forever";
    QByteArray durations;
    test::runProgram(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                                 QStringLiteral("packet=duration"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), out},
                     &durations);
    const QList<QByteArray> each = durations.trimmed().split('\n');
    // A frame at 15 fps lasts 6.67 hundredths of a second, but a GIF delay is a whole number of
    // them. A fixed 7 would add up to 315 and a fixed 6 to 270, so the delays have to vary to
    // reach 300.
    EXPECT_EQ(each.size(), 45) << "3 s at 15 frames a second";
    int total = 0;
    for (const QByteArray &d : each)
        total += d.trimmed().toInt();
    EXPECT_EQ(total, 300) << "delays add up to the duration in centiseconds";
}

TEST(ExportCommand, ProjectSetToGifStaysGifAndBadInputFails)
{
    // The project's own GIF setting wins over the .mp4 in the output's name. The trim at 1.5 s
    // ends before the cut, so the cut plays no part.
    Fixture f([](Project &p) {
        p.exportSettings.format = ExportFormat::gif;
        p.edits.trimEnd = 1.5;
    });
    ASSERT_FALSE(f.bundle.url.isEmpty());
    const QString out = f.path(QStringLiteral("still.mp4"));
    test::CorvelleRun run = test::runCorvelle({QStringLiteral("-export"), f.bundle.url, out});
    EXPECT_TRUE(onlyLine(run).startsWith(QStringLiteral("exported "))) << onlyLine(run).toStdString();
    // The content is checked by its signature because the file's name says MP4.
    EXPECT_TRUE(test::readAll(out).startsWith("GIF89a"));

    Project wild = f.project;
    // Back to MP4, so that the frame rate is the only thing left to object to.
    wild.exportSettings.format = ExportFormat::mp4;
    wild.exportSettings.fps = 500;
    f.bundle.writeProject(wild);
    const QString none = f.path(QStringLiteral("none.mp4"));
    run = test::runCorvelle({QStringLiteral("-export"), f.bundle.url, none});
    EXPECT_EQ(run.status, 1); // a failure is never reported to a script as success
    EXPECT_EQ(onlyLine(run), QStringLiteral("export failed: Couldn't read the project: the frame rate 500 is outside 1 to 240 frames per second"));
    // The refusal comes before any output is made, and the next run can use the same name.
    EXPECT_FALSE(QFile::exists(none));

    run = test::runCorvelle({QStringLiteral("-export"), f.path(QStringLiteral("missing.corvelle")), none});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(onlyLine(run).startsWith(QStringLiteral("export failed: "))) << onlyLine(run).toStdString();
}

TEST(SnapCommand, FramesAtOutputTimesAndAFailureStops)
{
    Fixture f;
    ASSERT_FALSE(f.bundle.url.isEmpty());
    const QString folder = f.path(QStringLiteral("snaps/deeper"));
    // The times are out of order on purpose: frames are made and reported in the order given, not
    // sorted.
    test::CorvelleRun run = test::runCorvelle({QStringLiteral("-snap"), f.bundle.url, folder, QStringLiteral("1.5,8.25,5")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, QStringLiteral("snap 1.5\nsnap 8.25\nsnap 5.0\n"));
    // The name has three digits before the point and two after it, while the printed line drops
    // needless zeros but keeps one decimal, as in "snap 5.0".
    const QImage first(folder + QStringLiteral("/frame-001.50.png"));
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), QSize(1920, 1080));
    EXPECT_EQ(test::readFrameCode(first), 90);
    // Output 8.25 s is source 9.25 s once the cut second is added, which makes frame 555. The
    // first picture, at 1.5 s, lies before the cut and shows frame 90.
    EXPECT_EQ(test::readFrameCode(QImage(folder + QStringLiteral("/frame-008.25.png"))), int(9.25 * 60));
    EXPECT_EQ(test::readFrameCode(QImage(folder + QStringLiteral("/frame-005.00.png"))), 6 * 60) << "output 5 s shows source 6 s";

    // The fixture plays for 9.0 s, so 9.5 has no frame. The time after it is valid; that its
    // picture is missing shows that the list stopped instead of skipping one entry.
    run = test::runCorvelle({QStringLiteral("-snap"), f.bundle.url, folder, QStringLiteral("2,9.5,1")});
    EXPECT_EQ(run.status, 1);
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << run.out.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("snap 2.0"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("snap failed: "))) << "a time past the end stops the list";
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/frame-001.00.png")));

    // Nothing between the commas means no times at all: no line is printed, yet the folder is
    // still created.
    run = test::runCorvelle({QStringLiteral("-snap"), f.bundle.url, f.path(QStringLiteral("empty")), QStringLiteral(",,")});
    EXPECT_EQ(run.out, QString());
    EXPECT_TRUE(QDir(f.path(QStringLiteral("empty"))).exists());
}

// Outputs that would destroy something while reporting success: the project's own files and a device.
// Each fails with its line and changes nothing; Qt's own notes (no XDG_RUNTIME_DIR) stay off stderr.
TEST(ExportCommand, RefusesTheProjectsOwnFilesAndDevices)
{
    Fixture f;
    ASSERT_FALSE(f.bundle.url.isEmpty());
    const QString device = f.path(QStringLiteral("null"));
    // Makes a null device of the test's own, so an export that replaced it would not touch
    // /dev/null. Creating a device node needs privileges; without them the last case has an empty
    // output and is skipped.
    const bool haveDevice = ::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    // The third path steps out of the bundle and back in, so it names one of the project's files
    // without being spelled like the plain path to it.
    const struct {
        QString output;
        QString why;
    } cases[] = {
        {f.bundle.url + QStringLiteral("/screen.mov"), QStringLiteral(" is one of the project's own files")},
        {f.bundle.url + QStringLiteral("/project.json"), QStringLiteral(" is one of the project's own files")},
        {f.bundle.url + QStringLiteral("/../Fixture.corvelle/events.json"), QStringLiteral(" is one of the project's own files")},
        {haveDevice ? device : QString(), QStringLiteral(" isn't a regular file")},
    };
    for (const auto &c : cases) {
        if (c.output.isEmpty())
            continue;
        const QByteArray before = test::readAll(c.output);
        const test::CorvelleRun run = test::runCorvelle({QStringLiteral("-export"), f.bundle.url, c.output});
        EXPECT_EQ(onlyLine(run).toStdString(), (QStringLiteral("export failed: Couldn't write the file: ") + c.output + c.why).toStdString());
        EXPECT_EQ(run.err.toStdString(), "");
        EXPECT_EQ(test::readAll(c.output), before) << c.output.toStdString();
    }
    qputenv("XDG_RUNTIME_DIR", runtime);
    if (haveDevice) {
        struct stat info { };
        // Reading a null device gives nothing before and after, so the comparison above can't tell
        // whether it was replaced. lstat looks at the node itself: it must still be a character
        // device and not a regular file or a link.
        ASSERT_EQ(::lstat(QFile::encodeName(device).constData(), &info), 0);
        EXPECT_TRUE(S_ISCHR(info.st_mode));
    }
}

// A bogus duration or speed fails at once instead of allocating for a years-long video; a FIFO in
// place of project.json fails instead of blocking.
TEST(ExportCommand, EndlessVideosAndFifosFailAtOnce)
{
    // The first change claims 1e15 s of recording. The second plays one second at a speed of
    // 1e-12, which stretches it to 1e12 s, or some 280 million hours.
    for (const auto &change : std::vector<std::function<void(Project &)>>{
             [](Project &p) { p.clips[0].duration = 1e15; },
             [](Project &p) { p.edits.speeds = {SpeedSegment(1, 2, 1e-12, false, true)}; }}) {
        Fixture f(change);
        ASSERT_FALSE(f.bundle.url.isEmpty());
        const test::CorvelleRun run = test::runCorvelle({QStringLiteral("-export"), f.bundle.url, f.path(QStringLiteral("o.mp4"))}, 20000);
        EXPECT_TRUE(onlyLine(run).startsWith(QStringLiteral("export failed: Couldn't read the project: the video would last ")))
            << onlyLine(run).toStdString();
        EXPECT_TRUE(onlyLine(run).endsWith(QStringLiteral(" hours; an export can last at most 24 hours")));
    }
    // A speed so slow the length overflows says so; one so fast nothing is left is no video.
    const struct {
        // 5e-324 is the smallest positive double, so 10 s divided by it is infinite and there is
        // no number of hours to print. Divided by 1e308, the same 10 s shrink to far less than one
        // frame.
        double speed;
        QString line;
    } speeds[] = {
        {5e-324, QStringLiteral("export failed: Couldn't read the project: the video would be too long; an export can last "
                                "at most 24 hours")},
        {1e308, QStringLiteral("export failed: The video would be empty.")},
    };
    for (const auto &c : speeds) {
        Fixture f([&](Project &p) {
            // Without cuts, the segment from 0 to 10 covers the whole recording. Any stretch left
            // at normal speed would keep the fast case from being empty.
            p.edits.cuts.clear();
            p.edits.speeds = {SpeedSegment(0, 10, c.speed, false, true)};
        });
        ASSERT_FALSE(f.bundle.url.isEmpty());
        const test::CorvelleRun run = test::runCorvelle({QStringLiteral("-export"), f.bundle.url, f.path(QStringLiteral("o.mp4"))}, 20000);
        EXPECT_EQ(onlyLine(run).toStdString(), c.line.toStdString()) << c.speed;
        EXPECT_FALSE(QFile::exists(f.path(QStringLiteral("o.mp4"))));
    }
    Fixture f;
    ASSERT_FALSE(f.bundle.url.isEmpty());
    const QString project = f.bundle.url + QStringLiteral("/project.json");
    // mkfifo fails if the name is taken, so the real file goes first. Opening a FIFO to read waits
    // for a writer, and none ever comes here.
    QFile::remove(project);
    ASSERT_EQ(::mkfifo(QFile::encodeName(project).constData(), 0600), 0);
    const test::CorvelleRun run = test::runCorvelle({QStringLiteral("-export"), f.bundle.url, f.path(QStringLiteral("o.mp4"))}, 5000);
    EXPECT_EQ(onlyLine(run), QStringLiteral("export failed: Couldn't read project.json. It isn't a regular file."));
}

// Shape pictures that make librsvg abort (a convolution of order 21) or draw for ever (a billion
// turbulence octaves) are left out of snapshots and exports after their trial drawing failed, while a
// sound picture beside them is drawn.
TEST(ExportCommand, SvgShapesThatAbortOrNeverFinishAreLeftOut)
{
    // An order of 21 needs 21 x 21 = 441 kernel values. With any other count the filter would be
    // malformed and might be rejected before the convolution is tried.
    QByteArray ones;
    for (int i = 0; i < 21 * 21; ++i)
        ones += i ? " 1" : "1";
    const QByteArray head = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\">";
    const QList<std::pair<QString, QByteArray>> files {
        { QStringLiteral("svg/good.svg"), head + "<rect width=\"200\" height=\"100\" fill=\"#00ff00\"/></svg>" },
        { QStringLiteral("svg/convolve.svg"),
            head + "<filter id=\"f\"><feConvolveMatrix order=\"21\" kernelMatrix=\"" + ones
                + "\"/></filter><rect width=\"200\" height=\"100\" fill=\"red\" filter=\"url(#f)\"/></svg>" },
        { QStringLiteral("svg/turbulence.svg"),
            head + "<filter id=\"t\"><feTurbulence baseFrequency=\"0.9\" numOctaves=\"1000000000\"/></filter>"
                   "<rect width=\"200\" height=\"100\" filter=\"url(#t)\"/></svg>" },
    };
    Fixture f([&](Project &project) {
        // Keeps only the first two seconds, so the export stays short. The callouts last from 0 to
        // 10, so they are on screen at 1.5 s.
        project.edits.cuts = { TimeRange(2, 10) };
        double x = 0.05;
        for (const auto &[name, bytes] : files) {
            Callout shape(QUuid::createUuid(), CalloutKind::shape, 0, 10, Rect { x, 0.3, 0.2, 0.2 }, QString(),
                std::nullopt, std::nullopt);
            shape.svgFile = name;
            project.edits.callouts.append(shape);
            // Shapes 0.2 wide placed 0.3 apart don't overlap: they start at 0.05, 0.35 and 0.65.
            // The good picture comes first and can't be covered by the others.
            x += 0.3;
        }
    });
    ASSERT_FALSE(f.bundle.url.isEmpty());
    // The fixture wrote only the names into project.json; the pictures must be in the bundle
    // before the program first runs.
    for (const auto &[name, bytes] : files) {
        QDir().mkpath(QFileInfo(f.bundle.url + QLatin1Char('/') + name).absolutePath());
        test::writeFile(f.bundle.url + QLatin1Char('/') + name, bytes);
    }

    const QString folder = f.path(QStringLiteral("snaps"));
    const test::CorvelleRun snap = test::runCorvelle({ QStringLiteral("-snap"), f.bundle.url, folder, QStringLiteral("1.5") }, 60000);
    ASSERT_EQ(snap.status, 0) << snap.err.toStdString();
    const QImage frame(folder + QStringLiteral("/frame-001.50.png"));
    ASSERT_FALSE(frame.isNull());
    // The sound picture fills its rect (384 x 216 at (96, 324) from the top) across its middle.
    const QRgb centre = frame.pixel(288, 432);
    // The pixel is the middle of that rect: 96 + 384 / 2 = 288 and 324 + 216 / 2 = 432. The limits
    // leave room for small colour differences.
    EXPECT_GT(qGreen(centre), 240);
    EXPECT_LT(qRed(centre), 20);
    EXPECT_LT(qBlue(centre), 20);

    const QString out = f.path(QStringLiteral("shapes.mp4"));
    const test::CorvelleRun run = test::runCorvelle({ QStringLiteral("-export"), f.bundle.url, out }, 120000);
    EXPECT_EQ(run.status, 0) << (run.out + run.err).toStdString();
    EXPECT_TRUE(QFile::exists(out));
}

// A screen file that is there but unusable is named with its reason by -snap and -export (a FIFO is
// never opened, so neither waits), and -relink mends it as it mends a missing one.
TEST(ExportCommand, UnusableScreenFilesAreNamedWithTheirReasonAndRelinkMendsThem)
{
    for (const test::UnusableScreen &kind : test::unusableScreens()) {
        SCOPED_TRACE(kind.name);
        // Each kind spoils the screen file, so each needs a fresh bundle.
        Fixture f;
        ASSERT_FALSE(f.bundle.url.isEmpty());
        const QString screen = f.bundle.url + QStringLiteral("/screen.mov");
        const QString original = f.path(QStringLiteral("original.mov"));
        // The sound recording is copied aside before it is spoiled; relink needs it later as the
        // file to point to.
        ASSERT_TRUE(QFile::copy(screen, original));
        ASSERT_TRUE(kind.make(screen));

        const QString line = QStringLiteral("The screen recording \u201Cscreen.mov\u201D can't be used: ") + kind.reason
            + QLatin1Char('.');
        const QString folder = f.path(QStringLiteral("snaps"));
        const test::CorvelleRun snapped
            = test::runCorvelle({ QStringLiteral("-snap"), f.bundle.url, folder, QStringLiteral("1") }, 20000);
        EXPECT_EQ(snapped.status, 1);
        EXPECT_EQ(onlyLine(snapped), QStringLiteral("snap failed: ") + line);
        const QString out = f.path(QStringLiteral("o.mp4"));
        const test::CorvelleRun exported = test::runCorvelle({ QStringLiteral("-export"), f.bundle.url, out }, 20000);
        EXPECT_EQ(exported.status, 1);
        EXPECT_EQ(onlyLine(exported), QStringLiteral("export failed: ") + line);
        EXPECT_FALSE(QFile::exists(out));

        QStringList printed;
        // relink runs inside the test process, so its line arrives through the callback and not on
        // standard output.
        DevCommands::relink(f.bundle, original, [&](const QString &text) { printed << text; });
        EXPECT_EQ(printed, QStringList { QStringLiteral("relinked screen.mov exists=true") });
        const QFileInfo relinked(screen);
        // isFile follows links and would also be true for a link to the recording, so the link is
        // ruled out separately: the bundle must hold a file of its own.
        EXPECT_TRUE(relinked.isFile() && !relinked.isSymLink());
        const test::CorvelleRun mended
            = test::runCorvelle({ QStringLiteral("-snap"), f.bundle.url, folder, QStringLiteral("1") }, 60000);
        // The same command that failed above now succeeds, with nothing changed but the relinked
        // file.
        EXPECT_EQ(onlyLine(mended).toStdString(), "snap 1.0");
    }
}

// A copied program whose SVG checker is neither beside it nor, outside the build tree, at the build path:
// the snapshot and the export of a plain circle fail with one line naming the checker, instead of leaving
// the circle out and reporting success. With the helper copied beside it the circle is drawn.
TEST(ExportCommand, AProgramWithoutItsSvgCheckerFailsNamingIt)
{
    Fixture f([](Project &project) {
        // The rect is centred, 0.3 + 0.4 / 2 = 0.5 both ways, so the circle covers the middle
        // pixel read at the end.
        Callout shape(QUuid::createUuid(), CalloutKind::shape, 0, 10, Rect { 0.3, 0.3, 0.4, 0.4 }, QString(),
            std::nullopt, std::nullopt);
        shape.svgFile = QStringLiteral("svg/circle.svg");
        project.edits.callouts.append(shape);
    });
    ASSERT_FALSE(f.bundle.url.isEmpty());
    QDir().mkpath(f.bundle.url + QStringLiteral("/svg"));
    test::writeFile(f.bundle.url + QStringLiteral("/svg/circle.svg"),
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">"
        "<circle cx=\"50\" cy=\"50\" r=\"50\" fill=\"#ff0000\"/></svg>\n");
    QTemporaryDir alone;
    const QString program = alone.filePath(QStringLiteral("corvelle"));
    // Only the program is copied, into a folder that holds nothing else, so no helper lies beside
    // it.
    ASSERT_TRUE(QFile::copy(QStringLiteral(CORVELLE_BINARY_DIR "/bin/corvelle"), program));

    const QString reason = QStringLiteral(
        "the SVG checker corvelle-svg-trial is missing beside the program (install it with corvelle)");
    const QString out = f.path(QStringLiteral("circle.mp4"));
    const test::CorvelleRun exported = test::runCorvelle({ QStringLiteral("-export"), f.bundle.url, out }, 120000, program);
    EXPECT_EQ(exported.status, 1);
    EXPECT_EQ(onlyLine(exported), QStringLiteral("export failed: ") + reason);
    EXPECT_FALSE(QFile::exists(out));
    const QString folder = f.path(QStringLiteral("snaps"));
    const QString frame = folder + QStringLiteral("/frame-001.00.png");
    const test::CorvelleRun snapped = test::runCorvelle({ QStringLiteral("-snap"), f.bundle.url, folder, QStringLiteral("1") }, 60000, program);
    EXPECT_EQ(snapped.status, 1);
    EXPECT_EQ(onlyLine(snapped), QStringLiteral("snap failed: ") + reason);
    EXPECT_FALSE(QFile::exists(frame));

    // The helper is the only thing added between the failed snapshot and the next one, so a drawn
    // circle proves that it was found beside the program.
    ASSERT_TRUE(QFile::copy(QStringLiteral(CORVELLE_BINARY_DIR "/bin/corvelle-svg-trial"),
        alone.filePath(QStringLiteral("corvelle-svg-trial"))));
    const test::CorvelleRun drawn = test::runCorvelle({ QStringLiteral("-snap"), f.bundle.url, folder, QStringLiteral("1") }, 60000, program);
    ASSERT_EQ(drawn.status, 0) << (drawn.out + drawn.err).toStdString();
    // The circle's centre: the middle of the canvas.
    const QImage picture(frame);
    ASSERT_FALSE(picture.isNull());
    const QRgb centre = picture.pixel(picture.width() / 2, picture.height() / 2);
    EXPECT_GT(qRed(centre), 240);
    EXPECT_LT(qGreen(centre), 20);
    EXPECT_LT(qBlue(centre), 20);
}

// SIGTERM during an export cancels it: the temporary file goes, the output is not made, the status is 130.
TEST(ExportCommand, TerminationLeavesNoTemporaryFile)
{
    Fixture f;
    ASSERT_FALSE(f.bundle.url.isEmpty());
    const QString out = f.path(QStringLiteral("t.mp4"));
    // QProcess is used directly because the test needs the process id while the export is still
    // running.
    QProcess process;
    process.start(QStringLiteral(CORVELLE_BINARY_DIR "/bin/corvelle"), {QStringLiteral("-export"), f.bundle.url, out});
    ASSERT_TRUE(process.waitForStarted());
    const auto temporaries = [&] {
        // The names begin with a dot, and entryList leaves such files out unless Hidden is asked
        // for. The temporary file is made in the output's folder, so that is where to look.
        return QDir(f.dir.path()).entryList({QStringLiteral(".wendlow-export-*")}, QDir::Files | QDir::Hidden);
    };
    QElapsedTimer clock;
    clock.start();
    // Waiting for the temporary file makes sure the signal lands in the middle of writing; sent
    // earlier, it would prove nothing about cleaning up. The loop also ends after 30 s or when the
    // program quits, and the assertion below then fails.
    while (temporaries().isEmpty() && clock.elapsed() < 30000 && process.state() == QProcess::Running)
        QThread::msleep(20);
    ASSERT_FALSE(temporaries().isEmpty()) << "the export never began writing";
    ::kill(pid_t(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(30000));
    // A process killed by the signal itself would count as CrashExit. NormalExit means that the
    // program caught it, cleaned up and returned a status.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 130);
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()), QStringLiteral("export failed: Export cancelled.\n"));
    EXPECT_TRUE(temporaries().isEmpty());
    EXPECT_FALSE(QFile::exists(out));
}

TEST(ExportCommand, SnapFailuresSayWhatFailed)
{
    Fixture f;
    ASSERT_FALSE(f.bundle.url.isEmpty());
    // No folder can be made below a regular file, so this path fails at creating the folder,
    // before any frame is drawn.
    test::writeFile(f.path(QStringLiteral("plain")), "a file where a folder should be");
    const QString under = f.path(QStringLiteral("plain/snaps"));
    // A frame's name taken by a symlink to a FIFO: the FIFO is not replaced by a picture.
    const QString linked = f.path(QStringLiteral("linked"));
    QDir().mkpath(linked);
    const QString fifo = f.path(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(fifo, linked + QStringLiteral("/frame-001.00.png")));
    const struct {
        QString folder;
        QList<double> times;
        QString line;
    } cases[] = {
        {under, {1}, QStringLiteral("snap failed: Couldn't create the folder \u201C%1\u201D.").arg(under)},
        {f.path(QStringLiteral("snaps")), {std::nan("")}, QStringLiteral("snap failed: There's no frame at nan s.")},
        {linked, {1}, QStringLiteral("snap failed: Couldn't write frame-001.00.png. It isn't a regular file.")},
    };
    for (const auto &c : cases) {
        QStringList printed;
        // Calls snap directly, which allows a NaN time without going through the command line's
        // text. Exactly one line is expected per case.
        DevCommands::snap(f.bundle, c.folder, c.times, [&](const QString &line) { printed << line; });
        EXPECT_EQ(printed, QStringList{c.line});
    }
    struct stat info { };
    // The name checked is the FIFO and not the link, so this shows that the write didn't go
    // through the link and replace its target.
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// Under a file size limit (ulimit -f) an export fails with its line instead of dying of SIGXFSZ, and its
// temporary goes.
TEST(ExportCommand, FileSizeLimitFailsWithItsLine)
{
    Fixture f;
    ASSERT_FALSE(f.bundle.url.isEmpty());
    for (const QString &name : {QStringLiteral("limited.mp4"), QStringLiteral("limited.gif")}) {
        const QString out = f.path(name);
        QProcess process;
        // bash counts the limit in units of 1024 bytes, so files stop at 64 KiB. exec puts the
        // program in the shell's place, and the exit status seen below is the program's own; "$0"
        // is the first argument after the script.
        process.start(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("ulimit -f 64 && exec \"$0\" -export \"$1\" \"$2\""),
                                               QStringLiteral(CORVELLE_BINARY_DIR "/bin/corvelle"), f.bundle.url, out});
        ASSERT_TRUE(process.waitForFinished(120000));
        // SIGXFSZ ends a process by default, which would show as CrashExit. When the signal is
        // ignored or handled, the write fails with EFBIG instead, whose text is the "File too
        // large" looked for below.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 1) << name.toStdString(); // a failed command exits 1
        const QString printed = QString::fromUtf8(process.readAllStandardOutput());
        EXPECT_TRUE(printed.startsWith(QStringLiteral("export failed: "))) << printed.toStdString();
        EXPECT_TRUE(printed.contains(QStringLiteral("File too large"))) << printed.toStdString();
        EXPECT_FALSE(QFile::exists(out));
        EXPECT_TRUE(QDir(f.dir.path()).entryList({QStringLiteral(".wendlow-export-*")}, QDir::Files | QDir::Hidden).isEmpty());
    }
}
