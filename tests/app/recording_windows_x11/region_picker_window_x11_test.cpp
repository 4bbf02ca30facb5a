// The region picker window with the record setup's picker view, driven by xdotool.
#include "app/recording/floating_windows.h"
#include "app/recording/recording_controller.h"
#include "app/window/region_picker_host.h"

#include "app/recording/fake_recording_services.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

namespace corvelle {
namespace {

using test::waitUntil;

void xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(10000);
}

void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

// The picker on screen and holding the keyboard: the xdotool keys below reach it.
bool shownAndActive(QWidget *picker)
{
    return picker && picker->isVisible() && picker->testAttribute(Qt::WA_Mapped) && picker->isActiveWindow();
}

struct PickerRig {
    FloatingWindows *floating = nullptr;
    std::unique_ptr<RecordingController> controller;
    test::FakeLog log;
    PickerRig()
    {
        registerRegionPickerHost();
        RecordingController::Services services;
        services.sources = makeX11RecordingSources();
        services.camera = std::make_unique<test::FakeCamera>(&log);
        services.hotkeys = std::make_unique<test::FakeHotkeys>(&log);
        services.eventRecorders = markOnlyEventRecorders();
        services.defaultMicrophone = [] { return std::nullopt; };
        auto windows = std::make_unique<FloatingWindows>();
        floating = windows.get();
        services.floating = std::move(windows);
        controller = std::make_unique<RecordingController>(std::move(services));
    }
    int pickers() const
    {
        int n = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            n += widget->objectName() == QLatin1String("regionPicker") && widget->isVisible();
        return n;
    }
};

TEST(RegionPickerWindowX11, ADragAndReturnSetTheRegionEscapeChangesNothing)
{
    PickerRig rig;
    rig.controller->setAspect(CaptureAspect::wide);
    rig.controller->showRegionPicker();
    ASSERT_TRUE(waitUntil([&] { return shownAndActive(rig.floating->regionPicker()); }));
    // The drag and the key reach the picker in the order sent.
    xdotool({ "mousemove", "100", "100", "mousedown", "1", "mousemove", "200", "130", "mousemove", "300", "150", "mouseup", "1" });
    xdotool({ "key", "Return" });
    ASSERT_TRUE(waitUntil([&] { return !rig.floating->regionPicker(); }));
    ASSERT_TRUE(rig.controller->region().has_value());
    EXPECT_EQ(*rig.controller->region(), (Rect { 100, 100, 200, 113 }));
    EXPECT_EQ(rig.controller->aspect(), CaptureAspect::wide);
    EXPECT_TRUE(waitUntil([&] { return rig.pickers() == 0; }));

    rig.controller->showRegionPicker();
    ASSERT_TRUE(waitUntil([&] { return shownAndActive(rig.floating->regionPicker()); }));
    xdotool({ "mousemove", "600", "500", "mousedown", "1", "mousemove", "900", "800", "mouseup", "1", "key", "Escape" });
    ASSERT_TRUE(waitUntil([&] { return !rig.floating->regionPicker(); }));
    EXPECT_EQ(*rig.controller->region(), (Rect { 100, 100, 200, 113 }));
}

TEST(RegionPickerWindowX11, ASecondOpenLeavesOnePickerAndOneCompletion)
{
    PickerRig rig;
    int first = 0;
    int second = 0;
    const std::uint32_t display = rig.controller->displayID();
    rig.floating->showRegionPicker(display, CaptureAspect::wide, std::nullopt, QList<std::pair<QString, Rect>> {}, std::nullopt,
        [&](std::optional<Rect>, std::optional<CaptureAspect>) { ++first; });
    ASSERT_TRUE(waitUntil([&] { return shownAndActive(rig.floating->regionPicker()); }));
    rig.floating->showRegionPicker(display, CaptureAspect::wide, std::nullopt, QList<std::pair<QString, Rect>> {}, std::nullopt,
        [&](std::optional<Rect>, std::optional<CaptureAspect>) { ++second; });
    ASSERT_TRUE(waitUntil([&] { return shownAndActive(rig.floating->regionPicker()); }));
    EXPECT_EQ(rig.pickers(), 1);
    xdotool({ "key", "Escape" });
    ASSERT_TRUE(waitUntil([&] { return second == 1; }));
    settle(200); // nothing more comes: no completion for the first
    EXPECT_EQ(first, 0);
    EXPECT_EQ(rig.pickers(), 0);
}

} // namespace
} // namespace corvelle
