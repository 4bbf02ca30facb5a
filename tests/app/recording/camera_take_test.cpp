// The camera road of a take with the real pieces: the synthetic camera listed and run by the camera
// manager, its frames in the preview and in the take's camera.mov.
#include "app/platform/synthetic_camera.h"
#include "app/recording/camera_manager.h"
#include "app/recording/recording_clock.h"
#include "app/recording/track_writer.h"
#include "support/widget_probe.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

namespace corvelle::test {

TEST(CameraTake, TheSyntheticCameraFeedsThePreviewAndTheTakesCameraFile)
{
    // The value sets what the rest of the test counts on: 320x240 gives the preview size and the
    // 4/3 aspect, and 30 frames a second is behind the upper limit on the frame count at the end.
    qputenv("CORVELLE_SYNTHETIC_CAMERA", "320x240@30");
    CameraManager manager;
    ASSERT_TRUE(waitUntil([&] { return manager.camerasListed(); }));
    const DeviceOption synthetic { QString::fromLatin1(SyntheticCamera::deviceID),
        QStringLiteral("Test pattern camera") };
    ASSERT_TRUE(manager.cameras().contains(synthetic));

    QList<QImage> previews;
    QObject::connect(
        &manager, &CameraManager::frameReady, [&](const QImage &frame) { previews.append(frame); });
    manager.start(synthetic.id);
    // Waiting for three previews also makes previews.first() below valid, since a timeout ends the
    // test here.
    ASSERT_TRUE(waitUntil([&] { return manager.isRunning() && previews.size() >= 3; }));
    EXPECT_EQ(manager.runningName(), QStringLiteral("Test pattern camera"));
    EXPECT_EQ(previews.first().size(), QSize(320, 240));
    EXPECT_DOUBLE_EQ(manager.dimensions(synthetic.id), 4.0 / 3.0);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("camera.mov"));
    auto clock = std::make_shared<RecordingClock>();
    clock->start(RecordingClock::hostNow());
    // The timer starts before the writer goes in and is read after finish is called, so it spans
    // slightly more than the time in which frames could be written, and the limit worked out from
    // it errs on the high side.
    QElapsedTimer installed;
    installed.start();
    manager.setTrackWriter(std::make_shared<TrackWriter>(file, TrackWriter::Kind::camera, clock));
    QThread::msleep(1000);
    // Stays empty until finish calls back, which tells "no answer yet" from an answer of false.
    std::optional<bool> wrote;
    manager.finish(clock->now(), [&](bool result) { wrote = result; });
    const double seconds = double(installed.elapsed()) / 1000;
    ASSERT_TRUE(waitUntil([&] { return wrote.has_value(); }, 15000));
    EXPECT_TRUE(*wrote);
    manager.stop();
    ASSERT_TRUE(waitUntil([&] { return !manager.isRunning(); }));
    qunsetenv("CORVELLE_SYNTHETIC_CAMERA");

    QProcess probe;
    // With -count_frames ffprobe decodes the stream and counts what it reads, and the csv form
    // gives one line such as 320,240,30.
    probe.start(QStringLiteral("ffprobe"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
            QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
            QStringLiteral("stream=width,height,nb_read_frames"), QStringLiteral("-of"),
            QStringLiteral("csv=p=0"), file });
    ASSERT_TRUE(probe.waitForFinished(30000));
    const QStringList fields
        = QString::fromUtf8(probe.readAllStandardOutput()).trimmed().split(QLatin1Char(','));
    ASSERT_EQ(fields.size(), 3) << fields.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(fields[0], QStringLiteral("320"));
    EXPECT_EQ(fields[1], QStringLiteral("240"));
    // At most a second at 30 fps, plus the last frame held to the end (a loaded machine drops some).
    EXPECT_GE(fields[2].toInt(), 5);
    // For 1.02 seconds this is int(30.6) + 2 = 32 frames.
    EXPECT_LE(fields[2].toInt(), int(seconds * 30) + 2);
}

} // namespace corvelle::test
