/*
 * Decodes small generated audio files through AudioReader and checks frame counts, positions,
 * loudness and error reasons. The input is mainly a WAV tone made with SoX and files encoded by
 * FFmpeg, all in the fixture's temporary directory, so both tools must run on the test machine.
 * Loudness stands in for content: a half-scale sine has a known RMS and the silence after it has
 * none, which shows whether the right stretch was read. The last test feeds AudioResampler from
 * memory, without a file.
 */
#include "core/media/audio_reader.h"

#include "support/audio_fixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <random>

using namespace corvelle;
using corvelle::test::ffmpeg;
using corvelle::test::sox;

namespace {

class AudioReaderTest : public ::testing::Test {
protected:
    QString file(const QString &name) const { return m_dir.filePath(name); }

    // 1 s of a 440 Hz sine at half scale, then 1 s of digital silence; stereo, 48 kHz.
    QString toneThenSilence()
    {
        const QString path = file(QStringLiteral("tone.wav"));
        // googletest builds a new fixture, and so a new directory, for each test; this check only
        // saves a second SoX run when one test asks for the tone again.
        if (!QFile::exists(path)) {
            // EXPECT rather than ASSERT, because ASSERT returns without a value and this function
            // must return a path. -D turns dither off, so the padded second holds exact zeros.
            EXPECT_TRUE(sox({QStringLiteral("-D"), QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
                             QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), path,
                             QStringLiteral("synth"), QStringLiteral("1"), QStringLiteral("sine"), QStringLiteral("440"),
                             QStringLiteral("vol"), QStringLiteral("0.5"), QStringLiteral("pad"), QStringLiteral("0"),
                             QStringLiteral("1")}));
        }
        return path;
    }

    // The bounds count interleaved floats, not frames: one second of 48 kHz stereo spans 96000 of
    // them. An empty range gives 0 instead of dividing by zero.
    static double rms(const std::vector<float> &samples, size_t from, size_t to)
    {
        double sum = 0;
        for (size_t i = from; i < to; ++i)
            sum += double(samples[i]) * samples[i];
        return to > from ? std::sqrt(sum / double(to - from)) : 0;
    }

    QTemporaryDir m_dir;
};

TEST_F(AudioReaderTest, ReadsAtTheFilesOwnFormat)
{
    AudioReader reader(toneThenSilence());
    EXPECT_EQ(reader.format(), (AudioFormat{48000, 2}));
    EXPECT_EQ(reader.sourceFormat(), reader.format());
    EXPECT_NEAR(reader.durationSeconds(), 2.0, 1e-3);
    const std::vector<float> samples = reader.readAll();
    ASSERT_EQ(samples.size(), size_t(96000 * 2));
    // The position counts frames, so it is half the number of floats read here.
    EXPECT_EQ(reader.position(), 96000);
    // A sine with peak 0.5 has an RMS of 0.5 / sqrt(2), about 0.354. Floats 0 to 96000 are the
    // 48000 stereo frames of the tone.
    EXPECT_NEAR(rms(samples, 0, 96000), 0.5 / std::sqrt(2.0), 0.01);
    EXPECT_EQ(rms(samples, 96000, samples.size()), 0.0);
    // Room for four stereo frames, as read() takes a frame count and not a float count.
    float buffer[8];
    EXPECT_EQ(reader.read(buffer, 4), 0) << "reads past the end give nothing";
}

TEST_F(AudioReaderTest, ResamplesAndDownmixes)
{
    AudioReader reader(toneThenSilence(), {16000, 1});
    EXPECT_EQ(reader.format(), (AudioFormat{16000, 1}));
    EXPECT_EQ(reader.sourceFormat(), (AudioFormat{48000, 2}));
    EXPECT_EQ(reader.estimatedFrames(), 32000);
    const std::vector<float> samples = reader.readAll();
    // Resampling may gain or lose a few frames at the ends; 32 frames are 2 ms at 16 kHz.
    EXPECT_NEAR(double(samples.size()), 32000, 32);
    // Both channels carry the same sine: the mono mix keeps its level.
    EXPECT_NEAR(rms(samples, 1000, 15000), 0.5 / std::sqrt(2.0), 0.01);
    // The tone ends at sample 16000. Starting 1000 samples later keeps the resampling filter's
    // ringing out of the measurement.
    EXPECT_LT(rms(samples, 17000, samples.size()), 1e-3);
}

TEST_F(AudioReaderTest, SeeksToTheFrameAsked)
{
    AudioReader reader(toneThenSilence(), {16000, 1});
    reader.seek(1.5);
    // Positions are in output frames: 1.5 s at 16 kHz is 24000, which leaves 8000 of the 32000 to
    // read.
    EXPECT_EQ(reader.position(), 24000);
    const std::vector<float> rest = reader.readAll();
    EXPECT_NEAR(double(rest.size()), 8000, 32);
    // Going back after the end was reached must make the reader deliver again. The block covers
    // 0.25 to 0.35 s, well inside the tone, so silence here would mean a wrong position.
    reader.seek(0.25);
    std::vector<float> block(1600);
    ASSERT_EQ(reader.read(block.data(), 1600), 1600);
    EXPECT_NEAR(rms(block, 0, block.size()), 0.5 / std::sqrt(2.0), 0.01);
}

TEST_F(AudioReaderTest, DecodesCompressedAudio)
{
    const QString path = file(QStringLiteral("tone.m4a"));
    ASSERT_TRUE(ffmpeg({QStringLiteral("-i"), toneThenSilence(), QStringLiteral("-c:a"), QStringLiteral("aac"), path}));
    AudioReader reader(path);
    EXPECT_EQ(reader.format(), (AudioFormat{48000, 2}));
    const std::vector<float> samples = reader.readAll();
    // The encoder's priming samples are dropped by the demuxer's edit list.
    EXPECT_NEAR(double(samples.size()) / 2, 96000, 1024);
    // These are frames 10000 to 40000, away from the start and from the step to silence, where
    // lossy coding changes the level most.
    EXPECT_NEAR(rms(samples, 20000, 80000), 0.5 / std::sqrt(2.0), 0.02);
}

// Every reader of the app takes the first audio track, as the media asset lists them; a second track
// marked as the default, at a higher bit rate, must not win.
TEST_F(AudioReaderTest, ReadsTheFirstAudioTrack)
{
    const QString path = file(QStringLiteral("two.mov"));
    // The string is split at single spaces, so no argument in it may contain one. The output path
    // is appended separately and may.
    const QStringList arguments = QStringLiteral("-f lavfi -i sine=f=300:r=48000:d=1 -f lavfi -i sine=f=500:r=44100:d=1 "
                                                 "-filter_complex [1]aformat=channel_layouts=stereo[b] -map 0 -map [b] "
                                                 "-c:a aac -b:a:0 48k -b:a:1 192k -disposition:a:0 0 "
                                                 "-disposition:a:1 default")
                                      .split(u' ');
    ASSERT_TRUE(ffmpeg(arguments + QStringList{path}));
    // The tracks differ in format, which tells them apart: the first is 48 kHz mono, the second
    // 44.1 kHz stereo.
    EXPECT_EQ(AudioReader(path).sourceFormat(), (AudioFormat{48000, 1}));
}

TEST_F(AudioReaderTest, ErrorsTellTheReason)
{
    const QString video = file(QStringLiteral("video.mp4"));
    ASSERT_TRUE(ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("testsrc=size=64x64:rate=10:duration=1"), QStringLiteral("-pix_fmt"),
                        QStringLiteral("yuv420p"), video}));
    const QString text = file(QStringLiteral("notes.m4a"));
    {
        // The inner scope closes the file, so the text is on disk before a reader opens it.
        QFile out(text);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("this is not audio at all\n");
    }
    // A FIFO would block FFmpeg for ever.
    const QString fifo = file(QStringLiteral("pipe.wav"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        QString path;
        AudioReadError::Reason reason;
        QString messageStart;
    } cases[] = {
        {file(QStringLiteral("missing.wav")), AudioReadError::Reason::openFailed,
         QStringLiteral("Couldn't open \u201Cmissing.wav\u201D")},
        {text, AudioReadError::Reason::openFailed, QStringLiteral("Couldn't open \u201Cnotes.m4a\u201D")},
        {fifo, AudioReadError::Reason::openFailed, QStringLiteral("Couldn't open \u201Cpipe.wav\u201D: Not a regular file")},
        {video, AudioReadError::Reason::noAudio, QStringLiteral("Couldn't find an audio track in \u201Cvideo.mp4\u201D")},
    };
    // The constructor itself must throw, with no read needed. Only the start of each message is
    // compared, because what follows may be FFmpeg's own wording.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        try {
            AudioReader reader(c.path);
            ADD_FAILURE() << "opened";
        } catch (const AudioReadError &error) {
            EXPECT_EQ(error.reason(), c.reason);
            EXPECT_TRUE(error.message().startsWith(c.messageStart)) << error.what();
        }
    }
    EXPECT_FALSE(AudioReader::hasAudio(video));
    EXPECT_TRUE(AudioReader::hasAudio(toneThenSilence()));
}

TEST_F(AudioReaderTest, ATruncatedWaveGivesWhatIsThere)
{
    QFile whole(toneThenSilence());
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const QString cut = file(QStringLiteral("cut.wav"));
    QFile out(cut);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // A stereo 16-bit frame takes 4 bytes, so half a second is 96000 bytes or 24000 frames. The
    // header still announces the full two seconds.
    out.write(bytes.left(44 + 48000 * 4 / 2)); // header and half a second
    // Closing writes out buffered bytes; without it the reader could find a shorter file.
    out.close();
    AudioReader reader(cut);
    EXPECT_NEAR(double(reader.readAll().size()) / 2, 24000, 1);
}

// Damaged packets are skipped, as players do; a decoder that yields nothing for thousands of packets in
// a row ends with an error instead of running on.
TEST_F(AudioReaderTest, SkipsDamagedPacketsAndGivesUpOnAStuckDecoder)
{
    const QString source = file(QStringLiteral("long.m4a"));
    ASSERT_TRUE(ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("sine=f=300:r=48000:d=100"), QStringLiteral("-c:a"), QStringLiteral("aac"), source}));
    QFile in(source);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    // The media data starts after the four letters of the tag, and 64 more bytes are left as they
    // are.
    const qsizetype media = bytes.indexOf("mdat") + 4 + 64, index = bytes.indexOf("moov");
    ASSERT_GT(index, media) << "the index follows the media data";
    // Overwrites the part between two fractions of the media data with noise. The fixed seed gives
    // the same damage on each run, and the QFile is closed on return, before the caller opens the
    // path.
    auto damaged = [&](const QString &name, double from, double to) {
        QByteArray copy = bytes;
        std::mt19937 random(7);
        for (qsizetype i = media + qsizetype(double(index - media) * from); i < media + qsizetype(double(index - media) * to); ++i)
            copy[i] = char(random());
        QFile out(file(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(copy);
        return out.fileName();
    };

    AudioReader partly(damaged(QStringLiteral("partly.m4a"), 0.40, 0.45));
    // The source is mono, so 100 s are 4800000 samples. Damaging 5 % of the data may cost at most
    // 10 % of them.
    EXPECT_GT(double(partly.readAll().size()), 0.9 * 4800000);

    // Built outside the try block: opening is expected to succeed, and the error to come from
    // reading. At 1024 samples a packet, 100 s of AAC give about 4700 packets, enough to reach the
    // limit on fruitless ones.
    AudioReader wholly(damaged(QStringLiteral("wholly.m4a"), 0, 1));
    try {
        wholly.readAll();
        ADD_FAILURE() << "no error";
    } catch (const AudioReadError &error) {
        EXPECT_EQ(error.reason(), AudioReadError::Reason::decodeFailed);
    }
}

TEST(AudioResamplerTest, ConvertsRateAndChannels)
{
    AudioResampler resampler({48000, 2}, {16000, 1});
    std::vector<float> in(size_t(48000) * 2);
    for (size_t i = 0; i < 48000; ++i)
        in[2 * i] = in[2 * i + 1] = float(0.5 * std::sin(2 * M_PI * 300 * double(i) / 48000));
    std::vector<float> out;
    // Ten blocks of 4800 frames, each appended to the same output, as a stream would arrive. The
    // pointer advances by two floats per frame.
    for (size_t at = 0; at < 48000; at += 4800)
        resampler.process(in.data() + 2 * at, 4800, out);
    // The resampler holds back some input for its filter; flushing adds that tail, and the total
    // comes to about 48000 / 3 frames.
    resampler.flush(out);
    EXPECT_NEAR(double(out.size()), 16000, 32);
}

} // namespace
