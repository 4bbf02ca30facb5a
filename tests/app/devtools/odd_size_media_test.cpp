// Screen and camera recordings of small and odd sizes through -snap and -export. libswscale's vector
// paths write whole blocks of pixels past the end of a row whose width is not a multiple of 16, which
// overran the decoded picture's buffer; scripts/ci.d/asan.sh runs this table under AddressSanitizer,
// where any such write fails the run.
#include "core/model/project.h"
#include "core/storage/project_bundle.h"

#include "support/corvelle_process.h"
#include "support/export_probe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

using namespace corvelle;

namespace {

// A half-second movie of ffmpeg's test picture; 4:4:4 where a side is odd, which 4:2:0 cannot hold.
bool writeMovie(const QString &path, int width, int height, const QString &container, const QString &codec)
{
    // One odd side is enough: 6 x 7 is written as yuv444p, 4 x 6 as yuv420p.
    const bool odd = width % 2 || height % 2;
    // Half a second at 30 frames a second gives 15 frames.
    QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                     QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc2=s=%1x%2:r=30:d=0.5").arg(width).arg(height), QStringLiteral("-c:v"), codec};
    // libx265 keeps its own log level, which ffmpeg's -v does not lower.
    if (codec == QLatin1String("libx265"))
        args << QStringLiteral("-x265-params") << QStringLiteral("log-level=error");
    // The container is given with -f because the callers name each movie .mov, also when it holds
    // mp4.
    args << QStringLiteral("-pix_fmt") << (odd ? QStringLiteral("yuv444p") : QStringLiteral("yuv420p"))
         << QStringLiteral("-f") << container << path;
    return test::runProgram(QStringLiteral("ffmpeg"), args) == 0;
}

} // namespace

// Each row gets a project of its own with real movies in it, then goes through both commands in
// child processes. A failed EXPECT lets the remaining sizes run, but a movie that cannot be
// written ends the whole test through ASSERT.
TEST(OddSizedMedia, SnapAndExportEverySize)
{
    // The rows mix screen sizes below, near and above one 16-pixel block with cameras of another
    // size, so that both pictures are scaled from awkward widths. 1002 is no multiple of 16
    // either: 62 blocks make 992, which leaves 10 pixels over.
    const struct {
        int width, height;
        QString container, codec;
        QSize camera; // empty: no camera
        QString output;
    } cases[] = {
        {2, 2, QStringLiteral("mov"), QStringLiteral("libx264"), {2, 2}, QStringLiteral("o.mp4")},
        {4, 6, QStringLiteral("mp4"), QStringLiteral("libx264"), {}, QStringLiteral("o.gif")},
        {6, 7, QStringLiteral("mov"), QStringLiteral("libx264"), {12, 9}, QStringLiteral("o.mp4")},
        {8, 8, QStringLiteral("mp4"), QStringLiteral("libx264"), {}, QStringLiteral("o.mov")},
        {12, 13, QStringLiteral("mov"), QStringLiteral("libx264"), {}, QStringLiteral("o.gif")},
        {24, 18, QStringLiteral("mp4"), QStringLiteral("libx264"), {40, 30}, QStringLiteral("o.mp4")},
        {40, 31, QStringLiteral("mov"), QStringLiteral("libx264"), {}, QStringLiteral("o.mp4")},
        {360, 640, QStringLiteral("mp4"), QStringLiteral("libx264"), {}, QStringLiteral("o.mp4")},
        {1002, 702, QStringLiteral("mov"), QStringLiteral("libx265"), {6, 4}, QStringLiteral("o.mp4")},
    };
    for (const auto &c : cases) {
        // A row without a camera has a default QSize, so its label reads "camera -1 x -1".
        const QString label = QStringLiteral("%1 x %2 %3, camera %4 x %5")
                                  .arg(c.width)
                                  .arg(c.height)
                                  .arg(c.container)
                                  .arg(c.camera.width())
                                  .arg(c.camera.height());
        SCOPED_TRACE(label.toStdString());
        // A new folder for each row, so a snapshot or an export left by an earlier size cannot
        // satisfy the checks on files below.
        QTemporaryDir dir;
        const ProjectBundle bundle = ProjectBundle::create(dir.path(), QStringLiteral("Odd"));
        ASSERT_TRUE(writeMovie(bundle.url + QStringLiteral("/screen.mov"), c.width, c.height, c.container, c.codec));
        // The clip's length and size repeat those of the movie just written, and its rectangle
        // covers the whole picture.
        Clip clip(0.5, Size{double(c.width), double(c.height)}, Rect{0, 0, double(c.width), double(c.height)},
                  SourceKind::window, QStringLiteral("Window"));
        if (!c.camera.isEmpty()) {
            // The camera shares the row's container but is always H.264, also beside the libx265
            // screen. A 12 x 9 camera has an odd side and so becomes 4:4:4.
            ASSERT_TRUE(writeMovie(bundle.url + QStringLiteral("/camera.mov"), c.camera.width(), c.camera.height(),
                                   c.container, QStringLiteral("libx264")));
            clip.cameraFile = BundleFile::camera;
        }
        Project project(QStringLiteral("Odd"), clip);
        // Resolution and frame rate are the same for each row, which leaves the source sizes, the
        // codecs and the kind of output as the differences.
        project.exportSettings.resolution = ExportResolution::p720;
        project.exportSettings.fps = 30;
        bundle.writeProject(project);

        const QString snaps = dir.filePath(QStringLiteral("snaps"));
        const test::CorvelleRun snap = test::runCorvelle({QStringLiteral("-snap"), bundle.url, snaps, QStringLiteral("0,0.25")});
        EXPECT_EQ(snap.status, 0) << snap.err.toStdString();
        // The command prints one line for each time asked for, and 0 comes back as 0.0. The
        // picture at 0.25 lies in the middle of the half-second clip.
        EXPECT_EQ(snap.out.toStdString(), "snap 0.0\nsnap 0.25\n") << snap.err.toStdString();
        EXPECT_FALSE(QImage(snaps + QStringLiteral("/frame-000.25.png")).isNull());

        // The command line names no format; only the ending of the output path differs between
        // mp4, mov and gif.
        const QString output = dir.filePath(c.output);
        const test::CorvelleRun exported = test::runCorvelle({QStringLiteral("-export"), bundle.url, output});
        EXPECT_EQ(exported.status, 0) << exported.err.toStdString();
        // Only the start of the message is compared, since what follows "in " is not fixed here.
        EXPECT_TRUE(exported.out.startsWith(QStringLiteral("exported 0.5s of video in "))) << exported.out.toStdString();
        EXPECT_TRUE(QFile::exists(output));
    }
}
