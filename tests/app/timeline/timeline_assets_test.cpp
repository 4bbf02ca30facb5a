// The timeline's thumbnails and peaks: the counting rules, and loads over the generated media fixture.
#include "app/timeline/timeline_assets.h"
#include "core/model/project.h"
#include "core/storage/project_bundle.h"
#include "tests/support/media_fixture.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cmath>
#include <limits>

using namespace corvelle;
using Rules = TimelineAssets::Rules;

TEST(TimelineAssetRules, ThumbnailTimes)
{
    EXPECT_EQ(Rules::thumbnailTimes(3), (QList<double> {0.75, 2.25}));
    EXPECT_EQ(Rules::thumbnailTimes(10), (QList<double> {2.5, 7.5}));
    EXPECT_EQ(Rules::thumbnailTimes(30).size(), 7);
    EXPECT_EQ(Rules::thumbnailTimes(400).size(), 60);
    EXPECT_EQ(Rules::thumbnailTimes(1e300).size(), 60);
    EXPECT_TRUE(Rules::thumbnailTimes(std::nan("")).isEmpty());
}

TEST(TimelineAssetRules, PeakCountsAreBounded)
{
    EXPECT_EQ(Rules::peakCount(10), 200);
    EXPECT_EQ(Rules::peakCount(0.025), 1); // a half rounds away from zero
    EXPECT_EQ(Rules::peakCount(-5), 0);
    EXPECT_EQ(Rules::peakCount(std::numeric_limits<double>::infinity()), 0);
    EXPECT_EQ(Rules::peakCount(1e300), 24 * 3600 * 20);
}

TEST(TimelineAssetRules, SamplesToPeaks)
{
    EXPECT_EQ(Rules::toS16(1.0f), 32767);
    EXPECT_EQ(Rules::toS16(-1.0f), -32768);
    EXPECT_EQ(Rules::toS16(0.5f), 16384);
    EXPECT_EQ(Rules::toS16(std::nanf("")), 0);
    TimelineAssets::PeakAccumulator acc;
    std::vector<qint16> samples(1000, 0);
    samples[10] = -32768; // counts as 32767: exactly 1.0
    samples[500] = 16384;
    acc.add(samples.data(), 300);
    acc.add(samples.data() + 300, 700); // a window carries over between buffers; the last 200 are dropped
    ASSERT_EQ(acc.peaks().size(), 2);
    EXPECT_EQ(acc.peaks()[0], 1.0f);
    EXPECT_NEAR(acc.peaks()[1], 16384.0 / 32767, 1e-6);
    EXPECT_EQ(Rules::fitted({1, 2, 3}, 2), (QList<float> {1, 2}));
    EXPECT_EQ(Rules::fitted({1}, 3), (QList<float> {1, 0, 0}));
    EXPECT_EQ(Rules::normalised({0.5f, 0.25f}), (QList<float> {1, 0.5f}));
    EXPECT_EQ(Rules::normalised({0, 0}), (QList<float> {0, 0}));
}

namespace {

class TimelineAssetsLoad : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString fixture(const QString &name, double seconds)
    {
        test::MediaFixtureOptions options;
        options.seconds = seconds;
        const QString folder = m_dir.filePath(name);
        EXPECT_TRUE(test::writeMediaBundle(folder, options));
        return folder;
    }
    Clip clip(double duration, std::optional<QString> mic = QStringLiteral("mic.m4a"), QString screen = QStringLiteral("screen.mov"))
    {
        Clip c(duration, Size {640, 360}, Rect {}, SourceKind::display, QStringLiteral("Display"));
        c.screenFile = screen;
        c.micFile = mic;
        return c;
    }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(TimelineAssetsLoad, TwoRecordingsSideBySide)
{
    const QString folder = fixture(QStringLiteral("a.corvelle"), 10);
    const ProjectBundle bundle(folder);
    TimelineAssets assets;
    assets.load(bundle, {clip(10), clip(5)});
    ASSERT_TRUE(test::waitUntil([&] { return assets.thumbnails().size() == 4 && assets.peaks().size() == 300; }, 30000));
    QList<double> times;
    for (const auto &t : assets.thumbnails())
        times << t.time;
    EXPECT_EQ(times, (QList<double> {2.5, 7.5, 11.25, 13.75}));
    EXPECT_LE(std::max(assets.thumbnails()[0].image.width(), assets.thumbnails()[0].image.height()), 240);
    EXPECT_EQ(*std::max_element(assets.peaks().begin(), assets.peaks().begin() + 200), 1.0f);
    EXPECT_GT(assets.peaks()[250], 0.5f); // the second recording is normalised on its own
    EXPECT_FALSE(assets.thumbnail(12)->isNull());
}

TEST_F(TimelineAssetsLoad, ShortAudioIsPaddedAndSilenceShowsNothing)
{
    const QString folder = fixture(QStringLiteral("b.corvelle"), 9);
    const ProjectBundle bundle(folder);
    TimelineAssets assets;
    // 9 s of sound behind a 10 s clip: 180 measured peaks, then zeros.
    assets.load(bundle, {clip(10)});
    ASSERT_TRUE(test::waitUntil([&] { return assets.peaks().size() == 200; }, 30000));
    EXPECT_GT(assets.peaks()[170], 0);
    EXPECT_EQ(assets.peaks()[185], 0);
    EXPECT_EQ(assets.peaks()[199], 0);

    // No audio at all, and a name leading out of the bundle: no peaks, no thumbnails for that one.
    TimelineAssets silent;
    silent.load(bundle, {clip(4, std::nullopt), clip(3, QStringLiteral("../b.corvelle/mic.m4a"),
                                                       QStringLiteral("../b.corvelle/screen.mov"))});
    ASSERT_TRUE(test::waitUntil([&] { return silent.thumbnails().size() == 2; }, 30000));
    QTest::qWait(300);
    EXPECT_TRUE(silent.peaks().isEmpty());
    EXPECT_EQ(silent.thumbnails().size(), 2);
}

TEST_F(TimelineAssetsLoad, ASupersededLoadNeverPublishes)
{
    const QString folder = fixture(QStringLiteral("c.corvelle"), 10);
    const ProjectBundle bundle(folder);
    TimelineAssets assets;
    int published = 0;
    QObject::connect(&assets, &TimelineAssets::peaksChanged, [&] {
        if (!assets.peaks().isEmpty() && assets.peaks().size() != 100)
            ++published;
    });
    assets.load(bundle, {clip(10), clip(10)});
    assets.load(bundle, {clip(5)});
    ASSERT_TRUE(test::waitUntil([&] { return assets.peaks().size() == 100 && assets.thumbnails().size() == 2; }, 30000));
    QTest::qWait(300);
    EXPECT_EQ(published, 0);
    EXPECT_EQ(assets.peaks().size(), 100);
}

// Workers that finish while deferred deletes run before the queued calls behind them (as a nested
// event loop or a close can make them) leave nothing dangling for the assets to wait on when they go.
TEST_F(TimelineAssetsLoad, WorkersDeletedBeforeTheirListIsTidiedAreNotWaitedOn)
{
    const QString folder = fixture(QStringLiteral("d.corvelle"), 2);
    const ProjectBundle bundle(folder);
    for (int round = 0; round < 3; ++round) {
        auto assets = std::make_unique<TimelineAssets>();
        assets->load(bundle, {clip(2)});
        QThread::msleep(1000); // long enough for both workers to read two seconds and end
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        assets.reset();
        QCoreApplication::sendPostedEvents();
    }
}
