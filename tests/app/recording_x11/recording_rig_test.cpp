// The recording engine against a real X server (this program's Xvfb with openbox) and a private
// PulseAudio server per test.

#include "app/document/project_upkeep.h"
#include "app/recording/recording_controller.h"
#include "app/platform/x11_screen_capture.h"
#include "app/recording/screen_recorder.h"
#include "core/media/media_time.h"
#include "core/media/video_frame_source.h"
#include "core/storage/event_journal.h"
#include "core/storage/project_library.h"

#include "tests/app/recording/fake_recording_services.h"
#include "tests/support/corvelle_process.h"
#include "tests/support/export_probe.h"
#include "tests/support/test_servers.h"
#include "tests/support/x11_driving.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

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
        installTakeUpkeep({writeThumbnail, screenMovieDuration});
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

// Whether the server shows `widget` in `colour` at its middle: it has been drawn on screen.
bool showsOnScreen(QWidget &widget, const QColor &colour)
{
    if (!widget.windowHandle() || !widget.windowHandle()->isExposed())
        return false;
    const QImage picture = QGuiApplication::primaryScreen()->grabWindow(widget.winId()).toImage();
    return !picture.isNull() && near(picture.pixelColor(picture.rect().center()), colour);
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

// The loudest sample of a sound file in dBFS (ffmpeg's volumedetect).
double maxVolume(const QString &path)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start("ffmpeg", {"-hide_banner", "-i", path, "-af", "volumedetect", "-f", "null", "-"});
    ffmpeg.waitForFinished(30000);
    const QString log = QString::fromUtf8(ffmpeg.readAll());
    const qsizetype at = log.indexOf("max_volume:");
    return at < 0 ? -1000 : log.mid(at + 11).section(' ', 1, 1).toDouble();
}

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
    EXPECT_EQ(QImage(*rig.finished->file("thumbnail.jpg")).size(), QSize(640, 400));
}

TEST(RecordingRig, SystemSoundStartsWithTheTakeThoughNothingPlayedThen)
{
    Rig rig;
    RecordingController &c = rig.controller();
    c.setSystemAudio(true);
    QTemporaryDir dir;
    const QString tone = dir.filePath("tone.wav");
    ASSERT_EQ(xrun("sox", {"-n", "-r", "48000", "-c", "2", tone, "synth", "5", "sine", "440", "vol", "0.5"}), 0);
    // The speakers are idle when the take starts (their monitor sends nothing for up to seconds); a
    // sound begins a second in.
    QProcess player;
    ASSERT_TRUE(rig.recordFor(2500, [&](int atMs) {
        if (atMs >= 1000 && player.state() == QProcess::NotRunning)
            player.start("pacat", {"--server", rig.pulse.server(), "-d", "speakers", "--file-format=wav", tone});
    }));
    player.kill();
    player.waitForFinished();
    const Project project = rig.finished->readProject();
    ASSERT_EQ(project.clips.first().systemAudioFile, "system.m4a");
    const QJsonObject probe = test::ffprobe(*rig.finished->file("system.m4a"));
    const double start = std::max(0.0, test::ffprobeStream(probe, "audio")["start_time"].toString().toDouble());
    EXPECT_NEAR(start, 0.0, 0.03);
    // The sound server hands the monitor's sound on a few hundred milliseconds late: what is still on its
    // way when capture stops is not in the file, but nothing runs past the clip's end.
    EXPECT_LE(start + probe["format"]["duration"].toString().toDouble(), project.clips.first().duration + 0.03);
    EXPECT_GT(maxVolume(*rig.finished->file("system.m4a")), -20);
}

TEST(RecordingRig, ATakeEndedByAnErrorIsSavedSaysSoAndTheHotKeyWaits)
{
    Rig rig;
    RecordingController &c = rig.controller();
    QStringList ended;
    QObject::connect(&c, &RecordingController::takeEndedOnError, [&](const QString &message) { ended.append(message); });
    c.start();
    ASSERT_TRUE(waitUntil([&] { return c.state() == RecordingController::State::recording; }));
    turn(1000);
    rig.fakes->camera->onLost("The camera was disconnected.");
    ASSERT_TRUE(waitUntil([&] { return rig.finished.has_value(); }));
    EXPECT_EQ(ended, QStringList{"The camera was disconnected."});
    EXPECT_EQ(rig.finished->readProject().status, ProjectStatus::complete);
    EXPECT_TRUE(rig.finished->exists("thumbnail.jpg"));
    // The press the user meant as a stop lands after the take ended: it starts nothing.
    c.handleHotkey(RecordingController::HotkeyAction::recordStop);
    turn(300);
    EXPECT_EQ(c.state(), RecordingController::State::idle);
    EXPECT_EQ(rig.bundles().size(), 1);
    // A while later the hot key records again.
    turn(2500);
    rig.finished.reset();
    c.handleHotkey(RecordingController::HotkeyAction::recordStop);
    ASSERT_TRUE(waitUntil([&] { return c.state() == RecordingController::State::recording; }));
    c.stop();
    ASSERT_TRUE(waitUntil([&] { return rig.finished.has_value(); }));
    EXPECT_EQ(rig.bundles().size(), 2);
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
    ASSERT_TRUE(waitUntil([&] { return test::serverGeometry(closed).isEmpty(); })); // gone from the server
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

// The control bar shows the take's elapsed time: a second take's countdown starts from 00:00, not from
// where the first take ended.
TEST(RecordingRig, ASecondTakeCountsFromZeroFromItsCountdown)
{
    Rig rig;
    RecordingController &c = rig.controller();
    c.start();
    ASSERT_TRUE(waitUntil([&] { return c.state() == RecordingController::State::recording; }));
    // The control bar's time, which its timer moves on: past a second on a loaded machine too.
    ASSERT_TRUE(waitUntil([&] { return c.elapsed() >= 1.0; }));
    c.stop();
    ASSERT_TRUE(waitUntil([&] { return rig.finished.has_value(); }));
    c.setCountdownOn(true);
    c.start();
    ASSERT_TRUE(waitUntil([&] { return c.state() == RecordingController::State::countdown; }));
    EXPECT_EQ(c.elapsed(), 0);
    ASSERT_TRUE(waitUntil([&] { return c.state() == RecordingController::State::recording; }));
    c.stop();
    ASSERT_TRUE(waitUntil([&] { return c.state() == RecordingController::State::idle; }));
}

TEST(RecordingRig, AStopDuringTheStartCancelsItSafely)
{
    // A sound server that takes the connection and never answers: the start waits on it for seconds.
    QTemporaryDir dir;
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(dir.filePath("native")));
    QList<QLocalSocket *> held;
    QObject::connect(&silent, &QLocalServer::newConnection, [&] {
        while (QLocalSocket *socket = silent.nextPendingConnection())
            held.append(socket);
    });
    for (int delay : {0, 50, 500}) {
        Rig rig;
        qputenv("PULSE_SERVER", ("unix:" + dir.filePath("native")).toLocal8Bit());
        RecordingController &c = rig.controller();
        c.setSystemAudio(true);
        c.start();
        turn(delay);
        c.stop();
        ASSERT_TRUE(waitUntil([&] { return c.state() == RecordingController::State::idle && !c.bundle(); })) << delay;
        // The start gives up on the server on its own thread meanwhile; nothing is left of the take.
        turn(6000);
        EXPECT_EQ(c.state(), RecordingController::State::idle);
        EXPECT_FALSE(rig.finished.has_value());
        EXPECT_TRUE(rig.bundles().isEmpty()) << delay;
    }
}

TEST(RecordingRig, OurOwnPanelsAloneLeaveTheScreenStill)
{
    // A panel of ours whose colour changes, like the control bar's pulsing dot. Each change waits for
    // grabs after it rather than for a time, so a loaded machine only makes the test slower.
    Painted panel(Qt::red);
    panel.setGeometry(100, 100, 200, 120);
    panel.show();
    ASSERT_TRUE(waitUntil([&] { return panel.isVisible(); }));
    int phase = 0;
    const int blinks = 12;
    for (const bool ignored : {false, true}) {
        SCOPED_TRACE(ignored);
        X11ScreenCapture capture;
        ASSERT_EQ(capture.open({}), X11ScreenCapture::OpenError::none);
        if (ignored)
            capture.setIgnoredAreas({QRect(panel.mapToGlobal(QPoint(0, 0)), panel.size())});
        std::atomic<int> changed{0}, grabs{0}, stillInARow{0};
        capture.start([&](X11Frame frame) {
            ++grabs;
            if (!frame.idle)
                ++changed;
            stillInARow = frame.idle ? stillInARow + 1 : 0;
        }, {});
        auto grabsPass = [&](int count) {
            const int from = grabs.load();
            return waitUntil([&] { return grabs.load() >= from + count; });
        };
        // The panel and its frame are drawn, placed and focused as the window manager gets to them: the
        // blinks begin once the screen has been still for a few grabs.
        ASSERT_TRUE(waitUntil([&] { return stillInARow.load() >= 6; }, 30000));
        const int changedAtStart = changed.load();
        for (int i = 0; i < blinks; ++i) {
            QPalette p = panel.palette();
            p.setColor(QPalette::Window, ++phase % 2 ? Qt::blue : Qt::red);
            panel.setPalette(p);
            panel.repaint();
            ASSERT_TRUE(grabsPass(3));
        }
        const int changedByBlinks = changed.load() - changedAtStart;
        // A change elsewhere still shows.
        xrun("xsetroot", {"-solid", ignored ? "#203040" : "#405060"});
        const bool rootChangeSeen = waitUntil([&] { return changed.load() > changedAtStart + changedByBlinks; });
        capture.stop();
        if (ignored)
            EXPECT_LE(changedByBlinks, 1);
        else
            EXPECT_GE(changedByBlinks, blinks / 2);
        EXPECT_TRUE(rootChangeSeen);
    }
}

TEST(RecordingRig, AMovedWindowStaysWhole)
{
    Rig rig;
    Painted window(QColor(0, 0, 255));
    window.resize(400, 300);
    window.move(100, 100);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.isVisible() && showsOnScreen(window, QColor(0, 0, 255)); }));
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

TEST(RecordingRig, AMinimisedWindowIsRecordedBlack)
{
    Rig rig;
    ASSERT_EQ(xrun("xsetroot", {"-solid", "#ffff00"}), 0); // the desktop behind the window
    Painted window(QColor(0, 0, 255));
    window.resize(400, 300);
    window.move(100, 100);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.isVisible() && showsOnScreen(window, QColor(0, 0, 255)); }));
    RecordingController &c = rig.controller();
    c.setSourceMode(SourceMode::window);
    c.setWindowID(quint32(window.winId()));
    bool minimised = false;
    ASSERT_TRUE(rig.recordFor(2500, [&](int atMs) {
        if (atMs > 800 && !minimised) {
            minimised = true;
            xrun("xdotool", {"windowminimize", QString::number(window.winId())});
        }
    }));
    const QString movie = QDir(rig.finished->url).filePath("screen.mov");
    EXPECT_TRUE(near(pixelAt(movie, 0.4, {200, 150}), QColor(0, 0, 255)));
    // Not the desktop behind it: nothing of the window shows while it is minimised.
    for (QPoint p : {QPoint(5, 5), QPoint(200, 150)})
        EXPECT_TRUE(near(pixelAt(movie, 2.3, p), QColor(0, 0, 0))) << pixelAt(movie, 2.3, p).name().toStdString();
}

TEST(RecordingRig, SelfTestRecordsAndCrashes)
{
    test::PulseServer pulse;
    pulse.setAsDefault();
    QTemporaryDir dir;
    const QString out = dir.filePath("out.txt");
    // A tone into the speakers while the self-test records.
    const QString tone = dir.filePath("tone.wav");
    ASSERT_EQ(xrun("sox", {"-n", "-r", "48000", "-c", "2", tone, "synth", "40", "sine", "440", "vol", "0.5"}), 0);
    // The microphone: a source remapped from another sink's monitor, made the default and fed a tone.
    pulse.run("pactl", {"load-module", "module-null-sink", "sink_name=micfeed"});
    pulse.run("pactl", {"load-module", "module-remap-source", "master=micfeed.monitor", "source_name=mic"});
    pulse.run("pactl", {"set-default-source", "mic"});
    QProcess player, micPlayer;
    player.start("pacat", {"--server", pulse.server(), "-d", "speakers", "--file-format=wav", tone});
    micPlayer.start("pacat", {"--server", pulse.server(), "-d", "micfeed", "--file-format=wav", tone});
    QProcess app;
    app.start(QStringLiteral(CORVELLE_BINARY_DIR "/bin/corvelle"), {"-rectest", out, "8", "2", "1"});
    // The user acts while the take records: the journal, written once a second, shows that the take has
    // begun and what of the input it holds. Input that came before the start or in the pause is not
    // journaled: the user acts again until the journal holds a press and a key.
    const auto journaled = [] {
        QSet<InputEventType> types;
        const QDir movies(ProjectLibrary::moviesDirectory());
        for (const QString &take : movies.entryList({"*.corvelle"}, QDir::Dirs))
            for (const InputEvent &event : EventJournal::read(QDir(movies.filePath(take)).filePath(BundleFile::eventsJournal)))
                types.insert(event.type);
        return types;
    };
    ASSERT_TRUE(waitUntil([&] { return !journaled().isEmpty() || QFile::exists(out); }, 120000));
    for (int round = 0; !QFile::exists(out); ++round) {
        const QSet<InputEventType> seen = journaled();
        if (seen.contains(InputEventType::down) && seen.contains(InputEventType::key))
            break;
        xrun("xdotool", {"mousemove", "100", QString::number(100 + round)});
        xrun("xdotool", {"mousemove", "500", "400", "click", "1"});
        xrun("xdotool", {"key", "ctrl+shift+s"});
        xrun("xdotool", {"type", "a"});
        waitUntil([&] { return journaled().size() > seen.size() || QFile::exists(out); }, 3000);
    }
    // The application keeps running after the test: it is ended once the take is saved.
    const bool saved = waitUntil([&] { return QFile::exists(out); }, 120000);
    app.kill();
    app.waitForFinished();
    ASSERT_TRUE(saved) << app.readAllStandardError().toStdString();
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const ProjectBundle bundle(QString::fromUtf8(file.readAll()));
    const Project project = bundle.readProject();
    EXPECT_EQ(project.status, ProjectStatus::complete);
    EXPECT_NEAR(project.clips.first().duration, 7.0, 0.2);
    EXPECT_EQ(project.clips.first().pauseMarks.size(), 1);
    EXPECT_EQ(project.clips.first().systemAudioFile, "system.m4a");
    EXPECT_EQ(project.clips.first().micFile, "mic.m4a");
    for (const char *track : {"system.m4a", "mic.m4a"})
        EXPECT_GT(maxVolume(*bundle.file(track)), -20) << track;
    QSet<InputEventType> types;
    for (const InputEvent &event : bundle.readEvents().events)
        types.insert(event.type);
    for (InputEventType type : {InputEventType::move, InputEventType::down, InputEventType::key, InputEventType::pause})
        EXPECT_TRUE(types.contains(type)) << int(type);
    EXPECT_TRUE(bundle.exists("thumbnail.jpg"));

    const QString crashOut = dir.filePath("crash.txt");
    const test::CorvelleRun crash = test::runCorvelle({"-rectest", crashOut, "8", "2", "1", "3"}, 60000);
    for (QProcess *p : {&player, &micPlayer}) {
        p->kill();
        p->waitForFinished();
    }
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
    for (const char *track : {"screen.mov", "system.m4a"}) {
        const QJsonObject probe = test::ffprobe(*crashed.file(track), {"-show_packets"});
        double last = 0;
        for (const QJsonValue &packet : probe["packets"].toArray())
            last = std::max(last, packet["pts_time"].toString().toDouble());
        // The last sample of the second fragment starts a little before 2 s and lasts to it.
        EXPECT_GE(last, 1.9) << track;
    }
    EXPECT_TRUE(QFile::exists(QDir(crashed.url).filePath("recording.lock")));

    // The next start recovers the killed take: its status, its thumbnail, no lock.
    const auto recovered = [&] {
        try {
            return crashed.readProject().status == ProjectStatus::recovered && crashed.exists("thumbnail.jpg")
                && !QFile::exists(QDir(crashed.url).filePath("recording.lock"));
        } catch (const Error &) {
            return false;
        }
    };
    QProcess next;
    next.start(QStringLiteral(CORVELLE_BINARY_DIR "/bin/corvelle"), {"-rectest", dir.filePath("next.txt"), "1", "1", "0"});
    waitUntil([&] { return recovered() && QFile::exists(dir.filePath("next.txt")); }, 120000);
    next.kill();
    next.waitForFinished();
    EXPECT_EQ(crashed.readProject().status, ProjectStatus::recovered);
    EXPECT_GE(crashed.readProject().clips.first().duration, 1.9);
    EXPECT_TRUE(crashed.exists("thumbnail.jpg"));
    EXPECT_FALSE(QFile::exists(QDir(crashed.url).filePath("recording.lock")));
}

TEST(RecordingRig, SelfTestWithTheTestPatternCamera)
{
    test::PulseServer pulse;
    pulse.setAsDefault();
    qputenv("CORVELLE_SYNTHETIC_CAMERA", "640x360@30");
    QTemporaryDir dir;
    const QString out = dir.filePath("out.txt");
    // The application keeps running after the test: it is ended once the outcome is written.
    QProcess app;
    app.start(QStringLiteral(CORVELLE_BINARY_DIR "/bin/corvelle"), {"-rectest", out, "4", "1", "0", "-withcam"});
    waitUntil([&] { return QFile::exists(out); }, 30000);
    app.kill();
    app.waitForFinished();
    qunsetenv("CORVELLE_SYNTHETIC_CAMERA");
    const QString log = QString::fromUtf8(app.readAllStandardError());
    EXPECT_TRUE(log.contains("[rectest] camera: Test pattern camera\n")) << log.toStdString();
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const ProjectBundle bundle(QString::fromUtf8(file.readAll()));
    EXPECT_EQ(bundle.readProject().clips.first().cameraFile, "camera.mov");
    const QJsonObject stream = test::ffprobeStream(test::ffprobe(*bundle.file("camera.mov")), "video");
    EXPECT_EQ(stream["codec_name"].toString(), "h264");
    EXPECT_EQ(stream["width"].toInt(), 640);
}

namespace {

// Runs the self-test with the library on a small tmpfs of a private mount namespace, filled before the
// take (`fill` "before"), once the take's screen movie plays ("during") or read-only ("readonly"); the library is copied to `copy` before the
// namespace and its tmpfs go. The outcome file's text, or nothing when the namespace can't be made.
std::optional<QString> selfTestOnAFullDisk(const QString &fill, const QString &copy, const QString &out)
{
    const QString script = QStringLiteral(R"(
set -u
lib="$1"; mkdir -p "$lib" "$COPY"
if [ "$FILL" = readonly ]; then
  mount -t tmpfs -o ro,size=1m tmpfs "$lib" || exit 97
else
  mount -t tmpfs -o size=24m tmpfs "$lib" || exit 97
fi
fillup() { dd if=/dev/zero of="$lib/fill" bs=64k >/dev/null 2>&1; sync; }
[ "$FILL" = before ] && fillup
# A take far longer than the disk lasts, so the disk fills inside it however slowly a busy machine records.
"$BIN" -rectest "$OUT" 40 40 0 >"$COPY.log" 2>&1 &
app=$!
running() { [ ! -s "$OUT" ] && kill -0 $app 2>/dev/null; }
if [ "$FILL" = during ]; then
  # Once a second or so of the take can be played.
  while running; do
    n=$(ffprobe -v quiet -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 "$lib"/*.corvelle/screen.mov 2>/dev/null | wc -l)
    [ "$n" -ge 8 ] && break
    sleep 0.1
  done
  fillup
fi
# The outcome is written once the take is saved; the program keeps running after it.
while running; do sleep 0.1; done
kill $app; wait $app
rm -f "$lib/fill"
cp -r "$lib"/. "$COPY"/
)");
    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("FILL", fill);
    environment.insert("COPY", copy);
    environment.insert("OUT", out);
    environment.insert("BIN", QStringLiteral(CORVELLE_BINARY_DIR "/bin/corvelle"));
    shell.setProcessEnvironment(environment);
    shell.start("unshare", {"-rm", "bash", "-c", script, "bash", ProjectLibrary::moviesDirectory()});
    shell.waitForFinished(180000);
    if (shell.exitCode() == 97 || !QFile::exists(copy))
        return std::nullopt;
    QFile file(out);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

TEST(RecordingRig, AFullDiskStopsTheTakeSaysSoAndKeepsWhatPlays)
{
    test::PulseServer pulse;
    pulse.setAsDefault();
    QTemporaryDir dir;
    // No room for the first project.json: the take does not start and leaves no bundle behind.
    const auto before = selfTestOnAFullDisk("before", dir.filePath("before"), dir.filePath("before.txt"));
    if (!before)
        GTEST_SKIP() << "no private mount namespace here (unshare -rm)";
    EXPECT_TRUE(before->startsWith("FAILED: Couldn't start recording: ")) << before->toStdString();
    EXPECT_TRUE(before->contains("No space left on device")) << before->toStdString();
    EXPECT_TRUE(QDir(dir.filePath("before")).entryList({"*.corvelle"}, QDir::Dirs).isEmpty());

    // A read-only disk: the take's folder cannot be made, and the message says why.
    const auto readOnly = selfTestOnAFullDisk("readonly", dir.filePath("readonly"), dir.filePath("readonly.txt"));
    ASSERT_TRUE(readOnly);
    EXPECT_TRUE(QRegularExpression("^FAILED: Couldn't create the folder Recording .*\\.corvelle\\. Read-only file system\\.$")
                    .match(*readOnly)
                    .hasMatch())
        << readOnly->toStdString();

    // The disk fills mid-take: the take ends as a stop does, says why, and keeps what can be played.
    const auto during = selfTestOnAFullDisk("during", dir.filePath("during"), dir.filePath("during.txt"));
    ASSERT_TRUE(during);
    EXPECT_EQ(*during, "FAILED: Recording stopped: No space left on device.");
    const QStringList bundles = QDir(dir.filePath("during")).entryList({"*.corvelle"}, QDir::Dirs);
    ASSERT_EQ(bundles.size(), 1);
    const ProjectBundle bundle(QDir(dir.filePath("during")).filePath(bundles.first()));
    const Project project = bundle.readProject();
    EXPECT_EQ(project.status, ProjectStatus::complete);
    const double duration = project.clips.first().duration;
    EXPECT_GT(duration, 0.0); // how much plays depends on when the disk filled, which a busy machine moves
    EXPECT_LT(duration, 35.0); // stopped well before the 40 s the self-test asked for
    // The clip lasts as far as its screen movie plays: to the end of its last picture.
    const QJsonObject probe = test::ffprobe(*bundle.file("screen.mov"), {"-show_packets", "-select_streams", "v:0"});
    double end = 0;
    for (const QJsonValue &packet : probe["packets"].toArray())
        end = std::max(end, packet["pts_time"].toString().toDouble() + packet["duration_time"].toString().toDouble());
    EXPECT_NEAR(duration, end, 0.02);
    EXPECT_TRUE(bundle.exists("thumbnail.jpg"));
    EXPECT_FALSE(QFile::exists(QDir(dir.filePath("during")).filePath(".recording-reserve")));
}
