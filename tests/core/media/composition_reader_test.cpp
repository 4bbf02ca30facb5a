#include "core/media/audio_track_renderer.h"
#include "core/media/composition_reader.h"
#include "core/media/media_asset.h"
#include "core/media/video_frame_source.h"

#include "support/audio_fixtures.h"
#include "support/media_fixture.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>

namespace corvelle {
namespace {

MediaTime t(double seconds)
{
    return MediaTime::fromSeconds(seconds);
}

class MediaReading : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_fixture = test::writeMediaBundle(s_dir->path()).has_value();
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        if (!s_fixture)
            GTEST_SKIP() << "fixture could not be generated";
    }
    static QString file(const char *name) { return QDir(s_dir->path()).filePath(QString::fromUtf8(name)); }

    static inline QTemporaryDir *s_dir = nullptr;
    static inline bool s_fixture = false;
};

TEST_F(MediaReading, AssetReportsTracksDurationSizeAndRate)
{
    auto asset = Asset::open(file("screen.mov"));
    ASSERT_NE(asset->firstTrack(MediaType::video), nullptr);
    EXPECT_EQ(asset->firstTrack(MediaType::audio), nullptr);
    EXPECT_EQ(asset->naturalSize(), QSize(640, 360));
    EXPECT_DOUBLE_EQ(asset->frameRate(), 60.0);
    EXPECT_EQ(asset->duration(), t(10));

    auto mic = Asset::open(file("mic.m4a"));
    ASSERT_NE(mic->firstTrack(MediaType::audio), nullptr);
    EXPECT_EQ(mic->firstTrack(MediaType::audio)->sampleRate, 48000);
    EXPECT_NEAR(mic->duration().seconds(), 10, 0.05);

    EXPECT_THROW(Asset::open(file("missing.mov")), MediaError);
    EXPECT_THROW(Asset::open(file("events.json")), MediaError);
}

// Frame k shows from k/60 to (k+1)/60: random times inside frames, away from the boundaries, in a
// shuffled order so the decoder seeks both ways and also decodes on.
TEST_F(MediaReading, DecodesTheFrameOfAHundredRandomTimes)
{
    std::mt19937 random(20261221);
    std::uniform_int_distribution<int> frame(0, 599);
    std::uniform_real_distribution<double> inside(0.2, 0.8);
    VideoFrameSource source(file("screen.mov"), 0);
    auto asset = Asset::open(file("screen.mov"));
    ImageGenerator generator(asset);
    int backwards = 0;
    double previous = 0;
    for (int i = 0; i < 100; ++i) {
        const int k = frame(random);
        const double seconds = (k + inside(random)) / 60.0;
        backwards += seconds < previous;
        previous = seconds;
        EXPECT_EQ(test::readFrameCode(source.frameAt(t(seconds))), int(std::floor(seconds * 60))) << seconds;
        if (i % 10 == 0) {
            EXPECT_EQ(test::readFrameCode(generator.copyImage(t(seconds))), k) << seconds;
        }
    }
    EXPECT_GT(backwards, 20);
    EXPECT_GT(source.seekCount(), 20);
}

// Quick stills: the key frame when it lies inside the window, else the first frame at the window's
// start, at most the given size. Key frames every 2 s; the generator is reused, as the thumbnails do.
TEST_F(MediaReading, AssetStillsTakeTheFirstFrameInsideTheirTolerance)
{
    struct Case {
        double t, before, after;
        int frame;
    };
    ImageGenerator generator(Asset::open(file("screen.mov")),
        ImageGenerator::AssetOptions {MediaTime(300, 600), MediaTime(300, 600), QSize(240, 240)});
    ImageGenerator onlyAfter(Asset::open(file("screen.mov")),
        ImageGenerator::AssetOptions {MediaTime::zero(), MediaTime(300, 600), QSize()});
    for (const Case &c : {Case {2.3, 0.5, 0.5, 120}, Case {3.01, 0.5, 0.5, 151}, Case {0.2, 0.5, 0.5, 0}, Case {5.91, 0.5, 0.5, 325},
             Case {6.2, 0.5, 0.5, 360}, Case {9.99, 0.5, 0.5, 570}}) {
        const QImage image = generator.copyImage(t(c.t));
        EXPECT_EQ(test::readFrameCode(image), c.frame) << c.t;
        EXPECT_EQ(image.size(), QSize(240, 135)) << c.t;
    }
    // No time before: the first frame at or after t, at the natural size.
    const QImage after = onlyAfter.copyImage(t(4.11));
    EXPECT_EQ(test::readFrameCode(after), 247);
    EXPECT_EQ(after.size(), QSize(640, 360));
    // Without options the frame is exact, and the end stays an error.
    ImageGenerator exact(Asset::open(file("screen.mov")));
    EXPECT_EQ(test::readFrameCode(exact.copyImage(t(3.0))), 180);
    EXPECT_THROW(generator.copyImage(t(10.0)), MediaError);
}

// The recorder writes HEVC too: the same check on an HEVC movie, fewer times.
TEST_F(MediaReading, DecodesHevcFramesAtRandomTimes)
{
    QTemporaryDir dir;
    test::MediaFixtureOptions options;
    options.videoCodec = QStringLiteral("libx265");
    options.audio = false;
    ASSERT_TRUE(test::writeMediaBundle(dir.path(), options).has_value());
    VideoFrameSource source(QDir(dir.path()).filePath(QStringLiteral("screen.mov")), 0);
    std::mt19937 random(42);
    std::uniform_int_distribution<int> frame(0, 599);
    std::uniform_real_distribution<double> inside(0.2, 0.8);
    for (int i = 0; i < 30; ++i) {
        const int k = frame(random);
        EXPECT_EQ(test::readFrameCode(source.frameAt(t((k + inside(random)) / 60.0))), k);
    }
}

// Key frames every 2 s: the lone key frame before a time, and exact frames again afterwards.
TEST_F(MediaReading, KeyFrameAtGivesTheKeyFrameBeforeAndLeavesExactReadingIntact)
{
    VideoFrameSource source(file("screen.mov"), 0);
    const struct {
        double seconds;
        int frame;
    } cases[] = { { 0, 0 }, { 1.0, 0 }, { 5.5, 240 }, { 4.0, 240 }, { 9.999, 480 }, { 3.99, 120 } };
    for (const auto &c : cases) {
        EXPECT_EQ(test::readFrameCode(source.keyFrameAt(t(c.seconds))), c.frame) << c.seconds;
        EXPECT_EQ(source.lastFrameTime(), MediaTime(c.frame, 60)) << c.seconds;
        const double later = c.seconds + 0.3;
        EXPECT_EQ(test::readFrameCode(source.frameAt(t(later))), std::min(599, int(std::floor(later * 60)))) << later;
    }
}

// A picture larger than the largest asked for is scaled down once, in the conversion, keeping its aspect;
// a smaller one keeps its size.
TEST_F(MediaReading, PicturesScaleDownToTheLargestAskedFor)
{
    const struct {
        QSize largest;
        QSize picture;
    } cases[] = { { { 320, 320 }, { 320, 180 } }, { { 100, 90 }, { 100, 56 } }, { { 1280, 720 }, { 640, 360 } }, { {}, { 640, 360 } } };
    for (const auto &c : cases) {
        VideoFrameSource::Options options;
        options.largestPicture = c.largest;
        VideoFrameSource source(file("screen.mov"), 0, options);
        const QImage picture = source.frameAt(t(2.5));
        EXPECT_EQ(picture.size(), c.picture) << c.largest.width();
        EXPECT_EQ(test::readFrameCode(picture), 150) << c.largest.width();
        EXPECT_EQ(source.keyFrameAt(t(2.5)).size(), c.picture);
    }
}

TEST_F(MediaReading, ReadingInOrderNeverSeeksAndPastTheEndGivesTheLastFrame)
{
    VideoFrameSource source(file("screen.mov"), 0);
    for (int k = 0; k < 240; k += 1)
        ASSERT_EQ(test::readFrameCode(source.frameAt(MediaTime(k, 60))), k);
    EXPECT_EQ(source.seekCount(), 0);
    EXPECT_EQ(test::readFrameCode(source.frameAt(t(9.999))), 599);
    EXPECT_EQ(test::readFrameCode(source.frameAt(t(12))), 599);
}

TEST_F(MediaReading, ImageGeneratorFailsPastTheEnd)
{
    ImageGenerator generator(Asset::open(file("screen.mov")));
    EXPECT_EQ(test::readFrameCode(generator.copyImage(t(9.99))), 599);
    EXPECT_THROW(generator.copyImage(t(10)), MediaError);
    EXPECT_THROW(generator.copyImage(t(-0.01)), MediaError);
}

// Frequency from zero crossings of one channel over a window of interleaved stereo samples.
double frequency(const std::vector<float> &samples, int64_t from, int64_t to)
{
    int crossings = 0;
    for (int64_t i = from + 1; i < to; ++i)
        crossings += (samples[size_t(2 * (i - 1))] < 0) != (samples[size_t(2 * i)] < 0);
    return crossings / 2.0 / (double(to - from) / 48000.0);
}

double rms(const std::vector<float> &samples, int64_t from, int64_t to)
{
    double sum = 0;
    for (int64_t i = from; i < to; ++i)
        sum += double(samples[size_t(2 * i)]) * samples[size_t(2 * i)];
    return std::sqrt(sum / double(to - from));
}

TEST_F(MediaReading, ComposedVideoAndAudioFollowSegmentsSpeedAndGaps)
{
    auto screen = Asset::open(file("screen.mov"));
    auto mic = Asset::open(file("mic.m4a"));
    auto composition = std::make_shared<Composition>();
    CompositionTrack *video = composition->addTrack(MediaType::video);
    CompositionTrack *audio = composition->addTrack(MediaType::audio);
    const AssetTrack &v = *screen->firstTrack(MediaType::video);
    const AssetTrack &a = *mic->firstTrack(MediaType::audio);
    // 0..2 s as recorded, then 5..7 s at double speed, then a 0.5 s gap.
    for (CompositionTrack *track : { video, audio }) {
        const AssetTrack &source = track == video ? v : a;
        ASSERT_TRUE(track->insertTimeRange(MediaTimeRange(t(0), t(2)), source, t(0)));
        ASSERT_TRUE(track->insertTimeRange(MediaTimeRange(t(5), t(2)), source, t(2)));
        track->scaleTimeRange(MediaTimeRange(t(2), t(2)), t(1));
        track->insertEmptyTimeRange(MediaTimeRange(t(3), t(0.5)));
    }
    ASSERT_EQ(composition->duration(), t(3.5));

    VideoComposition look;
    look.frameDuration = MediaTime(1, 60);
    look.renderSize = QSize(320, 180);
    AudioMix mix;
    AudioMixInputParameters volume(audio->trackID());
    volume.setVolumeRamp(1, 1, MediaTimeRange(t(0), t(1)));
    volume.setVolumeRamp(0, 0, MediaTimeRange(t(1), t(0.5)));
    volume.setVolume(1, t(1.5));
    mix.inputParameters.append(volume);

    CompositionReader reader(composition, look, mix);
    reader.startReading();
    std::vector<int> codes;
    while (auto sample = reader.copyNextVideoSample()) {
        EXPECT_EQ(sample->image.size(), QSize(320, 180));
        EXPECT_EQ(sample->presentationTime, MediaTime(int64_t(codes.size()), 60));
        codes.push_back(test::readFrameCode(sample->image));
    }
    ASSERT_EQ(codes.size(), 210u);
    EXPECT_EQ(codes[0], 0);
    EXPECT_EQ(codes[119], 119);
    EXPECT_EQ(codes[120], 300); // 2 s of output shows source 5 s
    EXPECT_EQ(codes[150], 360); // double speed
    EXPECT_EQ(codes[179], 418);
    EXPECT_EQ(codes[180], 0); // the gap: black, every cell dark
    EXPECT_EQ(reader.status(), CompositionReader::Status::reading);

    std::vector<float> pcm;
    while (auto sample = reader.copyNextAudioSample()) {
        EXPECT_EQ(sample->presentationTime, MediaTime(int64_t(pcm.size() / 2), 48000));
        pcm.insert(pcm.end(), sample->samples.begin(), sample->samples.end());
    }
    EXPECT_EQ(reader.status(), CompositionReader::Status::completed);
    ASSERT_EQ(pcm.size(), size_t(3.5 * 48000) * 2);
    EXPECT_NEAR(frequency(pcm, 12000, 45000), 440, 4);
    EXPECT_LT(rms(pcm, 50000, 70000), 1e-4); // muted 1 .. 1.5 s
    EXPECT_NEAR(frequency(pcm, 100000, 140000), 440, 4); // the 2x piece keeps its pitch
    EXPECT_NEAR(rms(pcm, 100000, 140000), rms(pcm, 12000, 45000), 0.01);
    EXPECT_LT(rms(pcm, 145000, 168000), 1e-6); // the gap is silence
}

// A re-timed range plays all of its source, each part at its own pitch: a tone that steps from 300 Hz
// to 600 Hz at source 6 s, played from 5 to 7 s at double speed, steps at the middle of its second.
TEST_F(MediaReading, StretchedAudioPlaysAllItsSourceAtItsPitch)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("stepped.wav"));
    ASSERT_TRUE(test::ffmpeg({ QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("aevalsrc=0.5*sin(2*PI*if(lt(t\\,6)\\,300*t\\,1800+600*(t-6))):s=48000:d=8"),
        QStringLiteral("-ac"), QStringLiteral("2"), path }));
    auto asset = Asset::open(path);
    const AssetTrack &a = *asset->firstTrack(MediaType::audio);
    auto composition = std::make_shared<Composition>();
    CompositionTrack *audio = composition->addTrack(MediaType::audio);
    ASSERT_TRUE(audio->insertTimeRange(MediaTimeRange(t(5), t(2)), a, t(0)));
    audio->scaleTimeRange(MediaTimeRange(t(0), t(2)), t(1));

    CompositionReader reader(composition, std::nullopt, std::nullopt);
    reader.startReading();
    std::vector<float> pcm;
    while (auto sample = reader.copyNextAudioSample())
        pcm.insert(pcm.end(), sample->samples.begin(), sample->samples.end());
    ASSERT_EQ(pcm.size(), size_t(48000 * 2));
    EXPECT_NEAR(frequency(pcm, 2400, 21600), 300, 6);
    EXPECT_NEAR(frequency(pcm, 26400, 45600), 600, 6);
}

TEST_F(MediaReading, CancellingEndsBothOutputs)
{
    auto screen = Asset::open(file("screen.mov"));
    auto composition = std::make_shared<Composition>();
    const AssetTrack &v = *screen->firstTrack(MediaType::video);
    composition->addTrack(MediaType::video)->insertTimeRange(v.timeRange, v, t(0));
    VideoComposition look;
    look.renderSize = QSize(64, 36);
    CompositionReader reader(composition, look, std::nullopt);
    reader.startReading();
    ASSERT_TRUE(reader.copyNextVideoSample().has_value());
    reader.cancelReading();
    EXPECT_FALSE(reader.copyNextVideoSample().has_value());
    EXPECT_EQ(reader.status(), CompositionReader::Status::cancelled);
}

// A decoder working toward a frame asks between packets whether to stop: deep into a group of pictures
// (a key frame every 2 s) it stops at the answer instead of decoding on to the frame.
TEST_F(MediaReading, DecoderStopsBetweenPacketsWhenInterrupted)
{
    int asked = 0;
    VideoFrameSource::Options options;
    options.interrupted = [&asked] { return ++asked >= 10; };
    VideoFrameSource source(file("screen.mov"), 0, options);
    EXPECT_THROW(source.frameAt(t(1.9)), MediaError);
    EXPECT_EQ(asked, 10);

    options.interrupted = [&asked] { return ++asked < 0; };
    VideoFrameSource going(file("screen.mov"), 0, options);
    EXPECT_EQ(test::readFrameCode(going.frameAt(t(1.9))), 114);
}

// The owner's token ends reading as cancelReading() does: the next pull gives nothing, the status is
// cancelled (not completed), and the feeders' decoders stop.
TEST_F(MediaReading, OwnersCancelTokenEndsReadingAsCancelled)
{
    auto screen = Asset::open(file("screen.mov"));
    auto composition = std::make_shared<Composition>();
    const AssetTrack &v = *screen->firstTrack(MediaType::video);
    composition->addTrack(MediaType::video)->insertTimeRange(v.timeRange, v, t(0));
    VideoComposition look;
    look.renderSize = QSize(64, 36);
    look.frameDuration = MediaTime(1, 60);
    CompositionReader::Options options;
    CompositionReader reader(composition, look, std::nullopt, options);
    reader.startReading();
    ASSERT_TRUE(reader.copyNextVideoSample().has_value());
    options.cancel.cancel(); // copies share the flag
    EXPECT_FALSE(reader.copyNextVideoSample().has_value());
    EXPECT_EQ(reader.status(), CompositionReader::Status::cancelled);
}

// Counts what the reader asks of each compositor instance it makes.
class CountingCompositor : public VideoCompositing {
public:
    explicit CountingCompositor(std::atomic<int> &cancels)
        : m_cancels(cancels)
    {
    }
    void renderContextChanged(std::shared_ptr<const RenderContext> context) override { m_context = context; }
    void startRequest(std::shared_ptr<CompositionRequest> request) override
    {
        QImage out = m_context->newPixelBuffer();
        out.fill(Qt::black);
        request->finish(out);
    }
    void cancelAllPendingVideoCompositionRequests() override { ++m_cancels; }

private:
    std::atomic<int> &m_cancels;
    std::shared_ptr<const RenderContext> m_context;
};

TEST_F(MediaReading, SeveralCompositorsShareTheFramesAndAllHearTheCancellation)
{
    auto screen = Asset::open(file("screen.mov"));
    auto composition = std::make_shared<Composition>();
    const AssetTrack &v = *screen->firstTrack(MediaType::video);
    composition->addTrack(MediaType::video)->insertTimeRange(v.timeRange, v, t(0));
    std::atomic<int> made { 0 };
    std::atomic<int> cancels { 0 };
    VideoComposition look;
    look.renderSize = QSize(64, 36);
    look.customCompositor = [&] {
        ++made;
        return std::make_shared<CountingCompositor>(cancels);
    };
    CompositionReader::Options options;
    options.compositorInstances = 3;
    CompositionReader reader(composition, look, std::nullopt, options);
    reader.startReading();
    for (int i = 0; i < 10; ++i) {
        auto sample = reader.copyNextVideoSample();
        ASSERT_TRUE(sample.has_value());
        EXPECT_EQ(sample->presentationTime, MediaTime(i, 60));
    }
    reader.cancelReading();
    EXPECT_EQ(made.load(), 3);
    EXPECT_EQ(cancels.load(), 3);
}

TEST(TimeStretcher, ChainsAtempoWithinItsRange)
{
    EXPECT_EQ(TimeStretcher::filterChain(2), QStringLiteral("atempo=2"));
    EXPECT_EQ(TimeStretcher::filterChain(5), QStringLiteral("atempo=2,atempo=2,atempo=1.25"));
    EXPECT_EQ(
        TimeStretcher::filterChain(0.2), QStringLiteral("atempo=0.5,atempo=0.5,atempo=0.80000000000000004"));
}

} // namespace
} // namespace corvelle
