/*
 * Drives a RecordingController over faked services and checks the choices it keeps while idle:
 * source, region, camera and microphone. Choices pass through QSettings, so a test can seed a
 * value before building a rig, or build a second rig to see what the first one left behind. Device
 * and window lists are handed in or set on the fakes, and a repair or refresh then settles which
 * entry is chosen. The microphone choice can settle later than the call that caused it, so those
 * checks turn the event loop first.
 */
#include "app/recording/recording_controller.h"

#include "tests/app/recording/fake_recording_services.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>

#include <gtest/gtest.h>

using namespace corvelle;
using test::FakeRig;

namespace {

// Turns the event loop until the condition holds (tests only).
bool waitUntil(const std::function<bool()> &condition, int ms = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked once more after the loop, so a condition met in the last round of events still counts
    // when the time is up.
    return condition();
}

} // namespace

TEST(RecordingController, FreshInstallationDefaults)
{
    QSettings().setValue("rec.sourceMode", "Screen"); // unknown: ignored
    FakeRig rig;
    RecordingController &c = *rig.controller;
    EXPECT_EQ(c.state(), RecordingController::State::idle);
    EXPECT_EQ(c.sourceMode(), SourceMode::display);
    EXPECT_EQ(c.displayID(), 7u);
    EXPECT_EQ(c.windowID(), std::nullopt);
    EXPECT_EQ(c.aspect(), CaptureAspect::wide);
    EXPECT_EQ(c.region(), std::nullopt);
    EXPECT_TRUE(c.systemAudio());
    EXPECT_TRUE(c.countdownOn());
    EXPECT_TRUE(c.showNotes());
    EXPECT_EQ(c.cameraID(), std::nullopt);
    EXPECT_EQ(c.micID(), std::nullopt);
}

TEST(RecordingController, RestoresRememberedChoices)
{
    {
        FakeRig rig;
        rig.controller->setSourceMode(SourceMode::region);
        rig.controller->setSystemAudio(false);
        rig.controller->setCountdownOn(false);
    }
    // The first controller is destroyed by now, so these values can only come from the settings.
    // The notes choice was not touched and keeps its default.
    FakeRig rig;
    EXPECT_EQ(rig.controller->sourceMode(), SourceMode::region);
    EXPECT_FALSE(rig.controller->systemAudio());
    EXPECT_FALSE(rig.controller->countdownOn());
    EXPECT_TRUE(rig.controller->showNotes());
    EXPECT_EQ(QSettings().value("rec.sourceMode").toString(), "Region");
}

// The smaller cases take 90% of the limiting side and round outwards to whole pixels. On 1440x900,
// wide gives 1296 x 729 at y 85.5; the top goes down to 85 and the bottom edge, 814.5, up to 815,
// hence a height of 730. The two larger wide cases give exactly 1920x1080, centred.
TEST(RecordingController, DefaultRegionIsCentredAndScaledToTheDisplay)
{
    const struct {
        CaptureAspect aspect;
        Size display;
        Rect expected;
    } cases[] = {
        {CaptureAspect::wide, {1440, 900}, {72, 85, 1296, 730}},
        {CaptureAspect::wide, {3840, 2160}, {960, 540, 1920, 1080}},
        {CaptureAspect::wide, {1920, 1080}, {0, 0, 1920, 1080}},
        {CaptureAspect::vertical, {1920, 1080}, {686, 54, 548, 972}}, // 546.75 wide at 686.625
        {CaptureAspect::square, {1920, 1200}, {420, 60, 1080, 1080}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RecordingController::defaultRegion(c.aspect, c.display), c.expected)
            << int(c.aspect) << " " << c.display.width;
}

TEST(RecordingController, AspectChangeClearsADrawnRegion)
{
    FakeRig rig;
    RecordingController &c = *rig.controller;
    c.setRegion(Rect{10, 10, 400, 300});
    // Wide is already the aspect, so setting it again must not discard the drawn region; only a
    // real change does.
    c.setAspect(CaptureAspect::wide);
    EXPECT_TRUE(c.region());
    c.setAspect(CaptureAspect::square);
    EXPECT_FALSE(c.region());
    c.refreshSources();
    // With no drawn region the default one is used: a square of 810, 90% of a height of 900,
    // centred on a width of 1440 at (1440 - 810) / 2 = 315.
    EXPECT_EQ(c.regionRect(), (Rect{315, 45, 810, 810}));
}

TEST(RecordingController, StartRefusesWithoutAccessOrWindow)
{
    FakeRig rig;
    RecordingController &c = *rig.controller;
    rig.sources->granted = false;
    c.start();
    EXPECT_EQ(c.lastError(), RecordingController::permissionText());
    rig.sources->granted = true;
    c.setSourceMode(SourceMode::window);
    // Access is granted now, so this start gets as far as the window check and is refused there,
    // as no window has been chosen.
    c.start();
    EXPECT_EQ(c.lastError(), RecordingController::pickWindowText());
    EXPECT_EQ(c.state(), RecordingController::State::idle);
    // The camera was started first and, with the setup panel hidden, stopped again each time.
    EXPECT_EQ(rig.log.calls, (QStringList{"camera.start none", "camera.stop", "camera.start none", "camera.stop"}));
}

TEST(RecordingController, RefreshRepairsTheDisplayAndWindowChoice)
{
    FakeRig rig;
    RecordingController &c = *rig.controller;
    rig.sources->displays = {{3, "A", {1920, 1080}}, {4, "B", {1920, 1080}}};
    rig.sources->windows = {{11, "zed", "b", {800, 600}, 1, "zed"},
                            {12, "Zed", "x", {800, 600}, 1, "Zed"},
                            {13, "app", "b", {800, 600}, 1, "app"},
                            {14, "app", "a", {800, 600}, 1, "app"},
                            {15, "app", "a", {640, 480}, 1, "app"}};
    QList<std::uint32_t> announced;
    QObject::connect(&c, &RecordingController::sourcesRefreshed, [&](const QList<std::uint32_t> &ids) { announced = ids; });
    c.refreshSources();
    EXPECT_EQ(c.displayID(), 3u); // 7 is gone
    QList<std::uint32_t> order;
    for (const auto &w : c.windows())
        order.append(w.id);
    // Names compare by case, so "Zed" comes before "app" and "zed" last. Within "app" the second
    // text decides, "a" before "b", and the equal entries 14 and 15 stay in the order they were
    // listed.
    EXPECT_EQ(order, (QList<std::uint32_t>{12, 14, 15, 13, 11}));
    EXPECT_EQ(announced, order);
    // Nothing was chosen before, so the first window of the sorted list is taken, not the first
    // one the source reported.
    EXPECT_EQ(c.windowID(), 12u);
    c.setWindowID(11);
    rig.sources->windows.removeLast(); // 15 goes, 11 stays
    c.refreshSources();
    EXPECT_EQ(c.windowID(), 11u);
    rig.sources->windows = {{20, "app", "new", {800, 600}, 1, "app"}};
    c.refreshSources();
    EXPECT_EQ(c.windowID(), 20u); // a closed choice falls to the first listed window
    // A failed refresh reports the source's own text and leaves the window choice as it was.
    rig.sources->error = QStringLiteral("The display list could not be read.");
    c.refreshSources();
    EXPECT_EQ(c.lastError(), QStringLiteral("The display list could not be read."));
    EXPECT_EQ(c.windowID(), 20u);
}

// Both size limits are exclusive: a window must be wider than 200 and higher than 150, so 201x151
// passes while 200x151 and 201x150 do not. Both flags must be true, and a window whose pid equals
// the second argument, here 99, is left out.
TEST(RecordingController, RecordableWindows)
{
    const struct {
        RecordingController::WindowFacts facts;
        bool recordable;
    } cases[] = {
        {{true, true, {201, 151}, 5}, true},
        {{true, true, {200, 151}, 5}, false},
        {{true, true, {201, 150}, 5}, false},
        {{false, true, {800, 600}, 5}, false},
        {{true, false, {800, 600}, 5}, false},
        {{true, true, {800, 600}, 99}, false}, // our own
        {{true, true, {800, 600}, 0}, true},   // unknown pid
    };
    for (const auto &c : cases)
        EXPECT_EQ(RecordingController::isRecordableWindow(c.facts, 99), c.recordable) << c.facts.size.width;
}

TEST(RecordingController, CameraRepair)
{
    const QList<DeviceOption> two{{"cam1", "One"}, {"cam2", "Two"}};
    {
        FakeRig rig;
        rig.controller->repairCameraSelection(two);
        EXPECT_EQ(rig.controller->cameraID(), "cam1");
        // The chosen camera has gone from the list, so the choice falls to the first one that
        // remains.
        rig.controller->repairCameraSelection({{"cam2", "Two"}});
        EXPECT_EQ(rig.controller->cameraID(), "cam2");
        rig.controller->repairCameraSelection({});
        EXPECT_EQ(rig.controller->cameraID(), std::nullopt);
        // An empty list is stored as "none", which later repairs treat like a choice of no camera.
        // That is why the return of both cameras below does not bring one back.
        EXPECT_EQ(QSettings().value("rec.camera").toString(), "none");
        rig.controller->repairCameraSelection(two); // "none" is a choice: kept
        EXPECT_EQ(rig.controller->cameraID(), std::nullopt);
    }
    // Written before the rig is built, so the repair finds a saved camera and prefers it to cam1,
    // the first listed.
    QSettings().setValue("rec.camera", "cam2");
    FakeRig rig;
    rig.controller->repairCameraSelection(two);
    EXPECT_EQ(rig.controller->cameraID(), "cam2");
}

TEST(RecordingController, MicrophoneRepairPrefersSavedThenDefaultThenFirst)
{
    const QList<DeviceOption> mics{{"usb", "USB"}, {"builtin", "Built-in"}};
    {
        FakeRig rig(false, QStringLiteral("builtin"));
        ASSERT_TRUE(waitUntil([&] { return rig.controller->micID().has_value(); })); // an empty first list
        EXPECT_EQ(rig.controller->micID(), "builtin");
        // Saved for the next rig, where it has to win over the default input "builtin".
        rig.controller->setMicID(QStringLiteral("usb"));
    }
    {
        FakeRig rig(false, QStringLiteral("builtin"));
        rig.controller->repairMicrophoneSelection(mics);
        EXPECT_TRUE(waitUntil([&] { return rig.controller->micID() == "usb"; })); // the saved one
    }
    QSettings().remove("rec.mic");
    FakeRig rig; // no default input: the first listed, once that is known
    rig.controller->repairMicrophoneSelection(mics);
    // The default input is not known yet when the repair returns, so nothing may be chosen at this
    // point. The choice of "usb" arrives only once the event loop has turned.
    EXPECT_EQ(rig.controller->micID(), std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return rig.controller->micID() == "usb"; }));
    // Choosing no microphone is a choice too: the repair that follows must not replace it with a
    // listed device.
    rig.controller->setMicID(std::nullopt);
    rig.controller->repairMicrophoneSelection(mics);
    EXPECT_EQ(rig.controller->micID(), std::nullopt);
}

TEST(RecordingController, HotKeysWhileIdle)
{
    FakeRig rig;
    RecordingController &c = *rig.controller;
    c.handleHotkey(RecordingController::HotkeyAction::restart);
    c.handleHotkey(RecordingController::HotkeyAction::pauseResume);
    EXPECT_EQ(c.state(), RecordingController::State::idle);
    c.handleHotkey(RecordingController::HotkeyAction::toggleNotes);
    c.handleHotkey(RecordingController::HotkeyAction::toggleNotes);
    // The log holds just the two notes calls, which also proves that restart and pauseResume
    // reached no logged service while idle.
    EXPECT_EQ(rig.log.calls, (QStringList{"notes.show", "notes.hide"}));
}

TEST(CaptureAspect, RawValues)
{
    for (auto aspect : {CaptureAspect::wide, CaptureAspect::standard, CaptureAspect::square, CaptureAspect::vertical})
        EXPECT_EQ(CaptureAspects::fromRawValue(CaptureAspects::rawValue(aspect)), aspect);
    // The text must match exactly: an unknown ratio, an empty string and a trailing space are all
    // refused.
    for (const char *bad : {"16:10", "", "16:9 "})
        EXPECT_EQ(CaptureAspects::fromRawValue(bad), std::nullopt) << bad;
    // The ratio is width over height, so vertical is 9 / 16 = 0.5625.
    EXPECT_DOUBLE_EQ(CaptureAspects::ratio(CaptureAspect::vertical), 0.5625);
}
