// The microphone choice against a real PulseAudio server that is late, goes away and comes back.

#include "app/recording/recording_controller.h"

#include "tests/app/recording/fake_recording_services.h"
#include "tests/support/test_servers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

using namespace corvelle;

namespace {

bool waitUntil(const std::function<bool()> &condition, int ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

void turn(int ms)
{
    waitUntil([] { return false; }, ms);
}

std::optional<QString> storedMic()
{
    const QVariant value = QSettings().value("rec.mic");
    return value.isValid() ? std::optional(value.toString()) : std::nullopt;
}

// A controller with the application's camera and sound device lists, the rest faked.
std::unique_ptr<RecordingController> controllerWithDeviceLists(test::FakeLog &log)
{
    RecordingController::Services services;
    services.sources = std::make_unique<test::FakeSources>(&log);
    services.camera = makeCameraManagerCamera();
    services.hotkeys = std::make_unique<test::FakeHotkeys>(&log);
    services.floating = std::make_unique<test::FakeFloating>(&log);
    services.eventRecorders = markOnlyEventRecorders();
    return std::make_unique<RecordingController>(std::move(services));
}

// Adds a microphone the server makes each time it starts.
void addMicrophoneAtStart(const test::PulseServer &pulse, const QString &name)
{
    QFile script(pulse.server().mid(5).replace("/native", "/server.pa"));
    ASSERT_TRUE(script.open(QIODevice::Append));
    script.write(QStringLiteral("load-module module-null-source source_name=%1\n").arg(name).toUtf8());
}

} // namespace

TEST(MicrophoneChoice, SurvivesASoundServerThatIsLateOrRestarts)
{
    test::PulseServer pulse;
    ASSERT_TRUE(pulse.isRunning());
    addMicrophoneAtStart(pulse, "mic2");
    pulse.stopServer();
    pulse.setAsDefault();
    QSettings().setValue("rec.mic", "mic2");
    test::FakeLog log;
    auto controller = controllerWithDeviceLists(log);
    // No server yet: its empty lists are no listing, the choice stays.
    turn(1500);
    EXPECT_EQ(storedMic(), "mic2");
    pulse.restart();
    ASSERT_TRUE(waitUntil([&] { return controller->micID() == "mic2"; }));
    EXPECT_EQ(storedMic(), "mic2");
    // The server goes away (killed) and comes back: the choice is the same throughout.
    pulse.stopServer();
    turn(1500);
    EXPECT_EQ(controller->micID(), "mic2");
    EXPECT_EQ(storedMic(), "mic2");
    pulse.restart();
    turn(1500);
    EXPECT_EQ(controller->micID(), "mic2");
    EXPECT_EQ(storedMic(), "mic2");
    QSettings().remove("rec.mic");
}

TEST(MicrophoneChoice, NoMicrophoneLeavesTheChoiceUnsetForOnePluggedInLater)
{
    QSettings().remove("rec.mic");
    test::FakeRig rig;
    rig.controller->repairMicrophoneSelection({});
    turn(200);
    EXPECT_EQ(rig.controller->micID(), std::nullopt);
    EXPECT_EQ(storedMic(), std::nullopt); // never chosen, so not "none"
    rig.controller->repairMicrophoneSelection({{"usb", "USB"}});
    EXPECT_TRUE(waitUntil([&] { return rig.controller->micID() == "usb"; }));
    // The user's own "none" stays.
    rig.controller->setMicID(std::nullopt);
    EXPECT_EQ(storedMic(), "none");
    rig.controller->repairMicrophoneSelection({{"usb", "USB"}, {"mic2", "Mic 2"}});
    EXPECT_EQ(rig.controller->micID(), std::nullopt);
    QSettings().remove("rec.mic");
}
