/*
 * Checks the test pattern camera from its environment setting to its frames. The text in the
 * variable is parsed into a size and a rate, the variable decides whether the device can be
 * created, and a started camera then hands frames with host times to a callback until it is
 * stopped. The callback shares its lists with the test through a mutex.
 */
#include "app/platform/synthetic_camera.h"

#include "app/recording/camera_manager.h"

#include <gtest/gtest.h>

#include <QThread>

#include <mutex>
#include <vector>

namespace corvelle::test {

// Spaces around the value and fractional rates are accepted. A missing rate, a rate of 0 or 500, a
// width of 8 or 9000, or a wrong separator gives no mode at all, not a corrected one.
TEST(SyntheticCamera, ModeFromTheEnvironmentValue)
{
    using Mode = SyntheticCamera::Mode;
    struct Case {
        const char *value;
        std::optional<Mode> expected;
    };
    const Case cases[] = {
        { "1280x720@30", Mode { QSize(1280, 720), 30 } },
        { " 640x480@15 ", Mode { QSize(640, 480), 15 } },
        { "320x240@29.97", Mode { QSize(320, 240), 29.97 } },
        { "1280x720", std::nullopt },
        { "1280x720@0", std::nullopt },
        { "1280x720@500", std::nullopt },
        { "8x720@30", std::nullopt },
        { "9000x720@30", std::nullopt },
        { "1280*720@30", std::nullopt },
        { "", std::nullopt },
    };
    for (const Case &c : cases)
        EXPECT_EQ(SyntheticCamera::parseMode(QString::fromLatin1(c.value)), c.expected) << c.value;
}

TEST(SyntheticCamera, OfferedOnlyWhileTheEnvironmentSetsIt)
{
    qunsetenv("CORVELLE_SYNTHETIC_CAMERA");
    EXPECT_EQ(CameraSource::create(QString::fromLatin1(SyntheticCamera::deviceID)), nullptr);
    // Creation failed just before and must succeed now, so the variable has to be looked up again
    // and not remembered from the first call.
    qputenv("CORVELLE_SYNTHETIC_CAMERA", "1920x1440@30");
    const auto camera = CameraSource::create(QString::fromLatin1(SyntheticCamera::deviceID));
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->name(), QStringLiteral("Test pattern camera"));
    EXPECT_EQ(camera->frameSize(), QSize(1920, 1440));
    const CameraManager manager;
    // dimensions() gives the ratio of width to height, here 1920 / 1440 = 4 / 3.
    EXPECT_DOUBLE_EQ(manager.dimensions(QString::fromLatin1(SyntheticCamera::deviceID)), 4.0 / 3.0);
    qunsetenv("CORVELLE_SYNTHETIC_CAMERA");
}

TEST(SyntheticCamera, DeliversMovingFramesOfItsSizeAtItsRate)
{
    SyntheticCamera camera({ QSize(320, 240), 30 });
    std::mutex lock;
    std::vector<double> times;
    std::vector<QImage> frames;
    ASSERT_TRUE(camera.start(
        [&](const QImage &frame, double hostTime) {
            std::lock_guard guard(lock);
            times.push_back(hostTime);
            // Three pictures are enough to compare neighbours; the times go on being collected for
            // the rate check.
            if (frames.size() < 3)
                frames.push_back(frame);
        },
        nullptr));
    const auto delivered = [&] {
        std::lock_guard guard(lock);
        return times.size();
    };
    for (int waited = 0; delivered() < 31 && waited < 5000; waited += 10)
        QThread::msleep(10);
    camera.stop();
    // Counted after stop(), so a frame delivered while stopping is still included; the pause that
    // follows would show a later one.
    const std::size_t count = delivered();
    QThread::msleep(100);
    EXPECT_EQ(times.size(), count) << "no frame after stop()";

    // Never faster than its rate; a loaded machine may make it late, not early.
    ASSERT_GE(count, 31u);
    // 31 times enclose 30 intervals, so the average needs at least that many frames. At 30 fps it
    // should be about 33.3 ms; 31.3 to 50 ms is accepted.
    const double interval = (times[30] - times[0]) / 30;
    EXPECT_GE(interval, 1.0 / 30 - 0.002);
    EXPECT_LE(interval, 1.5 / 30);
    for (std::size_t i = 1; i < count; ++i)
        EXPECT_GT(times[i], times[i - 1]);
    for (const QImage &frame : frames) {
        EXPECT_EQ(frame.size(), QSize(320, 240));
        EXPECT_EQ(frame.format(), QImage::Format_RGB32);
    }
    // Neighbouring pictures must differ, which shows that the pattern moves. The check for 31
    // frames above ensures that all three exist.
    EXPECT_NE(frames[0], frames[1]);
    EXPECT_NE(frames[1], frames[2]);
}

} // namespace corvelle::test
