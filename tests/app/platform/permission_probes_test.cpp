/*
 * Checks how raw results of opening devices and connecting to servers become a permission state.
 * The pure classifiers are fed error codes directly; the probes themselves then run against
 * temporary folders, an unused socket path and private test servers. Throughout, "denied" needs an
 * explicit refusal, while a missing device or an unreachable server leaves the camera or
 * microphone undetermined.
 */
#include "app/platform/permission_probes.h"

#include "support/test_servers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <pulse/def.h>

#include <cerrno>

using namespace corvelle;

TEST(PermissionProbes, CameraNodesDecideByTheirOpenErrors)
{
    // An error of 0 stands for a successful open. One node that opens or is merely busy outweighs
    // refusals: { EACCES, 0 } is granted. Failing that, one EACCES or EPERM is enough for denied,
    // even beside a vanished node. With neither, as for an empty list, nothing is known.
    const struct {
        const char *name;
        QList<int> errors;
        DeviceAccess access;
    } cases[] = {
        { "no node", {}, DeviceAccess::notDetermined },
        { "one opens", { EACCES, 0 }, DeviceAccess::granted },
        { "busy is usable", { EBUSY }, DeviceAccess::granted },
        { "every node refused", { EACCES, EPERM, EACCES }, DeviceAccess::denied },
        { "refused and vanished", { EACCES, ENODEV }, DeviceAccess::denied },
        { "all vanished", { ENOENT, ENXIO }, DeviceAccess::notDetermined },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PermissionProbe::classifyCameraNodes(c.errors), c.access);
    }

    QTemporaryDir dev;
    EXPECT_EQ(PermissionProbe::v4l2Camera(dev.path()), DeviceAccess::notDetermined);
    // Shares the "video" prefix but has no number after it, so it must not count as a camera node.
    QFile other(dev.filePath(QStringLiteral("video-notes")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    EXPECT_EQ(PermissionProbe::v4l2Camera(dev.path()), DeviceAccess::notDetermined);
    QFile node(dev.filePath(QStringLiteral("video0")));
    ASSERT_TRUE(node.open(QIODevice::WriteOnly));
    node.close();
    // Being able to open the node is enough here, even for a plain file; CameraList::query, in
    // contrast, leaves such a file out.
    EXPECT_EQ(PermissionProbe::v4l2Camera(dev.path()), DeviceAccess::granted);
}

TEST(PermissionProbes, MicrophoneFollowsThePulseAudioConnection)
{
    EXPECT_EQ(PermissionProbe::classifyPulseFailure(PA_ERR_ACCESS), DeviceAccess::denied);
    for (const int error :
        { PA_ERR_CONNECTIONREFUSED, PA_ERR_INVALIDSERVER, PA_ERR_TIMEOUT, PA_ERR_CONNECTIONTERMINATED })
        EXPECT_EQ(PermissionProbe::classifyPulseFailure(error), DeviceAccess::notDetermined);

    QTemporaryDir dir;
    const QString nowhere = QStringLiteral("unix:") + dir.filePath(QStringLiteral("no-such-socket"));
    // Nothing listens on this path, which says nothing about permission, so the answer is not
    // "denied".
    EXPECT_EQ(PermissionProbe::pulseMicrophone(nowhere, 1000), DeviceAccess::notDetermined);

    test::PulseServer pulse;
    ASSERT_TRUE(pulse.isRunning());
    EXPECT_EQ(PermissionProbe::pulseMicrophone(pulse.server(), 2000), DeviceAccess::granted);
}

TEST(PermissionProbes, ScreenAndInputNeedAnXServerWithItsExtensions)
{
    EXPECT_FALSE(PermissionProbe::x11ScreenCapture(QStringLiteral(":987")));
    EXPECT_FALSE(PermissionProbe::x11InputMonitoring(QStringLiteral(":987")));

    test::XServer x;
    ASSERT_TRUE(x.isRunning());
    EXPECT_TRUE(PermissionProbe::x11ScreenCapture(x.display()));
    EXPECT_TRUE(PermissionProbe::x11InputMonitoring(x.display()));
    // The combined object must hand each probe its own setting: the display works while the device
    // folder does not exist, so one result is positive and the other undetermined.
    SystemPermissionProbes probes({ x.display(), QStringLiteral("/nonexistent"), QString(), 500 });
    EXPECT_TRUE(probes.screenCapture());
    EXPECT_EQ(probes.camera(), DeviceAccess::notDetermined);
}
