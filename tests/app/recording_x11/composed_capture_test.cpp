// Display capture under a compositing manager (picom, started per test): the screen is composed from
// the windows' own pixmaps without ours, and without the desktop window while asked.

#include "app/document/project_upkeep.h"
#include "app/platform/x11_screen_capture.h"
#include "app/recording/recording_controller.h"
#include "core/media/media_time.h"
#include "core/media/video_frame_source.h"
#include "core/storage/project_library.h"

#include "tests/app/recording/fake_recording_services.h"
#include "tests/support/export_probe.h"
#include "tests/support/test_servers.h"
#include "tests/support/wait_until.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <mutex>

using namespace corvelle;

namespace {

using test::waitUntil;

bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 && std::abs(a.blue() - b.blue()) < 24;
}

// The compositing manager, running once it owns its selection (the capture then composes).
struct Compositor {
    QProcess process;
    bool running = false;

    Compositor()
    {
        process.start("picom", {"--backend", "xrender", "--config", "/dev/null"});
        if (!process.waitForStarted(10000))
            return;
        running = waitUntil([] {
            X11ScreenCapture probe;
            return probe.open({}) == X11ScreenCapture::OpenError::none && probe.composesScreen();
        });
    }
    ~Compositor()
    {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished();
    }
};

class Painted : public QWidget
{
public:
    explicit Painted(QColor colour, Qt::WindowFlags flags = {})
        : QWidget(nullptr, flags)
    {
        setAutoFillBackground(true);
        setColour(colour);
    }
    void setColour(QColor colour)
    {
        QPalette p = palette();
        p.setColor(QPalette::Window, colour);
        setPalette(p);
    }
    // A point inside, in root pixels.
    QPoint at(int x, int y) const { return mapToGlobal(QPoint(x, y)); }
    std::uint32_t id() const { return std::uint32_t(winId()); }
};

// Half-transparent white, on an ARGB visual.
class Glass : public QWidget
{
public:
    Glass()
        : QWidget(nullptr, Qt::FramelessWindowHint)
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), QColor(255, 255, 255, 128));
    }
};

// A panel of ours, as the recording's floating windows are made.
Qt::WindowFlags panelFlags()
{
    return Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
}

// The latest grab of a running display capture.
struct Grabs {
    X11ScreenCapture capture;
    std::mutex lock;
    QImage latest;

    bool start()
    {
        if (capture.open({}) != X11ScreenCapture::OpenError::none || !capture.composesScreen())
            return false;
        capture.start(
            [this](X11Frame frame) {
                QImage image(frame.bgra, frame.width, frame.height, frame.stride, QImage::Format_RGB32);
                std::lock_guard guard(lock);
                latest = image.copy();
            },
            {});
        return true;
    }
    QColor at(QPoint p)
    {
        std::lock_guard guard(lock);
        return latest.isNull() ? QColor() : latest.pixelColor(p);
    }
    bool shows(QPoint p, QColor colour)
    {
        return waitUntil([&] { return near(at(p), colour); });
    }
};

bool shown(QWidget &window)
{
    window.show();
    return waitUntil([&] { return window.isVisible(); });
}

} // namespace

TEST(ComposedCapture, OurWindowsAreLeftOutAndTheDesktopWhileAsked)
{
    Compositor compositor;
    ASSERT_TRUE(compositor.running);
    Painted desktop(Qt::green);
    desktop.setGeometry(0, 0, 1920, 1200);
    desktop.winId();
    ASSERT_EQ(test::runProgram("xprop", {"-id", QString::number(desktop.id()), "-f", "_NET_WM_WINDOW_TYPE", "32a", "-set",
                                         "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DESKTOP"},
                               nullptr, 20000),
              0);
    ASSERT_TRUE(shown(desktop));
    Painted ours(Qt::red, panelFlags());
    ours.setGeometry(100, 100, 300, 200);
    ASSERT_TRUE(shown(ours));
    Painted other(Qt::blue);
    other.setGeometry(600, 100, 300, 200);
    ASSERT_TRUE(shown(other));

    Grabs grabs;
    ASSERT_TRUE(grabs.start());
    const QPoint underOurs = ours.at(150, 100);
    const QPoint inOther = other.at(150, 100);
    EXPECT_TRUE(grabs.shows(underOurs, Qt::red)) << "nothing left out yet";
    grabs.capture.setLeftOutWindows({ours.id()}, false);
    EXPECT_TRUE(grabs.shows(underOurs, Qt::green)) << "the desktop under our window";
    grabs.capture.setLeftOutWindows({ours.id()}, true);
    EXPECT_TRUE(grabs.shows(underOurs, Qt::black)) << "no desktop: the background";
    EXPECT_TRUE(grabs.shows(inOther, Qt::blue));
    // Our window's own drawing changes nothing now.
    ours.setColour(Qt::yellow);
    ours.repaint();
    EXPECT_TRUE(grabs.shows(underOurs, Qt::black));
    grabs.capture.stop();
}

TEST(ComposedCapture, WindowsMovedRaisedResizedHiddenAndMenusShowAsTheyAre)
{
    Compositor compositor;
    ASSERT_TRUE(compositor.running);
    Painted a(Qt::blue), b(Qt::yellow);
    a.setGeometry(100, 100, 300, 200);
    b.setGeometry(300, 200, 300, 200);
    ASSERT_TRUE(shown(a));
    ASSERT_TRUE(shown(b));
    Grabs grabs;
    ASSERT_TRUE(grabs.start());
    const QPoint overlap = a.at(250, 150); // under b, which came later
    EXPECT_TRUE(grabs.shows(overlap, Qt::yellow));

    // Drawing inside a window shows; a window with alpha is blended over what lies below it.
    b.setColour(Qt::cyan);
    b.repaint();
    EXPECT_TRUE(grabs.shows(b.at(250, 150), Qt::cyan)) << "drawn inside";
    Glass glass;
    glass.setGeometry(QRect(a.at(10, 10), QSize(100, 100)));
    ASSERT_TRUE(shown(glass));
    EXPECT_TRUE(grabs.shows(glass.mapToGlobal(QPoint(50, 50)), QColor(128, 128, 255))) << "blended " << grabs.at(glass.mapToGlobal(QPoint(50, 50))).name().toStdString();
    glass.hide();

    a.raise();
    a.activateWindow();
    EXPECT_TRUE(grabs.shows(overlap, Qt::blue)) << "raised";

    a.move(900, 600);
    ASSERT_TRUE(waitUntil([&] { return a.at(0, 0).x() >= 900; }));
    EXPECT_TRUE(grabs.shows(a.at(150, 100), Qt::blue)) << "moved";
    EXPECT_TRUE(grabs.shows(overlap, Qt::cyan)) << "what it uncovered";
    EXPECT_TRUE(grabs.shows(QPoint(150, 150), Qt::black));

    a.resize(600, 400);
    ASSERT_TRUE(waitUntil([&] { return a.width() == 600; }));
    EXPECT_TRUE(grabs.shows(a.at(550, 350), Qt::blue)) << "resized";

    const QPoint wasA = a.at(550, 350);
    a.hide();
    EXPECT_TRUE(grabs.shows(wasA, Qt::black)) << "unmapped";

    // An override-redirect popup, as a menu is.
    Painted menu(Qt::magenta, Qt::Popup);
    menu.setGeometry(1200, 100, 200, 300);
    ASSERT_TRUE(shown(menu));
    EXPECT_TRUE(grabs.shows(menu.at(100, 150), Qt::magenta)) << "menu";
    grabs.capture.stop();
}

TEST(ComposedCapture, OurPanelsLeaveNoTraceInADisplayTake)
{
    Compositor compositor;
    ASSERT_TRUE(compositor.running);
    QTemporaryDir library;
    test::PulseServer pulse;
    pulse.setAsDefault();
    ProjectLibrary::setDirectoryOverride(library.path());
    installTakeUpkeep({writeThumbnail, screenMovieDuration});
    test::FakeRig fakes(true);
    RecordingController &c = *fakes.controller;
    c.setCountdownOn(false);
    c.setSystemAudio(false);
    c.setMicID(std::nullopt);
    std::optional<ProjectBundle> finished;
    c.onFinished = [&](const ProjectBundle &bundle) { finished = bundle; };
    auto take = [&] {
        finished.reset();
        c.start();
        if (!waitUntil([&] { return c.state() == RecordingController::State::recording; }))
            return QString();
        waitUntil([] { return false; }, 1500);
        c.stop();
        return waitUntil([&] { return finished.has_value(); }) ? QDir(finished->url).filePath("screen.mov") : QString();
    };

    // Behind the panels, a window of stripes, so their places are not plain.
    Painted backdrop(Qt::darkCyan);
    backdrop.setGeometry(50, 50, 1200, 800);
    ASSERT_TRUE(shown(backdrop));
    Painted stripe(Qt::darkYellow);
    stripe.setGeometry(50, 300, 1200, 120);
    ASSERT_TRUE(shown(stripe));
    // Stand-ins for the control bar, camera bubble and notes card.
    Painted bar(Qt::red, panelFlags()), bubble(Qt::green, panelFlags()), notes(Qt::white, panelFlags());
    bar.setGeometry(400, 250, 500, 80);
    bubble.setGeometry(900, 280, 240, 240);
    notes.setGeometry(100, 330, 280, 200);
    for (Painted *panel : {&bar, &bubble, &notes})
        ASSERT_TRUE(shown(*panel));
    fakes.floating->windows = {bar.id(), bubble.id(), notes.id()};
    const QList<QPoint> places = {bar.at(20, 40), bar.at(250, 60), bubble.at(120, 120), bubble.at(10, 230),
                                  notes.at(140, 100), notes.at(270, 10)};
    waitUntil([] { return false; }, 300);
    const QString withPanels = take();
    ASSERT_FALSE(withPanels.isEmpty());
    for (Painted *panel : {&bar, &bubble, &notes})
        panel->hide();
    waitUntil([] { return false; }, 300);
    const QString without = take();
    ASSERT_FALSE(without.isEmpty());
    VideoFrameSource a(withPanels, 0), b(without, 0);
    const QImage first = a.frameAt(MediaTime::fromSeconds(1.0));
    const QImage second = b.frameAt(MediaTime::fromSeconds(1.0));
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    for (const QPoint &p : places)
        EXPECT_TRUE(near(first.pixelColor(p), second.pixelColor(p)))
            << p.x() << "," << p.y() << " " << first.pixelColor(p).name().toStdString() << " "
            << second.pixelColor(p).name().toStdString();
    ProjectLibrary::setDirectoryOverride(std::nullopt);
}
