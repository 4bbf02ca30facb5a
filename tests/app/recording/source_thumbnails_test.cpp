#include "app/recording/source_thumbnails.h"

#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QSemaphore>
#include <QTest>

#include <atomic>

namespace corvelle {
namespace {

using test::waitUntil;

QImage filled(QColor color)
{
    QImage image(8, 5, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// A capture that answers each call with its own pictures, each call waiting until the test lets it go.
struct GatedCapture {
    std::atomic<int> calls = 0;
    QSemaphore gate;
    QMutex mutex;
    QList<SourceThumbnails::Captured> answers;

    SourceThumbnails::Capture capture()
    {
        return [this](const QList<std::uint32_t> &) {
            const int call = calls++;
            gate.acquire();
            QMutexLocker lock(&mutex);
            return answers.value(call);
        };
    }
};

TEST(SourceThumbnails, KeepsTheListedWindowsAndEveryDisplayAndOldPicturesOfFailedCaptures)
{
    GatedCapture gated;
    gated.answers = { { { { 1, filled(Qt::red) }, { 2, filled(Qt::green) } }, { { 7, filled(Qt::blue) } } },
        { { { 3, filled(Qt::yellow) } }, {} } };
    SourceThumbnails thumbs(gated.capture());
    int published = 0;
    QObject::connect(&thumbs, &SourceThumbnails::refreshed, [&] { ++published; });
    gated.gate.release(2);
    thumbs.refresh({ 1, 2 });
    ASSERT_TRUE(waitUntil([&] { return published == 1; }));
    EXPECT_EQ(thumbs.windows().keys().size(), 2);
    // The next listing drops window 1; window 2's capture failed (it keeps its picture), 3 is new;
    // display 7 was not captured again and stays.
    thumbs.refresh({ 2, 3 });
    ASSERT_TRUE(waitUntil([&] { return published == 2; }));
    EXPECT_FALSE(thumbs.windows().contains(1));
    EXPECT_EQ(thumbs.windows().value(2).pixelColor(0, 0), QColor(Qt::green));
    EXPECT_EQ(thumbs.windows().value(3).pixelColor(0, 0), QColor(Qt::yellow));
    EXPECT_TRUE(thumbs.displays().contains(7));
}

TEST(SourceThumbnails, OnlyTheNewestRefreshPublishes)
{
    GatedCapture gated;
    gated.answers = { { { { 1, filled(Qt::red) } }, {} }, { { { 1, filled(Qt::green) }, { 2, filled(Qt::blue) } }, {} } };
    SourceThumbnails thumbs(gated.capture());
    int published = 0;
    QObject::connect(&thumbs, &SourceThumbnails::refreshed, [&] { ++published; });
    thumbs.refresh({ 1 });
    ASSERT_TRUE(waitUntil([&] { return gated.calls == 1; }));
    thumbs.refresh({ 1, 2 }); // waits behind the first
    gated.gate.release(2);
    ASSERT_TRUE(waitUntil([&] { return published >= 1 && gated.calls == 2; }));
    QTest::qWait(50);
    // The older answer never lands: window 2, listed only by the newer refresh, stays.
    EXPECT_EQ(published, 1);
    EXPECT_EQ(thumbs.windows().value(1).pixelColor(0, 0), QColor(Qt::green));
    EXPECT_TRUE(thumbs.windows().contains(2));
}

TEST(SourceThumbnails, AFreezeDuringARefreshKeepsTheHarnessPictures)
{
    GatedCapture gated;
    gated.answers = { { { { 1, filled(Qt::red) } }, { { 7, filled(Qt::red) } } } };
    SourceThumbnails thumbs(gated.capture());
    thumbs.refresh({ 1 });
    ASSERT_TRUE(waitUntil([&] { return gated.calls == 1; }));
    thumbs.setPictures({ { 1, filled(Qt::white) } }, { { 7, filled(Qt::white) } });
    thumbs.setFrozen(true);
    gated.gate.release();
    QTest::qWait(100);
    EXPECT_EQ(thumbs.windows().value(1).pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(thumbs.displays().value(7).pixelColor(0, 0), QColor(Qt::white));
    thumbs.refresh({ 1 });
    QTest::qWait(20);
    EXPECT_EQ(gated.calls, 1); // frozen: nothing is captured
}

} // namespace
} // namespace corvelle
