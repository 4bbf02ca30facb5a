/*
 * Runs VoiceIsolation::process on files made with sox, ffmpeg and a speech helper, then reads the
 * output back to judge it. The main test compares overall level and the energy of a frequency band
 * before and after, over the same time windows; the others cover format, progress, empty input,
 * cancellation and errors. One rule runs through the failure tests: the output path holds either
 * what it held before or a finished render. Each test works in a temporary folder of its own.
 */
#include "core/automation/voice_isolation.h"

#include "core/automation/cancelled_error.h"
#include "core/media/audio_reader.h"
#include "support/audio_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <complex>

using namespace corvelle;
using corvelle::test::probeAudio;
using corvelle::test::sox;

namespace {

// Mono samples of a file at its own rate (first channel).
std::vector<float> mono(const QString &path, int *rate)
{
    AudioReader reader(path, {std::nullopt, 1});
    *rate = reader.format().sampleRate;
    return reader.readAll();
}

// Mean power in dB over [from, to). The end alone is clamped to the signal, so from must lie
// inside it. Adding 1e-20 turns pure silence into -200 dB instead of minus infinity.
double rmsDb(const std::vector<float> &s, int rate, double from, double to)
{
    const size_t a = size_t(from * rate), b = std::min(s.size(), size_t(to * rate));
    double sum = 0;
    for (size_t i = a; i < b; ++i)
        sum += double(s[i]) * s[i];
    return 10 * std::log10(sum / double(b - a) + 1e-20);
}

// Energy between lowHz and highHz over [from, to), from a direct DFT of those bins.
double bandDb(const std::vector<float> &s, int rate, double from, double to, double lowHz, double highHz)
{
    const size_t a = size_t(from * rate), b = std::min(s.size(), size_t(to * rate));
    const double n = double(b - a);
    double energy = 0;
    // Bin k stands for k * rate / n Hz. From 1.0 to 2.8 s at 48000 Hz n is 86400, so 45 to 55 Hz
    // covers bins 81 to 99. Each bin takes a full pass over the window, which is affordable for
    // narrow bands.
    for (int k = int(std::ceil(lowHz * n / rate)); k <= int(highHz * n / rate); ++k) {
        std::complex<double> sum;
        for (size_t i = a; i < b; ++i)
            sum += double(s[i]) * std::polar(1.0, -2 * M_PI * k * double(i - a) / n);
        energy += std::norm(sum);
    }
    // Dividing by n squared takes the window's length out of the result: a sine of amplitude A
    // that falls on a bin contributes A squared over 4.
    return 10 * std::log10(energy / (n * n) + 1e-20);
}

class VoiceIsolationTest : public ::testing::Test {
protected:
    QString file(const QString &name) const { return m_dir.filePath(name); }

    // The length is in samples, not seconds: the s suffix tells sox to count samples. EXPECT is
    // used because ASSERT can't return from a function that has a result.
    QString silence(const QString &name, int samples, int rate = 48000, int channels = 1)
    {
        const QString path = file(name);
        EXPECT_TRUE(sox({QStringLiteral("-n"), QStringLiteral("-r"), QString::number(rate), QStringLiteral("-c"),
                         QString::number(channels), QStringLiteral("-b"), QStringLiteral("16"), path,
                         QStringLiteral("trim"), QStringLiteral("0"), QStringLiteral("%1s").arg(samples)}));
        return path;
    }

    QTemporaryDir m_dir;
};

TEST_F(VoiceIsolationTest, RemovesNoiseAndHumAndKeepsSpeech)
{
    // 3 s of noise and hum, then a sentence over them, then more of both.
    const QString speech = file(QStringLiteral("speech.wav"));
    ASSERT_TRUE(test::speak(QStringLiteral("The quick brown fox jumps over the lazy dog."), speech, 48000));
    const QString padded = file(QStringLiteral("padded.wav"));
    ASSERT_TRUE(sox({speech, padded, QStringLiteral("pad"), QStringLiteral("3"), QStringLiteral("2")}));
    const QString noise = file(QStringLiteral("noise.wav"));
    ASSERT_TRUE(sox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
                     QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), noise, QStringLiteral("synth"),
                     QStringLiteral("8"), QStringLiteral("whitenoise"), QStringLiteral("vol"), QStringLiteral("0.03")}));
    const QString hum = file(QStringLiteral("hum.wav"));
    ASSERT_TRUE(sox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
                     QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), hum, QStringLiteral("synth"),
                     QStringLiteral("8"), QStringLiteral("sine"), QStringLiteral("50"), QStringLiteral("vol"),
                     QStringLiteral("0.1")}));
    const QString mixed = file(QStringLiteral("mic.wav"));
    ASSERT_TRUE(sox({QStringLiteral("-m"), padded, noise, hum, mixed}));

    const QString output = file(QStringLiteral("mic.clean.m4a"));
    std::vector<double> progress;
    VoiceIsolation::process(mixed, output, [&](double value) { progress.push_back(value); });

    const test::ProbedAudio probed = probeAudio(output);
    EXPECT_EQ(probed.codec, QStringLiteral("aac"));
    EXPECT_EQ(probed.sampleRate, 48000);
    EXPECT_EQ(probed.channels, 1);
    EXPECT_NEAR(double(probed.bitRate), 128000, 16000);
    // Has to end the test on failure, as back() on an empty vector is undefined.
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);

    int rateIn = 0, rateOut = 0;
    const std::vector<float> in = mono(mixed, &rateIn);
    const std::vector<float> out = mono(output, &rateOut);
    // The windows below are given in seconds, so they cover the same samples in both signals only
    // if the rates agree.
    ASSERT_EQ(rateOut, rateIn);
    // An AAC frame holds 1024 samples, so the length may be off by two frames.
    EXPECT_NEAR(double(out.size()), double(in.size()), 2048);
    // Noise alone (after the suppressor has learnt it), and the speech stretch.
    EXPECT_LE(rmsDb(out, rateOut, 1.0, 2.8), rmsDb(in, rateIn, 1.0, 2.8) - 6);
    // The hum has to fall by 12 dB, to a quarter of its amplitude, and the overall level above by
    // 6 dB, to half. The window ends 0.2 s before the sentence starts at 3 s. Comparing with the
    // mixed file cancels whatever gain the mixing applied.
    EXPECT_LE(bandDb(out, rateOut, 1.0, 2.8, 45, 55), bandDb(in, rateIn, 1.0, 2.8, 45, 55) - 12);
    // Bounded both ways: speech may neither vanish with the noise nor be boosted.
    EXPECT_NEAR(rmsDb(out, rateOut, 3.2, 4.8), rmsDb(in, rateIn, 3.2, 4.8), 6);
}

TEST_F(VoiceIsolationTest, KeepsRateAndChannelsTheModuleDoesNotTake)
{
    const QString input = file(QStringLiteral("stereo.wav"));
    ASSERT_TRUE(sox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                     QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), input, QStringLiteral("synth"),
                     QStringLiteral("1.5"), QStringLiteral("sine"), QStringLiteral("300"), QStringLiteral("vol"),
                     QStringLiteral("0.3")}));
    const QString output = file(QStringLiteral("stereo.m4a"));
    // Progress callback and cancel token are optional and left out here.
    VoiceIsolation::process(input, output);
    const test::ProbedAudio probed = probeAudio(output);
    EXPECT_EQ(probed.codec, QStringLiteral("aac"));
    EXPECT_EQ(probed.sampleRate, 44100);
    EXPECT_EQ(probed.channels, 2);
    EXPECT_NEAR(double(probed.bitRate), 128000, 16000) << "the whole stream, not per channel";
    EXPECT_NEAR(probed.durationSeconds, 1.5, 0.05);
}

TEST_F(VoiceIsolationTest, ReportsProgressPerBlock)
{
    const QString input = silence(QStringLiteral("short.wav"), 10000);
    std::vector<double> progress;
    VoiceIsolation::process(input, file(QStringLiteral("short.m4a")), [&](double v) { progress.push_back(v); });
    // Progress is the share of samples done after each block of 4096: 4096 / 10000, then 8192 /
    // 10000, and the last 1808 samples bring it to 1.
    EXPECT_EQ(progress, (std::vector<double>{0.4096, 0.8192, 1.0}));
}

TEST_F(VoiceIsolationTest, AnEmptyInputGivesAnEmptyTrackAndNoProgress)
{
    const QString input = silence(QStringLiteral("empty.wav"), 0);
    const QString output = file(QStringLiteral("empty.m4a"));
    bool called = false;
    // Without samples there is no block to report, so not even a final 1.0 arrives.
    VoiceIsolation::process(input, output, [&](double) { called = true; });
    EXPECT_FALSE(called);
    EXPECT_TRUE(QFile::exists(output));
    // The muxer keeps an empty track out of the file's stream list: no audio either way.
    try {
        AudioReader reader(output);
        EXPECT_TRUE(reader.readAll().empty());
    } catch (const AudioReadError &error) {
        EXPECT_EQ(error.reason(), AudioReadError::Reason::noAudio);
    }
}

TEST_F(VoiceIsolationTest, ReplacesTheOutputOnlyOnSuccess)
{
    const QString input = silence(QStringLiteral("in.wav"), 48000);
    const QString output = file(QStringLiteral("mic.clean.m4a"));
    // A failing ASSERT leaves the lambda, not the test, and works here because the lambda returns
    // nothing.
    auto writeEarlier = [&] {
        QFile earlier(output);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
    };
    auto earlierIntact = [&] {
        QFile earlier(output);
        return earlier.open(QIODevice::ReadOnly) && earlier.readAll() == "earlier";
    };
    auto onlyExpectedFiles = [&] {
        // Hidden files are listed too, so a leftover temporary file shows up even with a leading
        // dot. entryList sorts by name by default, which fixes the order compared here.
        return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden)
            == QStringList({QStringLiteral("in.wav"), QStringLiteral("mic.clean.m4a")});
    };

    // A cancel in the middle keeps the earlier file and leaves no partial render behind. (The
    // unguarded render would leave a truncated file in its place.)
    writeEarlier();
    CancelToken cancel;
    // The first progress report cancels. 48000 samples make 12 blocks of 4096, so the render is
    // stopped with much of its work still ahead.
    EXPECT_THROW(VoiceIsolation::process(input, output, [&](double) { cancel.cancel(); }, cancel), CancelledError);
    EXPECT_TRUE(earlierIntact());
    EXPECT_TRUE(onlyExpectedFiles());

    // A missing input fails with the mic-track message and leaves the earlier file too.
    try {
        VoiceIsolation::process(file(QStringLiteral("missing.wav")), output);
        // Reached only when process returns without throwing, which would otherwise pass
        // unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const VoiceIsolation::Failure &failure) {
        EXPECT_EQ(failure.kind(), VoiceIsolation::Failure::Kind::readFailed);
        EXPECT_TRUE(failure.message().startsWith(QStringLiteral("Couldn't process the mic track: "))) << failure.what();
    }
    EXPECT_TRUE(earlierIntact());

    // A success replaces it.
    VoiceIsolation::process(input, output);
    EXPECT_EQ(probeAudio(output).codec, QStringLiteral("aac"));
    EXPECT_TRUE(onlyExpectedFiles());
}

TEST_F(VoiceIsolationTest, FailsCleanlyOnBadInputAndOutput)
{
    const QString video = file(QStringLiteral("video.mp4"));
    ASSERT_TRUE(test::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("testsrc=size=64x64:rate=10:duration=1"), QStringLiteral("-pix_fmt"),
                              QStringLiteral("yuv420p"), video}));
    const QString input = silence(QStringLiteral("in.wav"), 4800);
    // One input has a picture but no sound; the other is readable, but its output folder does not
    // exist. Both must end in the same exception type and leave nothing at the output path.
    const struct {
        QString input;
        QString output;
    } cases[] = {
        {video, file(QStringLiteral("a.m4a"))},
        {input, file(QStringLiteral("no/such/folder/mic.clean.m4a"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.output.toStdString());
        EXPECT_THROW(VoiceIsolation::process(c.input, c.output), VoiceIsolation::Failure);
        EXPECT_FALSE(QFile::exists(c.output));
    }
}

} // namespace
