// The floating recording panels against openbox on a 1920 × 1080 screen without struts.
#include "app/recording/floating_windows.h"
#include "app/recording/recording_controller.h"

#include "app/recording/fake_recording_services.h"
#include "support/test_window.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QWindow>

namespace corvelle {
namespace {

using test::TestWindow;
using test::waitUntil;

QString tool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A controller on the X11 sources with real floating windows.
struct Rig {
    FloatingWindows *floating = nullptr;
    std::unique_ptr<RecordingController> controller;
    test::FakeLog log;
    Rig()
    {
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
};

QRect frameOf(QWidget *panel)
{
    // The server's view of the client window, not Qt's cached one.
    const QString info = tool(QStringLiteral("xwininfo"), { QStringLiteral("-id"), QString::number(panel->winId()) });
    auto field = [&](const char *label) {
        const qsizetype at = info.indexOf(QLatin1String(label));
        return at < 0 ? -1 : info.mid(at + qsizetype(std::strlen(label))).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
    };
    return { field("Absolute upper-left X:"), field("Absolute upper-left Y:"), field("Width:"), field("Height:") };
}

// The panel's frame once the server shows it at `expected` (the window manager places and refits
// panels as it gets to them), or as it stands after 10 s.
QRect frameOnceAt(QWidget *panel, const QRect &expected)
{
    QRect frame;
    waitUntil([&] {
        frame = frameOf(panel);
        return frame == expected;
    });
    return frame;
}

void showFocused(TestWindow &window)
{
    window.map();
    ASSERT_TRUE(waitUntil([&] { return window.rootGeometry().x() > 0 || window.rootGeometry().y() > 0; }));
    tool(QStringLiteral("xdotool"), { QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window.id()) });
    ASSERT_TRUE(waitUntil([&] {
        return tool(QStringLiteral("xdotool"), { QStringLiteral("getwindowfocus") }).toULongLong() == window.id();
    }));
}

TEST(FloatingWindowsX11, PanelsSitAtTheirPlacesFloatAndLeaveTheFocus)
{
    TestWindow other(400, 300);
    showFocused(other);
    const QString focus = tool(QStringLiteral("xdotool"), { QStringLiteral("getwindowfocus") });

    Rig rig;
    const std::uint32_t display = rig.controller->displayID();
    FloatingWindows &floating = *rig.floating;
    floating.showControlBar(display);
    floating.showBubble(display, Rect { 0, 0, 1, 1 });
    floating.showNotes(display);
    floating.showCountdown(3, display);
    floating.showOutline(QStringLiteral("Recording this region"), [] { return std::optional(Rect { 160, 120, 760, 480 }); });

    EXPECT_EQ(frameOnceAt(floating.bubble(), QRect(32, 858, 190, 190)), QRect(32, 858, 190, 190));
    EXPECT_EQ(frameOnceAt(floating.notes(), QRect(1572, 4, 344, 344)), QRect(1572, 4, 344, 344));
    EXPECT_EQ(frameOnceAt(floating.countdown(), QRect(890, 470, 140, 140)), QRect(890, 470, 140, 140));
    EXPECT_EQ(frameOnceAt(floating.outline(), QRect(124, 84, 832, 552)), QRect(124, 84, 832, 552));
    // Created at 795, 982, 330 × 92, then refit to its content keeping the bottom and the centre:
    // the card's measures plus the font's "Stop" make the width.
    const int fitted = floating.controlBar()->content()->sizeHint().width();
    const QRect barPlace(795 + (330 - fitted) / 2, 982, fitted, 92);
    EXPECT_EQ(frameOnceAt(floating.controlBar(), barPlace), barPlace);
    EXPECT_NEAR(fitted, 330, 6);

    EXPECT_EQ(tool(QStringLiteral("xdotool"), { QStringLiteral("getwindowfocus") }), focus);
    const QString state = tool(QStringLiteral("xprop"), { QStringLiteral("-id"), QString::number(floating.controlBar()->winId()), QStringLiteral("_NET_WM_STATE") });
    EXPECT_TRUE(state.contains(QLatin1String("_NET_WM_STATE_ABOVE"))) << state.toStdString();
    // Openbox keeps "on every desktop" as desktop 0xFFFFFFFF rather than the STICKY state.
    const QString desktop = tool(QStringLiteral("xprop"), { QStringLiteral("-id"), QString::number(floating.controlBar()->winId()), QStringLiteral("_NET_WM_DESKTOP") });
    EXPECT_TRUE(desktop.endsWith(QLatin1String("4294967295"))) << desktop.toStdString();

    floating.hideRecordingWindows();
    EXPECT_TRUE(floating.controlBar());
    EXPECT_FALSE(floating.bubble() || floating.notes() || floating.countdown() || floating.outline());
    floating.hideControlBar();
    EXPECT_FALSE(floating.controlBar());
}

TEST(FloatingWindowsX11, PicturesOfThePanelsHoldTheirShadowsAndTheOutlineItsGlow)
{
    Rig rig;
    const std::uint32_t display = rig.controller->displayID();
    FloatingWindows &floating = *rig.floating;
    floating.showControlBar(display);
    floating.showNotes(display);
    floating.showCountdown(3, display);
    floating.showOutline(QStringLiteral("Recording this region"), [] {
        return std::optional(Rect { 160, 120, 760, 480 });
    });
    // Each panel on screen, shown by the server.
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *panel : { static_cast<QWidget *>(floating.controlBar()), static_cast<QWidget *>(floating.notes()),
                 static_cast<QWidget *>(floating.countdown()), static_cast<QWidget *>(floating.outline()) })
            if (!panel->windowHandle() || !panel->windowHandle()->isExposed())
                return false;
        return true;
    }));
    const auto alphaAt
        = [](QWidget *panel, QPoint at) { return panel->grab().toImage().pixelColor(at).alpha(); };
    // Under each card, in its 22-pt margin, the shadow (8 down); at the margin's outer corner, nothing.
    for (QWidget *panel : { static_cast<QWidget *>(floating.controlBar()),
             static_cast<QWidget *>(floating.notes()), static_cast<QWidget *>(floating.countdown()) }) {
        const QSize size = panel->size();
        EXPECT_GT(alphaAt(panel, QPoint(size.width() / 2, size.height() - 22 + 5)), 0)
            << panel->objectName().toStdString();
        EXPECT_EQ(alphaAt(panel, QPoint(0, 0)), 0) << panel->objectName().toStdString();
        // Without a compositing manager the window itself stays shaped to its card.
        EXPECT_FALSE(panel->mask().isEmpty()) << panel->objectName().toStdString();
        EXPECT_LT(panel->mask().boundingRect().height(), size.height()) << panel->objectName().toStdString();
    }
    // The glow around the ring's outside; the recorded rectangle inside the ring stays clear.
    QWidget *outline = floating.outline();
    const int middle = outline->height() / 2;
    EXPECT_GT(alphaAt(outline, QPoint(32 - 6, middle)), 0);
    EXPECT_EQ(alphaAt(outline, QPoint(36 + 1, middle)), 0);
    EXPECT_EQ(alphaAt(outline, QPoint(outline->width() / 2, middle)), 0);
    floating.hideRecordingWindows();
    floating.hideControlBar();
}

TEST(FloatingWindowsX11, OutlineFollowsItsWindowAndLetsClicksThrough)
{
    TestWindow target(600, 400);
    showFocused(target);
    Rig rig;
    RecordingSources &sources = rig.controller->sources();
    const std::uint32_t id = target.id();
    rig.floating->showOutline(QStringLiteral("Recording this window"), [&sources, id] { return sources.windowBounds(id); });
    const QRect start = target.rootGeometry();
    ASSERT_EQ(frameOnceAt(rig.floating->outline(), start.adjusted(-36, -36, 36, 36)), start.adjusted(-36, -36, 36, 36));

    // The ring lies over the window manager's frame of the target, and a click inside the ring
    // reaches the target's own window: neither is caught by the outline.
    const std::uint32_t mask = XCB_EVENT_MASK_BUTTON_PRESS;
    xcb_change_window_attributes(target.connection(), target.id(), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(target.connection());
    const QString outlineID = QStringLiteral("WINDOW=%1\n").arg(rig.floating->outline()->winId());
    const QPoint onRing(start.left() + start.width() / 2, start.top() - 2);
    tool(QStringLiteral("xdotool"), { QStringLiteral("mousemove"), QString::number(onRing.x()), QString::number(onRing.y()) });
    EXPECT_FALSE((tool(QStringLiteral("xdotool"), { QStringLiteral("getmouselocation"), QStringLiteral("--shell") }) + QLatin1Char('\n')).contains(outlineID));
    const QPoint inside(start.left() + 50, start.top() + 50);
    tool(QStringLiteral("xdotool"), { QStringLiteral("mousemove"), QString::number(inside.x()), QString::number(inside.y()),
                                        QStringLiteral("click"), QStringLiteral("1") });
    bool pressed = false;
    waitUntil([&] {
        while (xcb_generic_event_t *event = xcb_poll_for_event(target.connection())) {
            pressed = pressed || (event->response_type & 0x7f) == XCB_BUTTON_PRESS;
            std::free(event);
        }
        return pressed;
    });
    EXPECT_TRUE(pressed);

    // The window moves: once the server has it at its new place, the ring comes along. How soon it
    // follows is the poll's interval, which a loaded machine stretches.
    tool(QStringLiteral("xdotool"), { QStringLiteral("windowmove"), QStringLiteral("--sync"), QString::number(target.id()),
                                        QStringLiteral("700"), QStringLiteral("500") });
    QRect moved;
    ASSERT_TRUE(waitUntil([&] {
        moved = target.rootGeometry();
        return moved.topLeft() != start.topLeft();
    }));
    ASSERT_TRUE(waitUntil([&] { return rig.floating->outline()->geometry() == moved.adjusted(-36, -36, 36, 36); }));
    EXPECT_EQ(frameOnceAt(rig.floating->outline(), moved.adjusted(-36, -36, 36, 36)), moved.adjusted(-36, -36, 36, 36));
}

TEST(FloatingWindowsX11, ARegionOverTheBarsPlacePutsTheBarOutsideIt)
{
    Rig rig;
    const std::uint32_t display = rig.controller->displayID();
    rig.floating->showControlBar(display);
    const Rect region { 600, 700, 700, 380 };
    rig.floating->showOutline(QStringLiteral("Recording this region"), [region] { return std::optional(region); });
    QRect bar;
    waitUntil([&] {
        bar = frameOf(rig.floating->controlBar());
        return bar.bottom() + 1 == 700 - 6;
    });
    EXPECT_FALSE(bar.intersects(QRect(600, 700, 700, 380))) << bar.x() << "," << bar.y();
    EXPECT_EQ(bar.bottom() + 1, 700 - 6); // above it, at the bar's inset
}

} // namespace
} // namespace corvelle
