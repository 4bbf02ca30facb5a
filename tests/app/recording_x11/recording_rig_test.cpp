// The recording engine against a real X server (this program's Xvfb with openbox) and a private
// PulseAudio server per test.

#include "app/recording/recording_controller.h"
#include "app/recording/screen_recorder.h"
#include "core/media/media_time.h"
#include "core/media/video_frame_source.h"
#include "core/storage/project_library.h"

#include "tests/app/recording/fake_recording_services.h"
#include "tests/support/corvelle_process.h"
#include "tests/support/export_probe.h"
#include "tests/support/test_servers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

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

int xrun(const QString &program, const QStringList &arguments)
{
    return test::runProgram(program, arguments, nullptr, 20000);
}

// A controller recording into a private library with the X11 sources and no sound.
struct Rig {
    QTemporaryDir library;
    test::PulseServer pulse;
    std::unique_ptr<test::FakeRig> fakes;
    std::optional<ProjectBundle> finished;

    Rig()
    {
        pulse.setAsDefault();
        ProjectLibrary::setDirectoryOverride(library.path());
        fakes = std::make_unique<test::FakeRig>(true);
        RecordingController &c = controller();
        c.setCountdownOn(false);
        c.setSystemAudio(false);
        c.setMicID(std::nullopt);
        c.onFinished = [this](const ProjectBundle &bundle) { finished = bundle; };
    }
    ~Rig() { ProjectLibrary::setDirectoryOverride(std::nullopt); }
    RecordingController &controller() { return *fakes->controller; }

    bool recordFor(int ms, const std::function<void(int atMs)> &during = {})
    {
        RecordingController &c = controller();
        c.start();
        if (!waitUntil([&] { return c.state() == RecordingController::State::recording; }))
            return false;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            if (during)
                during(int(timer.elapsed()));
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        c.stop();
        return waitUntil([&] { return finished.has_value(); });
    }

    QStringList bundles() const { return QDir(library.path()).entryList({"*.corvelle"}, QDir::Dirs); }
};

QColor pixelAt(const QString &movie, double seconds, QPoint where)
{
    VideoFrameSource source(movie, 0);
    const QImage frame = source.frameAt(MediaTime::fromSeconds(seconds));
    return frame.isNull() ? QColor() : frame.pixelColor(where);
}

bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 && std::abs(a.blue() - b.blue()) < 24;
}

class Painted : public QWidget
{
public:
    explicit Painted(QColor colour)
    {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, colour);
        setPalette(p);
    }
};

} // namespace

TEST(RecordingRig, GreenRecordsGreenAndALaterChangeStaysLater)
{
    Rig rig;
    ASSERT_TRUE(rig.pulse.isRunning());
    ASSERT_EQ(xrun("xsetroot", {"-solid", "#00ff00"}), 0);
    bool changed = false;
    ASSERT_TRUE(rig.recordFor(2000, [&](int atMs) {
        if (atMs >= 1000 && !changed) {
            changed = true;
            xrun("xsetroot", {"-solid", "#ff0000"});
        }
    }));
    const QString movie = QDir(rig.finished->url).filePath("screen.mov");
    EXPECT_TRUE(near(pixelAt(movie, 0.5, {960, 600}), QColor(0, 255, 0))) << pixelAt(movie, 0.5, {960, 600}).name().toStdString();
    EXPECT_TRUE(near(pixelAt(movie, 1.6, {960, 600}), QColor(255, 0, 0)));
    const Project project = rig.finished->readProject();
    EXPECT_EQ(project.status, ProjectStatus::complete);
    EXPECT_EQ(project.clips.first().pixelSize, (Size{1920, 1200}));
    EXPECT_NEAR(project.clips.first().duration, 2.0, 0.2);
    EXPECT_FALSE(rig.finished->exists("recording.lock"));
}

TEST(RecordingRig, StartFailuresNameTheirCauseAndLeaveNoBundle)
{
    Rig rig;
    RecordingController &c = rig.controller();
    quint32 closed = 0;
    {
        Painted window(Qt::blue);
        window.resize(400, 300);
        window.show();
        ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));
        closed = quint32(window.winId());
    }
    turn(100);
    c.setSourceMode(SourceMode::window);
    c.setWindowID(closed);
    c.start();
    ASSERT_TRUE(waitUntil([&] { return c.lastError().has_value(); }));
    EXPECT_EQ(c.lastError(), "Couldn't start recording: That window isn't available any more.");
    ASSERT_TRUE(waitUntil([&] { return c.state() == RecordingController::State::idle && !c.bundle(); }));

    c.setSourceMode(SourceMode::region);
    c.setRegion(Rect{2500, 100, 300, 200});
    c.start();
    ASSERT_TRUE(waitUntil([&] { return c.lastError().value_or("").contains("region"); }));
    EXPECT_EQ(c.lastError(), "Couldn't start recording: That region isn't on the display.");
    ASSERT_TRUE(waitUntil([&] { return !c.bundle(); }));
    turn(100);
    EXPECT_TRUE(rig.bundles().isEmpty()) << rig.bundles().join(",").toStdString();
}

TEST(RecordingRig, TwoStartsTenMillisecondsApartMakeOneTake)
{
    Rig rig;
    RecordingController &c = rig.controller();
    c.start();
    turn(10);
    c.start();
    ASSERT_TRUE(waitUntil([&] { return c.state() == RecordingController::State::recording; }));
    turn(300);
    c.stop();
    ASSERT_TRUE(waitUntil([&] { return rig.finished.has_value(); }));
    turn(200);
    EXPECT_EQ(rig.bundles().size(), 1);
}

TEST(RecordingRig, StopDuringTheCountdownDiscardsTheTake)
{
    Rig rig;
    RecordingController &c = rig.controller();
    c.setCountdownOn(true);
    c.start();
    ASSERT_TRUE(waitUntil([&] { return c.state() == RecordingController::State::countdown && c.countdownValue() == 2; }));
    ASSERT_TRUE(rig.fakes->hotkeys->escape);
    rig.fakes->hotkeys->escape(); // Escape
    ASSERT_TRUE(waitUntil([&] { return c.state() == RecordingController::State::idle; }));
    turn(1200); // past the countdown's remaining steps: nothing begins
    EXPECT_EQ(c.state(), RecordingController::State::idle);
    EXPECT_FALSE(rig.fakes->hotkeys->escape);
    EXPECT_TRUE(rig.bundles().isEmpty());
    EXPECT_FALSE(rig.finished);
    // Record/stop and restart are ignored during a countdown.
    c.start();
    ASSERT_TRUE(waitUntil([&] { return c.state() == RecordingController::State::countdown; }));
    c.handleHotkey(RecordingController::HotkeyAction::recordStop);
    c.handleHotkey(RecordingController::HotkeyAction::restart);
    ASSERT_TRUE(waitUntil([&] { return c.state() == RecordingController::State::recording; }));
    c.handleHotkey(RecordingController::HotkeyAction::pauseResume);
    EXPECT_EQ(c.state(), RecordingController::State::paused);
    c.handleHotkey(RecordingController::HotkeyAction::recordStop);
    ASSERT_TRUE(waitUntil([&] { return rig.finished.has_value(); }));
    EXPECT_EQ(rig.finished->readProject().clips.first().pauseMarks.size(), 1);
    EXPECT_EQ(rig.bundles().size(), 1);
}

TEST(RecordingRig, AMovedWindowStaysWhole)
{
    Rig rig;
    Painted window(QColor(0, 0, 255));
    window.resize(400, 300);
    window.move(100, 100);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));
    turn(500);
    RecordingController &c = rig.controller();
    c.setSourceMode(SourceMode::window);
    c.setWindowID(quint32(window.winId()));
    bool moved = false;
    ASSERT_TRUE(rig.recordFor(1500, [&](int atMs) {
        if (atMs > 600 && !moved) {
            moved = true;
            window.move(700, 500);
        }
    }));
    const QString movie = QDir(rig.finished->url).filePath("screen.mov");
    for (double t : {0.3, 1.3})
        for (QPoint p : {QPoint(5, 5), QPoint(200, 150), QPoint(394, 294)})
            EXPECT_TRUE(near(pixelAt(movie, t, p), QColor(0, 0, 255))) << t << " " << p.x();
    const Clip clip = rig.finished->readProject().clips.first();
    EXPECT_EQ(clip.sourceKind, SourceKind::window);
    EXPECT_EQ(clip.pixelSize, (Size{400, 300}));
}

TEST(RecordingRig, SelfTestRecordsAndCrashes)
{
    test::PulseServer pulse;
    pulse.setAsDefault();
    QTemporaryDir dir;
    const QString out = dir.filePath("out.txt");
    // A tone into the speakers while the self-test records.
    const QString tone = dir.filePath("tone.wav");
    ASSERT_EQ(xrun("sox", {"-n", "-r", "48000", "-c", "2", tone, "synth", "12", "sine", "440", "vol", "0.5"}), 0);
    QProcess player;
    player.start("pacat", {"--server", pulse.server(), "-d", "speakers", "--file-format=wav", tone});
    // The application keeps running after the test: it is ended once the take has had time to finish.
    const test::CorvelleRun run = test::runCorvelle({"-rectest", out, "8", "2", "1"}, 18000);
    player.kill();
    player.waitForFinished();
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << run.err.toStdString();
    const ProjectBundle bundle(QString::fromUtf8(file.readAll()));
    const Project project = bundle.readProject();
    EXPECT_EQ(project.status, ProjectStatus::complete);
    EXPECT_NEAR(project.clips.first().duration, 7.0, 0.2);
    EXPECT_EQ(project.clips.first().pauseMarks.size(), 1);
    EXPECT_EQ(project.clips.first().systemAudioFile, "system.m4a");

    const QString crashOut = dir.filePath("crash.txt");
    const test::CorvelleRun crash = test::runCorvelle({"-rectest", crashOut, "8", "2", "1", "3"}, 60000);
    EXPECT_EQ(crash.status, 9);
    QFile crashFile(crashOut);
    ASSERT_TRUE(crashFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(crashFile.readAll(), "CRASHED");
    QStringList left = QDir(ProjectLibrary::moviesDirectory()).entryList({"*.corvelle"}, QDir::Dirs, QDir::Time);
    left.removeAll(QDir(bundle.url).dirName());
    ASSERT_FALSE(left.isEmpty());
    const ProjectBundle crashed(QDir(ProjectLibrary::moviesDirectory()).filePath(left.first()));
    EXPECT_EQ(crashed.readProject().status, ProjectStatus::recording);
    // Every complete one-second fragment survives the kill: at least two seconds can be read.
    const QJsonObject probe = test::ffprobe(*crashed.file("mic.m4a"));
    EXPECT_GE(probe["format"]["duration"].toString().toDouble(), 2.0);
    EXPECT_TRUE(QFile::exists(QDir(crashed.url).filePath("recording.lock")));
}
