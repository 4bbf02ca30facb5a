// The region picker window with the record setup's picker view, driven by xdotool.
#include "app/recording/floating_windows.h"
#include "app/recording/recording_controller.h"
#include "app/setup/region_picker_view.h"
#include "app/ui/styled_button.h"
#include "app/window/region_picker_host.h"

#include "app/recording/fake_recording_services.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <QWindow>

namespace corvelle {
namespace {

using test::waitUntil;

// Blocks until xdotool has exited, so by its return the input has been sent to the X server. The
// wait does not run this test's GUI event loop, so the picker may not have handled that input yet;
// callers follow with a wait on the state they expect.
void xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(10000);
}

// Keeps the event loop turning for a fixed time. It suits a check that something does not happen,
// where there is no condition to wait for.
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

// Puts a controller on the real floating windows and X11 sources, with fakes for camera and hot
// keys. `floating` is a borrowed pointer: ownership goes with the services into the controller, so
// use it only while the controller lives.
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
        // With no default microphone, the rig does not depend on the machine's sound devices.
        services.defaultMicrophone = [] { return std::nullopt; };
        auto windows = std::make_unique<FloatingWindows>();
        // Taken before the move below, which leaves `windows` null.
        floating = windows.get();
        services.floating = std::move(windows);
        controller = std::make_unique<RecordingController>(std::move(services));
    }
    // Counts in Qt's own list of top-level widgets rather than asking `floating`, which hands out
    // a single pointer: a second picker left on screen would be found here.
    int pickers() const
    {
        int n = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            n += widget->objectName() == QLatin1String("regionPicker") && widget->isVisible();
        return n;
    }
};

// The picker's view once its window is on screen.
RegionPickerView *openedView(PickerRig &rig)
{
    // Asks for the window anew on every try and requires it to be exposed, since a created window
    // need not be on screen yet to take the mouse.
    if (!waitUntil([&] {
            QWidget *window = rig.floating->regionPicker();
            return window && window->windowHandle() && window->windowHandle()->isExposed();
        }))
        return nullptr;
    return rig.floating->regionPicker()->findChild<RegionPickerView *>();
}

// Whole pixels for xdotool: the halfway height between 300 and 525 is 412.5 and goes out as 413.
QString number(double value)
{
    return QString::number(qRound(value));
}

// A press, a few moves and a release from `from` to `to`, in screen points.
void dragOnScreen(QPointF from, QPointF to)
{
    const QPointF mid = (from + to) / 2;
    // One command carries the whole gesture, so its steps keep their order. From (300, 300) to
    // (700, 525) the pointer passes (306, 306) and (500, 413) with the button held, giving the
    // picker real movement before the release.
    xdotool({ "mousemove", number(from.x()), number(from.y()), "mousedown", "1", "mousemove", number(from.x() + 6), number(from.y() + 6),
        "mousemove", number(mid.x()), number(mid.y()), "mousemove", number(to.x()), number(to.y()), "mouseup", "1" });
}

// A real click in the middle of a control.
void clickOn(const QWidget *control)
{
    // Worked out at the time of the click, because the toolbar moves along with the box.
    const QPoint at = control->mapToGlobal(control->rect().center());
    xdotool({ "mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1" });
}

TEST(RegionPickerWindowX11, EveryToolbarControlAnswersTheMouseAfterMovesAndResizes)
{
    PickerRig rig;
    rig.controller->setAspect(CaptureAspect::wide);
    rig.controller->showRegionPicker();
    RegionPickerView *view = openedView(rig);
    ASSERT_TRUE(view);
    const RegionPickerState &state = view->state();
    dragOnScreen({ 300, 300 }, { 700, 525 });
    ASSERT_TRUE(waitUntil([&] { return state.rect() && !state.drag(); }));
    // 400 × 225 is exactly 16:9, so the locked aspect leaves the dragged corners as they are.
    EXPECT_EQ(*state.rect(), QRectF(300, 300, 400, 225));

    // Each control, with the box as it stands: drawn, moved, then resized.
    struct Step {
        // A step without a control is a drag on the box itself; its `answered` is not consulted.
        const char *name;
        std::function<QWidget *()> control;
        std::function<bool()> answered;
    };
    const QPointF moveBy(250, 120);
    // The order matters, as steps build on the state before them. 4:3 keeps the width of 400,
    // hence the height of 300. "Free" unlocks so that the lock can be seen to lock again; the
    // later unlock lets the resize leave the aspect, and 9:16 must then lock once more. Ending on
    // 16:9 is what the wide aspect expected after confirming rests on.
    const std::vector<Step> steps {
        { "4:3", [&] { return view->aspectChip(CaptureAspect::standard); },
            [&] { return state.aspect() == CaptureAspect::standard && state.rect()->height() == 300; } },
        { "Free", [&] { return view->freeChip(); }, [&] { return !state.locked(); } },
        { "the lock", [&] { return view->lockButton(); }, [&] { return state.locked(); } },
        { "a move inside the box", nullptr, [] { return true; } },
        { "1:1", [&] { return view->aspectChip(CaptureAspect::square); },
            [&] { return state.aspect() == CaptureAspect::square && state.rect()->width() == state.rect()->height(); } },
        { "the lock after the move", [&] { return view->lockButton(); }, [&] { return !state.locked(); } },
        { "a resize by the bottom-right handle", nullptr, [] { return true; } },
        { "9:16", [&] { return view->aspectChip(CaptureAspect::vertical); },
            [&] { return state.locked() && state.aspect() == CaptureAspect::vertical; } },
        { "16:9", [&] { return view->aspectChip(CaptureAspect::wide); }, [&] { return state.aspect() == CaptureAspect::wide; } },
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        const QRectF before = *state.rect();
        if (!step.control) {
            // The step's name picks the gesture: with "move" in it the drag starts at the centre,
            // otherwise at the bottom-right corner. Renaming a drag step can therefore change what
            // it does.
            const bool move = QString::fromLatin1(step.name).contains(QLatin1String("move"));
            const QPointF from = move ? before.center() : before.bottomRight();
            dragOnScreen(from, from + moveBy);
            // Both conditions are needed: before the picker has handled the press there is no drag
            // either, but the box is still the old one.
            ASSERT_TRUE(waitUntil([&] { return !state.drag() && *state.rect() != before; }));
            if (move) {
                EXPECT_EQ(state.rect()->size(), before.size());
            }
            // The toolbar follows the box.
            EXPECT_EQ(view->toolbar()->geometry().topLeft(), state.toolbarFrame()->topLeft().toPoint());
            continue;
        }
        clickOn(step.control());
        EXPECT_TRUE(waitUntil([&] { return step.answered(); }, 3000));
    }

    // Copied before the click, because `state` refers into a view that goes away with the picker.
    const QRectF shown = *state.rect();
    clickOn(view->useButton());
    ASSERT_TRUE(waitUntil([&] { return !rig.floating->regionPicker(); }, 3000));
    ASSERT_TRUE(rig.controller->region());
    // The box may have fractional edges, while the region handed over is in whole points.
    const QRectF whole = RegionGeometry::integral(shown);
    EXPECT_EQ(*rig.controller->region(), (Rect { whole.x(), whole.y(), whole.width(), whole.height() }));
    EXPECT_EQ(rig.controller->aspect(), CaptureAspect::wide);

    // After a click on the toolbar, Return still confirms; "Cancel" cancels.
    rig.controller->showRegionPicker();
    // A reopened picker has its own view, so the earlier pointer must not be used again.
    view = openedView(rig);
    ASSERT_TRUE(view);
    clickOn(view->aspectChip(CaptureAspect::square));
    ASSERT_TRUE(waitUntil([&] { return view->state().aspect() == CaptureAspect::square; }, 3000));
    xdotool({ "key", "Return" });
    ASSERT_TRUE(waitUntil([&] { return !rig.floating->regionPicker(); }, 3000));
    EXPECT_EQ(rig.controller->aspect(), CaptureAspect::square);
    const std::optional<Rect> confirmed = rig.controller->region();
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(confirmed->width, confirmed->height);

    rig.controller->showRegionPicker();
    view = openedView(rig);
    ASSERT_TRUE(view);
    clickOn(view->cancelButton());
    ASSERT_TRUE(waitUntil([&] { return !rig.floating->regionPicker(); }, 3000));
    EXPECT_EQ(rig.controller->region(), confirmed);
}

// A box against the screen's right edge keeps its whole toolbar 8 points inside, and its rightmost
// control, "Use this region", takes the click.
TEST(RegionPickerWindowX11, TheToolbarStaysOnScreenBesideTheRightEdge)
{
    PickerRig rig;
    rig.controller->setAspect(CaptureAspect::wide);
    rig.controller->showRegionPicker();
    RegionPickerView *view = openedView(rig);
    ASSERT_TRUE(view);
    const QRect screen = view->screen()->geometry();
    // The release lies beyond the screen, so the pointer stops at the edge. `QRect::right()` is
    // the last pixel inside: on a screen 1920 wide it is 1919, the drag starts at 1700 and the box
    // ends at 1920.
    dragOnScreen({ screen.right() - 219.0, 300 }, { screen.right() + 40.0, 450 });
    ASSERT_TRUE(waitUntil([&] { return view->state().rect() && !view->state().drag(); }));
    EXPECT_EQ(view->state().rect()->right(), screen.right() + 1);
    const QRect toolbar(view->toolbar()->mapToGlobal(QPoint()), view->toolbar()->size());
    EXPECT_GT(toolbar.width(), 470); // wider than the frame the placement assumes
    // Adding 1 turns the last pixel into the outer edge, so at a width of 1920 both sides are
    // 1912.
    EXPECT_EQ(toolbar.right() + 1, screen.right() + 1 - 8);
    EXPECT_GE(toolbar.left(), screen.left() + 8);
    clickOn(view->useButton());
    ASSERT_TRUE(waitUntil([&] { return !rig.floating->regionPicker(); }, 3000));
    ASSERT_TRUE(rig.controller->region());
    EXPECT_EQ(rig.controller->region()->x + rig.controller->region()->width, screen.width());
}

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
    // The width of the drag decides: 200 across at 16:9 makes 112.5, which becomes 113, although
    // the pointer went down by just 50.
    EXPECT_EQ(*rig.controller->region(), (Rect { 100, 100, 200, 113 }));
    EXPECT_EQ(rig.controller->aspect(), CaptureAspect::wide);
    EXPECT_TRUE(waitUntil([&] { return rig.pickers() == 0; }));

    rig.controller->showRegionPicker();
    ASSERT_TRUE(waitUntil([&] { return shownAndActive(rig.floating->regionPicker()); }));
    // A second box is drawn before Escape, so the check below shows that an unconfirmed box does
    // not replace the stored region.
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
    // Calls the floating windows directly, past the controller, so that the two openings have
    // separate completions to count.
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
