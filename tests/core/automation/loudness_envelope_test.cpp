/*
 * Hand-built level lists and generated WAV files check the two steps behind cutting a recording:
 * measuring loudness per frame, and splitting the timeline at long silences. The first tests feed
 * each step alone; the file tests chain them, passing the measured values and their frame length
 * on to speechSpans. That frame length has to travel with the values, because it turns frame
 * numbers into seconds.
 */
#include "core/automation/loudness_envelope.h"

#include "core/media/audio_reader.h"
#include "support/audio_fixtures.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <limits>

using namespace corvelle;
using test::Stretch;

namespace {

// Expands (count, level) runs into one value per frame: {{50, 1}, {40, 0.01f}} gives 90 values,
// 1.8 s at 0.02 s a frame. Counts must not be negative, since the cast to size_t would make them
// huge.
QList<float> envelopeOf(const QList<std::pair<int, float>> &runs)
{
    QList<float> values;
    for (const auto &[count, level] : runs)
        values.insert(values.end(), size_t(count), level);
    return values;
}

void expectSpans(const QList<TimeRange> &actual, const QList<TimeRange> &expected, double tolerance = 1e-9)
{
    // A size mismatch leaves this helper here, so the loop cannot index past the shorter list.
    ASSERT_EQ(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].start, expected[i].start, tolerance) << "span " << i;
        EXPECT_NEAR(actual[i].end, expected[i].end, tolerance) << "span " << i;
    }
}

TEST(SpeechSpansTest, CutsInTheMiddleOfLongInnerSilences)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char *name;
        QList<float> envelope;
        double frame;
        QList<TimeRange> spans;
    } cases[] = {
        {"one value", {0.5f}, 0.02, {}},
        {"frame 0", envelopeOf({{50, 1}, {40, 0.01f}, {50, 1}}), 0, {}},
        {"even", envelopeOf({{500, 0.1f}, {500, 0.15f}}), 0.02, {TimeRange(0, 20)}},
        {"not a number", envelopeOf({{50, nan}, {50, 1}}), 0.02, {TimeRange(0, 2)}},
        {"0.8 s silence", envelopeOf({{50, 1}, {40, 0.01f}, {50, 1}}), 0.02, {TimeRange(0, 1.4), TimeRange(1.4, 2.8)}},
        {"0.68 s silence", envelopeOf({{50, 1}, {34, 0.01f}, {50, 1}}), 0.02, {TimeRange(0, 2.68)}},
        {"exactly 35 frames", envelopeOf({{50, 1}, {35, 0.01f}, {50, 1}}), 0.02,
         {TimeRange(0, 1.35), TimeRange(1.35, 2.7)}},
        {"leading and trailing", envelopeOf({{100, 0.01f}, {50, 1}, {100, 0.01f}}), 0.02, {TimeRange(0, 5)}},
        {"two inner silences", envelopeOf({{10, 0.01f}, {50, 1}, {40, 0.01f}, {50, 1}, {60, 0.01f}, {20, 1}}), 0.02,
         {TimeRange(0, 1.6), TimeRange(1.6, 3.6), TimeRange(3.6, 4.6)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // With a 0.7 s minimum and 0.02 s frames, 35 quiet frames are enough and 34 are not. The
        // cut falls in the middle: 50 loud frames plus half of 35 is frame 67.5, or 1.35 s.
        expectSpans(OnDeviceTranscriber::speechSpans(c.envelope, c.frame, 0.7), c.spans);
    }
}

TEST(LoudnessMeterTest, AveragesChannelsAndDropsTheUnfinishedFrame)
{
    LoudnessMeter meter(1000, 2); // hop 20
    std::vector<float> samples;
    for (int i = 0; i < 50; ++i) { // left 0.6, right 0.8: RMS sqrt((0.36 + 0.64) / 2)
        samples.push_back(0.6f);
        samples.push_back(0.8f);
    }
    // The split at 15 sample frames falls inside the first hop of 20, so the meter must carry its
    // partial sum into the next push. Of the 50 frames, the last 10 fill no hop and give no value.
    meter.push(samples.data(), 15);
    meter.push(samples.data() + 30, 35);
    const LoudnessEnvelope envelope = meter.envelope();
    ASSERT_EQ(envelope.values.size(), 2u);
    EXPECT_NEAR(envelope.values[0], std::sqrt(0.5), 1e-6);
    EXPECT_DOUBLE_EQ(envelope.frameSeconds, 0.02);

    LoudnessMeter odd(11025, 1);
    // 0.02 s at 11025 Hz is 220.5 samples, rounded down to 220. At 20 Hz it would be 0.4, so the
    // hop is held at 1.
    EXPECT_EQ(odd.hop(), 220);
    EXPECT_DOUBLE_EQ(odd.envelope().frameSeconds, 220.0 / 11025);
    EXPECT_EQ(LoudnessMeter(20, 1).hop(), 1);
}

class LoudnessFileTest : public ::testing::Test {
protected:
    QString file(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

TEST_F(LoudnessFileTest, MeasuresToneAndSilence)
{
    const QString path = file(QStringLiteral("ts.wav"));
    ASSERT_TRUE(test::toneAndSilence(path, {{1}, {2, 0.5}, {1}, {1, 0.5}, {1}}, 48000, 2));
    const LoudnessEnvelope envelope = OnDeviceTranscriber::loudnessEnvelope(path);
    EXPECT_DOUBLE_EQ(envelope.frameSeconds, 0.02);
    ASSERT_EQ(envelope.values.size(), 300u);
    // The tones run from 1 to 3 s and from 4 to 5 s, which is frames 50 to 149 and 200 to 249. The
    // indexes sit on both sides of these edges.
    for (int k : {0, 49, 150, 199, 250, 299})
        EXPECT_EQ(envelope.values[size_t(k)], 0.0f) << k;
    for (int k : {50, 100, 149, 200, 249})
        EXPECT_NEAR(envelope.values[size_t(k)], 0.5 / std::sqrt(2.0), 0.01) << k;
    expectSpans(OnDeviceTranscriber::speechSpans(envelope.values, envelope.frameSeconds, 0.7),
                {TimeRange(0, 3.5), TimeRange(3.5, 6)}, 0.05);
}

// The cut must land in the middle of the silence at any rate. With 11025 Hz a frame is 220 samples,
// not 0.02 s; timing the envelope with 0.02 s would put this cut 0.09 s early. (This replaces the
// expectation that such an envelope is timed as 0.02-s frames.)
TEST_F(LoudnessFileTest, CutPointsDoNotDriftAtOddRates)
{
    const QString path = file(QStringLiteral("odd.wav"));
    ASSERT_TRUE(test::toneAndSilence(path, {{5}, {35, 0.5}, {1}, {4, 0.5}}, 11025));
    const LoudnessEnvelope envelope = OnDeviceTranscriber::loudnessEnvelope(path);
    EXPECT_DOUBLE_EQ(envelope.frameSeconds, 220.0 / 11025);
    const QList<TimeRange> spans = OnDeviceTranscriber::speechSpans(envelope.values, envelope.frameSeconds, 0.7);
    ASSERT_EQ(spans.size(), 2);
    // A frame error of 0.02 s against 220 / 11025 s grows to about 0.09 s by this point, beyond
    // the tolerance.
    EXPECT_NEAR(spans[0].end, 40.5, 0.05);
    EXPECT_NEAR(spans[1].end, 45, 0.05);
}

} // namespace
