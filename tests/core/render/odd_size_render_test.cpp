// Screen and camera recordings of small and odd sizes through the frame road (as -snap draws) and the export
// road (as -export writes). libswscale's vector paths write whole blocks of pixels past the end of a row
// whose width is not a multiple of 16, which overran the decoded picture's buffer; scripts/ci.d/asan.sh runs
// this table under AddressSanitizer, where any such write fails the run.
#include "core/media/composition_reader.h"
#include "core/model/project.h"
#include "core/render/composition_builder.h"
#include "core/render/exporter.h"
#include "core/render/render_scene.h"

#include "support/export_probe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace corvelle;

namespace {

// A half-second movie of ffmpeg's test picture; 4:4:4 where a side is odd, which 4:2:0 cannot hold.
bool writeMovie(const QString &path, QSize size, const QString &container, const QString &codec)
{
    const bool odd = size.width() % 2 || size.height() % 2;
    QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                     QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc2=s=%1x%2:r=30:d=0.5").arg(size.width()).arg(size.height()),
                     QStringLiteral("-c:v"), codec};
    if (codec == QLatin1String("libx265"))
        args << QStringLiteral("-x265-params") << QStringLiteral("log-level=error");
    args << QStringLiteral("-pix_fmt") << (odd ? QStringLiteral("yuv444p") : QStringLiteral("yuv420p"))
         << QStringLiteral("-f") << container << path;
    return test::runProgram(QStringLiteral("ffmpeg"), args) == 0;
}

} // namespace

TEST(OddSizedMedia, FramesAndExportsOfEverySize)
{
    const struct {
        QSize screen;
        QString container, codec;
        QSize camera; // empty: no camera
        ExportFormat format;
    } cases[] = {
        {{2, 2}, QStringLiteral("mov"), QStringLiteral("libx264"), {2, 2}, ExportFormat::mp4},
        {{4, 6}, QStringLiteral("mp4"), QStringLiteral("libx264"), {}, ExportFormat::gif},
        {{6, 7}, QStringLiteral("mov"), QStringLiteral("libx264"), {12, 9}, ExportFormat::mp4},
        {{8, 8}, QStringLiteral("mp4"), QStringLiteral("libx264"), {}, ExportFormat::mov},
        {{12, 13}, QStringLiteral("mov"), QStringLiteral("libx264"), {}, ExportFormat::gif},
        {{24, 18}, QStringLiteral("mp4"), QStringLiteral("libx264"), {40, 31}, ExportFormat::mp4},
        {{40, 31}, QStringLiteral("mov"), QStringLiteral("libx264"), {}, ExportFormat::mp4},
        {{360, 640}, QStringLiteral("mp4"), QStringLiteral("libx264"), {}, ExportFormat::mp4},
        {{1002, 702}, QStringLiteral("mov"), QStringLiteral("libx265"), {6, 4}, ExportFormat::mp4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 x %2 %3, camera %4 x %5")
                         .arg(c.screen.width())
                         .arg(c.screen.height())
                         .arg(c.container)
                         .arg(c.camera.width())
                         .arg(c.camera.height())
                         .toStdString());
        QTemporaryDir dir;
        ASSERT_TRUE(writeMovie(dir.filePath(QStringLiteral("screen.mov")), c.screen, c.container, c.codec));
        const Size size{double(c.screen.width()), double(c.screen.height())};
        Clip clip(0.5, size, Rect{0, 0, size.width, size.height}, SourceKind::window, QStringLiteral("Window"));
        if (!c.camera.isEmpty()) {
            ASSERT_TRUE(writeMovie(dir.filePath(QStringLiteral("camera.mov")), c.camera, c.container,
                                   QStringLiteral("libx264")));
            clip.cameraFile = QStringLiteral("camera.mov");
        }
        const Project project(QStringLiteral("Odd"), clip);
        const auto scene = RenderScene::make(project, {}, !c.camera.isEmpty(), dir.path(), std::nullopt);

        // The frame road at the snapshot size.
        const QSizeF snapSize(1920, 1080);
        const BuiltComposition snap = CompositionBuilder::build(dir.path(), scene, snapSize, 60);
        ImageGenerator generator(snap.composition, snap.makeVideoComposition(snapSize, 60, true));
        for (const qint64 tick : {0, 150})
            EXPECT_EQ(generator.copyImage(MediaTime(tick, 600)).size(), QSize(1920, 1080));

        // The export road.
        ExportSettings settings;
        settings.format = c.format;
        settings.resolution = ExportResolution::p720;
        settings.fps = 30;
        const QString output = dir.filePath(c.format == ExportFormat::gif ? QStringLiteral("o.gif") : QStringLiteral("o.mp4"));
        const ExportJobSpec spec(settings, project.look.canvasAspect, output);
        const BuiltComposition built = CompositionBuilder::build(dir.path(), scene, spec.renderSize(), int(spec.fps()));
        Exporter().exportComposition(built, spec, {});
        EXPECT_GT(QFileInfo(output).size(), 0);
    }
}
