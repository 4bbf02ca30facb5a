/*
 * Checks the way from audio to voice ranges at three levels: loudness per frame from
 * VoiceLevelMeter, ranges derived from a list of levels, and whole files read through
 * VoiceActivity::detect and analyse. The file tests write their own audio and hold both calls to
 * the same status, while analyse also delivers a loudness envelope. A failed read, missing audio
 * and a cancel each have their own status, because an empty range list alone could not tell them
 * apart.
 */
#include "core/automation/voice_activity.h"

#include "core/media/audio_reader.h"
#include "support/audio_fixtures.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace corvelle;
using Status = VoiceDetection::Status;

namespace {

// Expands pairs of frame count and level: {{40, -60}, {10, -20}} gives 50 values, which is 2.5 s
// at 0.05 s a frame.
QList<float> levelsOf(const QList<std::pair<int, float>> &runs)
{
    QList<float> values;
    for (const auto &[count, level] : runs)
        values.insert(values.end(), size_t(count), level);
    return values;
}

void expectRanges(const QList<TimeRange> &actual, const QList<TimeRange> &expected, double tolerance = 1e-9)
{
    // A failing ASSERT leaves just this helper; the calling test carries on.
    ASSERT_EQ(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].start, expected[i].start, tolerance) << "range " << i;
        EXPECT_NEAR(actual[i].end, expected[i].end, tolerance) << "range " << i;
    }
}

TEST(VoiceActivityRangesTest, FollowsThresholdBridgingAndWidening)
{
    // A frame counts from 12 dB above the floor, limit included: with a floor of -40, -28 is
    // voice. Frames 50 to 59 span 2.5 to 3.0 s, and widening by 0.15 s before and 0.2 s after
    // gives 2.35 to 3.2. Bridging and dropping are decided before widening: a 0.5 s gap shrinks to
    // 0.15 s and still separates, and 0.2 s of voice is dropped although it would last 0.55 s once
    // widened.
    const struct {
        const char *name;
        QList<float> levels;
        QList<TimeRange> ranges;
    } cases[] = {
        {"nothing", {}, {}},
        {"digital silence", levelsOf({{100, -100}}), {}},
        // Quiet room: floor -60, threshold -48; -50 stays out, -47 counts.
        {"quiet room", levelsOf({{40, -60}, {10, -50}, {10, -47}, {40, -60}}), {TimeRange(2.35, 3.2)}},
        // Noisy room: floor -40, threshold -28.
        {"noisy room", levelsOf({{40, -40}, {10, -30}, {10, -28}, {40, -40}}), {TimeRange(2.35, 3.2)}},
        {"0.4 s apart bridged", levelsOf({{40, -60}, {10, -20}, {8, -60}, {10, -20}, {40, -60}}),
         {TimeRange(1.85, 3.6)}},
        {"0.5 s apart kept", levelsOf({{40, -60}, {10, -20}, {10, -60}, {10, -20}, {40, -60}}),
         {TimeRange(1.85, 2.7), TimeRange(2.85, 3.7)}},
        // 0.05 * 60 - 0.05 * 51 comes out a hair under 0.45: a pause of exactly 0.45 s is no shorter.
        {"exactly 0.45 s apart kept",
         levelsOf({{40, -60}, {1, -60}, {10, -20}, {9, -60}, {10, -20}, {40, -60}}),
         {TimeRange(1.9, 2.75), TimeRange(2.85, 3.7)}},
        {"single frame dropped", levelsOf({{40, -60}, {1, -20}, {40, -60}}), {}},
        {"0.2 s dropped", levelsOf({{40, -60}, {4, -20}, {40, -60}}), {}},
        {"0.25 s kept", levelsOf({{40, -60}, {5, -20}, {40, -60}}), {TimeRange(1.85, 2.45)}},
        {"0.3 s kept", levelsOf({{40, -60}, {6, -20}, {40, -60}}), {TimeRange(1.85, 2.5)}},
        {"widening stops at both ends", levelsOf({{6, -20}, {40, -60}, {10, -20}}),
         {TimeRange(0, 0.5), TimeRange(2.15, 2.8)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        expectRanges(VoiceActivity::ranges(c.levels, 0.05), c.ranges);
    }
}

TEST(VoiceLevelMeterTest, FramesRunOnAcrossPushes)
{
    // A frame takes 800 samples. The first one is split over two pushes, so its partial sum has to
    // survive between calls.
    VoiceLevelMeter meter;
    std::vector<float> half(500, 0.1f), zeros(1100, 0.0f);
    meter.push(half.data(), 500);
    meter.push(half.data(), 300);  // frame 0: mean square 0.01 -> -20 dB
    meter.push(zeros.data(), 1100); // frame 1: zero -> -100, then 300 left over and dropped
    ASSERT_EQ(meter.levels().size(), 2u);
    EXPECT_NEAR(meter.levels()[0], -20.0f, 1e-4);
    // Zero energy has no finite logarithm, so its level is a fixed value and can be compared
    // exactly.
    EXPECT_EQ(meter.levels()[1], -100.0f);
}

class VoiceActivityFileTest : public ::testing::Test {
protected:
    QString file(const QString &name) const { return m_dir.filePath(name); }
    // GoogleTest builds a new fixture for each test, so reused names such as ts.wav don't collide,
    // and the folder is removed with the object.
    QTemporaryDir m_dir;
};

TEST_F(VoiceActivityFileTest, FindsTheTonesOfAFile)
{
    const QString path = file(QStringLiteral("ts.wav"));
    // Entries with a second number are tones, the others silence. The tones run from 1 to 3 s and
    // from 4 to 5 s, and widening gives the ranges below.
    ASSERT_TRUE(test::toneAndSilence(path, {{1}, {2, 0.3}, {1}, {1, 0.3}, {1}}, 48000, 2));
    const QList<TimeRange> expected{TimeRange(0.85, 3.2), TimeRange(3.85, 5.2)};
    const VoiceDetection detection = VoiceActivity::detect(path);
    EXPECT_EQ(detection.status, Status::found);
    expectRanges(detection.ranges, expected, 0.05);

    const VoiceActivity::Analysis analysis = VoiceActivity::analyse(path);
    EXPECT_EQ(analysis.voice.status, Status::found);
    expectRanges(analysis.voice.ranges, expected, 0.05);
    ASSERT_TRUE(analysis.envelope);
    EXPECT_EQ(*analysis.envelope, OnDeviceTranscriber::loudnessEnvelope(path));
}

// A failed read must not look like a file without speech: the caller stores ranges only when it
// knows them. (This replaces the expectation that a missing file gives an empty list.)
TEST_F(VoiceActivityFileTest, TellsNoAudioFromAFailedRead)
{
    const QString wav = file(QStringLiteral("ts.wav"));
    ASSERT_TRUE(test::toneAndSilence(wav, {{1}, {2, 0.3}, {1}}, 48000));
    const QString m4a = file(QStringLiteral("ts.m4a"));
    ASSERT_TRUE(test::ffmpeg({QStringLiteral("-i"), wav, QStringLiteral("-c:a"), QStringLiteral("aac"), m4a}));
    const QString cutWav = file(QStringLiteral("cut.wav"));
    ASSERT_TRUE(test::truncateCopy(wav, cutWav, 0.5));
    const QString cutM4a = file(QStringLiteral("cut.m4a"));
    ASSERT_TRUE(test::truncateCopy(m4a, cutM4a, 0.5));
    const QString video = file(QStringLiteral("video.mp4"));
    ASSERT_TRUE(test::videoOnly(video));

    using Reason = AudioReadError::Reason;
    const struct {
        QString path;
        Status voice;
        QList<TimeRange> ranges;
        std::optional<Reason> envelopeError; // none: an envelope of `frames` values
        // The cut file keeps 2 s and gives 100 values, so one value covers 20 ms. Rows that expect
        // an error never get to this comparison.
        size_t frames;
    } cases[] = {
        {file(QStringLiteral("missing.wav")), Status::readFailed, {}, Reason::openFailed, 0},
        // Half of 4 s: the tone from 1 s runs to the cut at 2 s.
        {cutWav, Status::found, {TimeRange(0.85, 2.0)}, std::nullopt, 100},
        // An MP4 cut short has lost its index at the end.
        {cutM4a, Status::readFailed, {}, Reason::openFailed, 0},
        {video, Status::noAudio, {}, Reason::noAudio, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const VoiceDetection detection = VoiceActivity::detect(c.path);
        EXPECT_EQ(detection.status, c.voice);
        expectRanges(detection.ranges, c.ranges, 0.05);
        // An error text comes with a failed read alone. A file without audio is a valid answer and
        // carries none.
        EXPECT_EQ(detection.error.isEmpty(), c.voice != Status::readFailed);
        const VoiceActivity::Analysis analysis = VoiceActivity::analyse(c.path);
        EXPECT_EQ(analysis.voice.status, c.voice);
        EXPECT_EQ(analysis.envelope.has_value(), !c.envelopeError);
        // The direct call throws where analyse leaves its envelope empty. Checks in both branches
        // catch a missing throw as well as an unexpected one.
        try {
            const LoudnessEnvelope envelope = OnDeviceTranscriber::loudnessEnvelope(c.path);
            EXPECT_FALSE(c.envelopeError);
            EXPECT_NEAR(double(envelope.values.size()), double(c.frames), 1);
        } catch (const AudioReadError &error) {
            ASSERT_TRUE(c.envelopeError) << error.what();
            EXPECT_EQ(error.reason(), *c.envelopeError);
        }
    }
}

TEST_F(VoiceActivityFileTest, ACancelLeavesTheRangesUnknown)
{
    const QString path = file(QStringLiteral("ts.wav"));
    ASSERT_TRUE(test::toneAndSilence(path, {{2, 0.3}}, 16000));
    CancelToken cancel;
    // Cancelled before the calls start, so the result can't depend on timing.
    cancel.cancel();
    EXPECT_EQ(VoiceActivity::detect(path, cancel).status, Status::cancelled);
    EXPECT_EQ(VoiceActivity::analyse(path, cancel).voice.status, Status::cancelled);
}

} // namespace
