#include "app/document/player_controller.h"

#include "player_test_support.h"

#include "support/test_servers.h"

#include <gtest/gtest.h>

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

// Records the private server's sink monitor as 48 kHz mono 16-bit. A reader on the monitor also keeps
// the null sink's latency low, as a real output device's would be; the sink is given a moment for that.
void startRecorder(QProcess &recorder, const test::PulseServer &pulse)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_SERVER"), pulse.server());
    recorder.setProcessEnvironment(environment);
    recorder.start(QStringLiteral("parec"), { QStringLiteral("--device=speakers.monitor"),
        QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"), QStringLiteral("--channels=1"),
        QStringLiteral("--latency-msec=20") });
    recorder.waitForStarted();
    spin(1500);
}

} // namespace

// The sound goes to the default sink of a private server; what it plays is recorded from the sink's
// monitor. The picture follows the played samples.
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
    double worstLag = 0;
    int checked = 0;
    QObject::connect(sink, &PlayerFrameSink::frameReady, [&] {
        if (!player.player()->isPlaying() || player.currentTime() < 0.3)
            return;
        worstLag = std::max(worstLag, std::fabs(player.player()->clockSeconds() - sink->frameTime().seconds()));
        ++checked;
    });
    player.togglePlay();
    ASSERT_TRUE(waitUntil([&] { return player.currentTime() > 0.2; }, 5000));
    EXPECT_TRUE(player.player()->followsAudioClock());
    const double from = player.player()->currentTime().seconds();
    QElapsedTimer wall;
    wall.start();
    spin(1500);
    const double rate = (player.player()->currentTime().seconds() - from) / (double(wall.nsecsElapsed()) / 1e9);
    EXPECT_TRUE(player.player()->followsAudioClock());
    player.togglePlay();
    spin(200);
    recorder.terminate();
    recorder.waitForFinished();

    EXPECT_NEAR(rate, 1.0, 0.05) << "the played samples advance in real time";
    EXPECT_GT(checked, 60);
    EXPECT_LE(worstLag, 1.0 / 60 + 0.004) << "each frame shows within a frame of the sound";
    EXPECT_LE(player.player()->droppedFrames(), 3);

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
    spin(100);
    const double before = player.currentTime();
    spin(500);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(player.player()->itemSerial(), item);
    EXPECT_GT(player.currentTime(), before + 0.4);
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
    const double from = player.currentTime();
    spin(1000);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_NEAR(player.currentTime() - from, 1.0, 0.1) << "the steady clock took over";
}
