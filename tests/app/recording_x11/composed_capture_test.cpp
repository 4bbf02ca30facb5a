// Display capture under a compositing manager (picom, started per test): the screen is composed from
// the windows' own pixmaps without ours, and without the desktop window while asked.

#include "app/document/project_upkeep.h"
#include "app/platform/x11_screen_capture.h"
#include "app/recording/recording_controller.h"
#include "core/media/media_time.h"
#include "core/media/video_frame_source.h"
#include "core/storage/project_library.h"

#include "tests/app/recording/fake_recording_services.h"
#include "tests/support/corvelle_process.h"
#include "tests/support/export_probe.h"
#include "tests/support/test_servers.h"
#include "tests/support/wait_until.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <mutex>
#include <optional>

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

namespace {

// An input journal whose start keeps the GUI thread as long as the X11 tap's connection to a busy
// server can, here until the take's clock has run 0.1 s: the capture grabs all the while.
class SlowStartingJournal final : public TakeEventRecorder
{
public:
    SlowStartingJournal(std::shared_ptr<RecordingClock> clock, std::unique_ptr<TakeEventRecorder> journal)
        : m_clock(std::move(clock))
        , m_journal(std::move(journal))
    {
    }
    void start() override
    {
        QElapsedTimer bound;
        bound.start();
        while (m_clock->now() < 0.1 && bound.elapsed() < 2000)
            QThread::msleep(1);
        m_journal->start();
    }
    void stop() override { m_journal->stop(); }
    void mark(InputEventType type) override { m_journal->mark(type); }

private:
    std::shared_ptr<RecordingClock> m_clock;
    std::unique_ptr<TakeEventRecorder> m_journal;
};

// Where two pictures of one size differ beyond coding noise, on a 4-pixel grid; nothing when nowhere.
std::optional<QPoint> firstDifference(const QImage &a, const QImage &b)
{
    for (int y = 0; y < a.height(); y += 4)
        for (int x = 0; x < a.width(); x += 4)
            if (!near(a.pixelColor(x, y), b.pixelColor(x, y)))
                return QPoint(x, y);
    return std::nullopt;
}

// "x,y #a #b": what two pictures show at a point of the second (`offset` less in the first).
std::string describe(const QImage &a, const QImage &b, QPoint p, QPoint offset = {})
{
    return QStringLiteral("%1,%2 %3 %4")
        .arg(p.x())
        .arg(p.y())
        .arg(a.pixelColor(p - offset).name(), b.pixelColor(p).name())
        .toStdString();
}

QImage frameOf(const QString &movie, double seconds)
{
    VideoFrameSource source(movie, 0);
    return source.frameAt(MediaTime::fromSeconds(seconds));
}

// A take rig under the compositing manager: the controller on fakes but for the real screen and
// sound, the input journal slow to start, takes of 1.2 s of their clock.
struct TakeRig {
    Compositor compositor;
    QTemporaryDir library;
    test::PulseServer pulse;
    test::FakeRig fakes{true};
    RecordingController &c = *fakes.controller;
    std::optional<ProjectBundle> finished;

    TakeRig()
    {
        pulse.setAsDefault();
        ProjectLibrary::setDirectoryOverride(library.path());
        installTakeUpkeep({writeThumbnail, screenMovieDuration});
        fakes.eventRecorders = [](std::shared_ptr<RecordingClock> clock, const QString &journal, std::function<Rect()> frame) {
            return std::make_unique<SlowStartingJournal>(clock, markOnlyEventRecorders()(clock, journal, std::move(frame)));
        };
        c.setCountdownOn(false);
        c.setSystemAudio(false);
        c.setMicID(std::nullopt);
        c.onFinished = [this](const ProjectBundle &bundle) { finished = bundle; };
    }
    ~TakeRig() { ProjectLibrary::setDirectoryOverride(std::nullopt); }

    bool recording() const { return c.state() == RecordingController::State::recording; }
    // The take's screen.mov, or nothing. `restart`: the take is the one Restart begins 0.3 s into a
    // first. `during` runs 0.3 s into the take (false: it failed).
    QString take(bool restart = false, const std::function<bool()> &during = {})
    {
        finished.reset();
        c.start();
        if (!waitUntil([&] { return recording(); }))
            return {};
        if (restart) {
            const std::shared_ptr<RecordingClock> first = c.clock();
            if (!waitUntil([&] { return first->now() >= 0.3; }))
                return {};
            c.restart();
            if (!waitUntil([&] { return c.clock() != first && recording(); }))
                return {};
        }
        const std::shared_ptr<RecordingClock> clock = c.clock();
        if (during && (!waitUntil([&] { return clock->now() >= 0.3; }) || !during()))
            return {};
        if (!waitUntil([&] { return clock->now() >= 1.2; }))
            return {};
        c.stop();
        return waitUntil([&] { return finished.has_value(); }) ? QDir(finished->url).filePath("screen.mov") : QString();
    }
};

// A window of stripes (so the panels' places are not plain) under stand-ins for the control bar,
// camera bubble and notes card, with points inside each panel and what the screen shows there
// without them.
struct PanelScene {
    Painted backdrop{Qt::darkCyan};
    Painted stripe{Qt::darkYellow};
    Painted bar{Qt::red, panelFlags()}, bubble{Qt::green, panelFlags()}, notes{Qt::white, panelFlags()};
    QList<Painted *> panels = {&bar, &bubble, &notes};
    QList<QPoint> places;
    QList<QColor> beneath;

    // Shows the backdrop and reads what lies where the panels will be; false when it never shows.
    bool show()
    {
        backdrop.setGeometry(50, 50, 1200, 800);
        stripe.setGeometry(50, 300, 1200, 120);
        bar.setGeometry(400, 250, 500, 80);
        bubble.setGeometry(900, 280, 240, 240);
        notes.setGeometry(100, 330, 280, 200);
        if (!shown(backdrop) || !shown(stripe))
            return false;
        places = {bar.at(20, 40), bar.at(250, 60), bubble.at(120, 120), bubble.at(10, 230), notes.at(140, 100), notes.at(270, 10)};
        Grabs screen;
        if (!screen.start() || !screen.shows(stripe.at(600, 60), Qt::darkYellow) || !screen.shows(backdrop.at(600, 100), Qt::darkCyan))
            return false;
        for (const QPoint &p : places)
            beneath.append(screen.at(p));
        screen.capture.stop();
        return true;
    }
    // Shows `which` and waits until the screen shows them where they are, or hides them and waits
    // until it shows what lies beneath.
    bool setShown(const QList<Painted *> &which, bool on)
    {
        Grabs screen;
        if (!screen.start())
            return false;
        for (int i = 0; i < places.size(); ++i) {
            Painted *panel = panels[i / 2];
            if (!which.contains(panel))
                continue;
            if (!on)
                panel->hide();
            else if (!shown(*panel))
                return false;
            if (!screen.shows(places[i], on ? panel->palette().color(QPalette::Window) : beneath[i]))
                return false;
        }
        screen.capture.stop();
        return true;
    }
};

} // namespace

// The panels are left out from the first frame of a take on: the capture composes (and the still
// screen is sent again) from before the clock starts, while the input tap is still starting, and the
// first grab after the clock is the take's frame 0, which the editor opens on, the export begins with
// and the export card's thumbnail shows. So for a display take, a region take and a take after Restart.
TEST(ComposedCapture, OurPanelsLeaveNoTraceFromTheFirstFrameOfATakeToItsExport)
{
    TakeRig rig;
    ASSERT_TRUE(rig.compositor.running);
    PanelScene scene;
    ASSERT_TRUE(scene.show());
    ASSERT_TRUE(scene.setShown(scene.panels, true));
    rig.fakes.floating->windows = {scene.bar.id(), scene.bubble.id(), scene.notes.id()};

    const QString display = rig.take();
    ASSERT_FALSE(display.isEmpty());
    const QString afterRestart = rig.take(true);
    ASSERT_FALSE(afterRestart.isEmpty());
    const QRect region(80, 200, 1100, 400); // over a part of each panel
    rig.c.setSourceMode(SourceMode::region);
    rig.c.setRegion(Rect{double(region.x()), double(region.y()), double(region.width()), double(region.height())});
    const QString inRegion = rig.take();
    ASSERT_FALSE(inRegion.isEmpty());
    rig.c.setSourceMode(SourceMode::display);

    ASSERT_TRUE(scene.setShown(scene.panels, false));
    const QString without = rig.take();
    ASSERT_FALSE(without.isEmpty());

    for (const double seconds : {0.0, 1.0}) {
        const QImage bare = frameOf(without, seconds);
        ASSERT_FALSE(bare.isNull());
        const QList<std::pair<const char *, QString>> takes
            = {{"display", display}, {"after Restart", afterRestart}, {"region", inRegion}};
        for (const auto &[name, movie] : takes) {
            const QImage frame = frameOf(movie, seconds);
            ASSERT_FALSE(frame.isNull()) << name;
            const QPoint origin = movie == inRegion ? region.topLeft() : QPoint();
            for (const QPoint &p : scene.places) {
                if (!QRect(origin, frame.size()).contains(p))
                    continue;
                EXPECT_TRUE(near(frame.pixelColor(p - origin), bare.pixelColor(p)))
                    << name << " at " << seconds << " s, with and without them: " << describe(frame, bare, p, origin);
            }
        }
    }

    // The export of the take with them begins as the export of the take without them.
    const QString exportWith = rig.library.filePath("with.mp4"), exportWithout = rig.library.filePath("without.mp4");
    for (const auto &[movie, output] : {std::pair(display, exportWith), std::pair(without, exportWithout)}) {
        const test::CorvelleRun run = test::runCorvelle({"-export", QFileInfo(movie).path(), output});
        ASSERT_EQ(run.status, 0) << run.out.toStdString() << run.err.toStdString();
    }
    const QImage exportedWith = frameOf(exportWith, 0), exportedWithout = frameOf(exportWithout, 0);
    ASSERT_FALSE(exportedWith.isNull());
    ASSERT_EQ(exportedWith.size(), exportedWithout.size());
    if (const auto at = firstDifference(exportedWith, exportedWithout))
        ADD_FAILURE() << "the export's first frame, with and without them: " << describe(exportedWith, exportedWithout, *at);
}

// Notes first shown by their hot key in a take (a new window) are left out from the grab that could
// first show them, not a quarter of a second later.
TEST(ComposedCapture, NotesShownByTheHotKeyMidTakeNeverShow)
{
    TakeRig rig;
    ASSERT_TRUE(rig.compositor.running);
    PanelScene scene;
    ASSERT_TRUE(scene.show());
    ASSERT_TRUE(scene.setShown({&scene.bar, &scene.bubble}, true));
    rig.fakes.floating->windows = {scene.bar.id(), scene.bubble.id()};
    rig.c.setShowNotes(false);
    rig.fakes.floating->onShowNotes = [&] {
        scene.notes.show();
        rig.fakes.floating->windows.append(scene.notes.id());
    };
    const QList<QPoint> inNotes = {scene.places[4], scene.places[5]};
    const QList<QColor> beneathNotes = {scene.beneath[4], scene.beneath[5]};
    const QString movie = rig.take(false, [&] {
        // Just after the panels were handed over, as far from the next time as can be.
        bool handedOver = false;
        const QMetaObject::Connection tick
            = QObject::connect(&rig.c, &RecordingController::elapsedChanged, [&] { handedOver = true; });
        const bool ticked = waitUntil([&] { return handedOver; });
        QObject::disconnect(tick);
        if (!ticked)
            return false;
        const std::shared_ptr<RecordingClock> clock = rig.c.clock();
        const double pressed = clock->now();
        rig.c.handleHotkey(RecordingController::HotkeyAction::toggleNotes);
        // Past the next hand-over of the panels, with the notes on the screen.
        if (!waitUntil([&] { return clock->now() >= pressed + 0.4; }))
            return false;
        Grabs screen;
        const bool onScreen = screen.start() && screen.shows(inNotes[0], Qt::white);
        screen.capture.stop();
        return onScreen;
    });
    ASSERT_FALSE(movie.isEmpty());
    VideoFrameSource source(movie, 0);
    for (double t = 0; t < 1.2; t += 1.0 / 60) {
        const QImage frame = source.frameAt(MediaTime::fromSeconds(t));
        ASSERT_FALSE(frame.isNull()) << t;
        for (int i = 0; i < inNotes.size(); ++i)
            ASSERT_TRUE(near(frame.pixelColor(inNotes[i]), beneathNotes[i]))
                << "at " << t << " s: " << frame.pixelColor(inNotes[i]).name().toStdString() << " for "
                << beneathNotes[i].name().toStdString();
    }
}
