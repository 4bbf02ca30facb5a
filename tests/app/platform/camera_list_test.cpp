/*
 * Checks how cameras are found: the parsing of a synthetic camera's "WIDTHxHEIGHT@FPS" value, the
 * scan of a device folder, and the list object that brings both together. The folders are
 * temporary and hold no real devices, so the machine's own cameras play no part. A refresh
 * delivers its result later, so the list test waits for the new state after each call. The
 * environment variable belongs to the whole process, which is why the fixture clears it before and
 * after its tests.
 */
#include "app/platform/camera_list.h"

#include "support/fake_sources.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <QFile>
#include <QTemporaryDir>

namespace corvelle {
namespace {

TEST(CameraListSynthetic, IsListedOnlyForAWellFormedValue)
{
    // A value to be refused carries the default QSize, which is (-1, -1) and not valid. QSize(0,
    // 720) would count as valid, so a refused row must not spell out its own size.
    struct Case {
        const char *value;
        QSize size;
        double fps;
    };
    const Case cases[] = {
        { "1280x720@30", QSize(1280, 720), 30 },
        { "640x480@29.97", QSize(640, 480), 29.97 },
        { "", QSize(), 0 },
        { "1280x720", QSize(), 0 },
        { "0x720@30", QSize(), 0 },
        { "1280x720@0", QSize(), 0 },
        { "1280x720@500", QSize(), 0 },
        { "99999x720@30", QSize(), 0 },
        { "-1x720@30", QSize(), 0 },
        { "1280x720@30fps", QSize(), 0 },
    };
    for (const Case &c : cases) {
        const std::optional<CameraInfo> camera = CameraList::syntheticCamera(QString::fromLatin1(c.value));
        ASSERT_EQ(camera.has_value(), c.size.isValid()) << c.value;
        if (!camera)
            continue;
        EXPECT_EQ(camera->name, QStringLiteral("Test pattern camera"));
        EXPECT_EQ(camera->size, c.size);
        EXPECT_DOUBLE_EQ(camera->framesPerSecond, c.fps);
        EXPECT_TRUE(camera->synthetic);
        EXPECT_TRUE(camera->path.isEmpty());
    }
}

class CameraListTest : public ::testing::Test {
protected:
    void SetUp() override { qunsetenv("CORVELLE_SYNTHETIC_CAMERA"); }
    void TearDown() override { qunsetenv("CORVELLE_SYNTHETIC_CAMERA"); }
};

TEST_F(CameraListTest, NodesThatAreNoCapturingDevicesAreLeftOut)
{
    QTemporaryDir dev;
    for (const char *name : { "video0", "video1", "videox", "null" }) {
        QFile file(dev.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // "video0" has a fitting name and can be opened, yet a plain file is no capture device, so the
    // name alone must not be enough.
    EXPECT_TRUE(CameraList::query(dev.path()).isEmpty());
    EXPECT_TRUE(CameraList::query(dev.filePath(QStringLiteral("missing"))).isEmpty());
}

TEST_F(CameraListTest, SyntheticCameraFollowsTheEnvironmentAtEachListing)
{
    QTemporaryDir dev;
    CameraList list(dev.path());
    ASSERT_TRUE(test::waitUntil([&] { return list.cameras().isEmpty(); }));
    QSignalSpy changed(&list, &CameraList::camerasChanged);
    QSignalSpy refreshed(&list, &CameraList::refreshed);
    // The first listing has to be over before the variable is set, or it could already include the
    // camera.
    ASSERT_TRUE(refreshed.wait(5000));

    qputenv("CORVELLE_SYNTHETIC_CAMERA", "1920x1080@60");
    list.refresh();
    ASSERT_TRUE(test::waitUntil([&] { return list.cameras().size() == 1; }));
    EXPECT_EQ(list.cameras().first().id, QString::fromLatin1(CameraList::syntheticID));
    EXPECT_EQ(list.cameras().first().size, QSize(1920, 1080));
    EXPECT_TRUE(list.camera(QString::fromLatin1(CameraList::syntheticID)).has_value());

    qunsetenv("CORVELLE_SYNTHETIC_CAMERA");
    list.refresh();
    ASSERT_TRUE(test::waitUntil([&] { return list.cameras().isEmpty(); }));
    // One change for the camera's arrival and one for its departure; the first listing, as empty
    // as the initial state, adds none.
    EXPECT_EQ(changed.count(), 2);
}

} // namespace
} // namespace corvelle
