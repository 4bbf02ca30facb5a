#include "app/document/player_controller.h"

#include "player_test_support.h"

#include "support/test_servers.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMediaDevices>
#include <QProcess>
#include <QProcessEnvironment>

#include <cmath>
#include <vector>

using namespace corvelle;
using corvelle::test::SceneDocument;
using corvelle::test::spin;
using corvelle::test::waitUntil;

namespace {

// The strength of one frequency in mono 16-bit samples (Goertzel), relative to the signal's energy.
double toneShare(const std::vector<int16_t> &samples, double frequency, int rate)
{
    const double w = 2 * M_PI * frequency / rate;
    const double coefficient = 2 * std::cos(w);
    double s1 = 0, s2 = 0, energy = 0;
    for (const int16_t v : samples) {
        const double x = v / 32768.0;
        const double s = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
        energy += x * x;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return energy > 0 ? power / (energy * double(samples.size()) / 2) : 0;
}

// Records the private server's sink monitor as 48 kHz mono 16-bit, from once the monitor sends.
void startRecorder(QProcess &recorder, const test::PulseServer &pulse)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_SERVER"), pulse.server());
    recorder.setProcessEnvironment(environment);
    recorder.start(QStringLiteral("parec"), { QStringLiteral("--device=speakers.monitor"),
        QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"), QStringLiteral("--channels=1"),
        QStringLiteral("--latency-msec=20") });
    recorder.waitForStarted();
    waitUntil([&] { return recorder.bytesAvailable() > 0 || recorder.state() != QProcess::Running; });
}

} // namespace

// The sound goes to the default sink of a private server; what it plays is recorded from the sink's
// monitor. The picture follows the played samples: each frame is shown once the sound's clock has
// reached it, never before, and the frames go on as the clock does. How closely they follow, how many
// are dropped and whether the clock keeps to real time are measured by bench_app_player (soundPlayback):
// a loaded machine moves those.
TEST(PlayerSound, PlaysTheMixIntoTheSinkAndThePictureFollowsIt)
{
    test::PulseServer pulse;
    ASSERT_TRUE(pulse.isRunning());
    pulse.setAsDefault();
    ASSERT_FALSE(QMediaDevices::defaultAudioOutput().isNull());

    SceneDocument document;
    ASSERT_TRUE(document.isValid());
    document.edit([](Project &p) { p.audio.systemMuted = true; }); // the mic's 440 Hz alone
    PlayerController player;
    player.attach(&document);
    ASSERT_TRUE(waitUntil([&] { return player.ready(); }));

    QProcess recorder;
    startRecorder(recorder, pulse);
    ASSERT_EQ(recorder.state(), QProcess::Running);

    PlayerFrameSink *sink = player.player()->frameSink();
    double worstLead = -1; // how far a shown frame was ahead of the clock
    double lastShown = -1;
    bool backwards = false;
    int shown = 0;
    QObject::connect(sink, &PlayerFrameSink::frameReady, [&] {
        if (!player.player()->isPlaying())
            return;
        const double frame = sink->frameTime().seconds();
        worstLead = std::max(worstLead, frame - player.player()->clockSeconds());
        backwards = backwards || frame < lastShown;
        lastShown = frame;
        ++shown;
    });
    player.togglePlay();
    ASSERT_TRUE(waitUntil([&] { return player.currentTime() > 0.2; }, 20000));
    EXPECT_TRUE(player.player()->followsAudioClock());
    const double from = player.player()->currentTime().seconds();
    // A second of the sound played, and the picture with it.
    ASSERT_TRUE(waitUntil([&] { return player.player()->currentTime().seconds() > from + 1.0 && lastShown > from + 1.0; }, 30000))
        << player.player()->currentTime().seconds() << " " << lastShown;
    EXPECT_TRUE(player.player()->followsAudioClock());
    player.togglePlay();
    // What the sink played has reached its monitor: the recording runs past the played second.
    const qint64 playedBytes = recorder.bytesAvailable();
    ASSERT_TRUE(waitUntil([&] { return recorder.bytesAvailable() > playedBytes + 9600; }, 20000)); // 0.1 s more
    recorder.terminate();
    recorder.waitForFinished();

    EXPECT_GT(shown, 1);
    EXPECT_FALSE(backwards);
    // The clock carries the sink's last report forward 100 ms at most: a frame shown when the clock
    // reached it is never further ahead of the played samples than that.
    EXPECT_LE(worstLead, 0.1 + 1.0 / 60) << "no frame shows before the sound reaches it";

    const QByteArray raw = recorder.readAllStandardOutput();
    std::vector<int16_t> samples(size_t(raw.size()) / 2);
    std::memcpy(samples.data(), raw.constData(), samples.size() * 2);
    ASSERT_GT(samples.size(), size_t(48000));
    EXPECT_GT(toneShare(samples, 440, 48000), 0.5);
    EXPECT_LT(toneShare(samples, 880, 48000), 0.01) << "the system sound is muted";
}

TEST(PlayerSound, AVolumeChangeWhilePlayingKeepsThePictureGoing)
{
    test::PulseServer pulse;
    ASSERT_TRUE(pulse.isRunning());
    pulse.setAsDefault();

    SceneDocument document;
    ASSERT_TRUE(document.isValid());
    PlayerController player;
    player.attach(&document);
    ASSERT_TRUE(waitUntil([&] { return player.ready(); }));
    QProcess recorder;
    startRecorder(recorder, pulse);
    const quint64 item = player.player()->itemSerial();
    player.togglePlay();
    ASSERT_TRUE(waitUntil([&] { return player.currentTime() > 0.5; }, 5000));
    document.edit([](Project &p) { p.audio.micVolume = 0.2; });
    const double before = player.player()->currentTime().seconds();
    EXPECT_TRUE(waitUntil([&] { return player.player()->currentTime().seconds() > before + 0.4; }, 20000));
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(player.player()->itemSerial(), item);
    EXPECT_TRUE(player.player()->followsAudioClock());
    recorder.terminate();
    recorder.waitForFinished();
}

TEST(PlayerSound, PlaybackGoesOnWhenTheSoundServerGoesAway)
{
    auto pulse = std::make_unique<test::PulseServer>();
    ASSERT_TRUE(pulse->isRunning());
    pulse->setAsDefault();

    SceneDocument document;
    ASSERT_TRUE(document.isValid());
    PlayerController player;
    player.attach(&document);
    ASSERT_TRUE(waitUntil([&] { return player.ready(); }));
    QProcess recorder;
    startRecorder(recorder, *pulse);
    player.togglePlay();
    ASSERT_TRUE(waitUntil([&] { return player.player()->followsAudioClock() && player.currentTime() > 0.3; }, 5000));
    recorder.kill();
    recorder.waitForFinished();
    pulse.reset();
    ASSERT_TRUE(waitUntil([&] { return !player.player()->followsAudioClock(); }, 3000));
    // The steady clock took over: the position advances as the wall clock does. Each reading of the
    // position is bracketed by readings of the wall clock, so a busy machine cannot move the check.
    QElapsedTimer wall;
    wall.start();
    const double from = player.player()->currentTime().seconds();
    const double fromRead = double(wall.nsecsElapsed()) / 1e9;
    spin(1000);
    const double toBefore = double(wall.nsecsElapsed()) / 1e9;
    const double to = player.player()->currentTime().seconds();
    const double toRead = double(wall.nsecsElapsed()) / 1e9;
    EXPECT_TRUE(player.isPlaying());
    EXPECT_GE(to - from, toBefore - fromRead - 0.002);
    EXPECT_LE(to - from, toRead + 0.002);
}
