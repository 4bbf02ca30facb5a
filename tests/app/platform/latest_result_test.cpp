/*
 * Checks that a burst of background requests yields one answer, the newest, and that a cancelled
 * request yields none. A semaphore holds the first job, so that the later calls surely come while
 * it is still running. Answers are awaited with waitUntil on the test's own thread.
 */
#include "app/platform/latest_result.h"

#include "support/fake_sources.h"

#include <gtest/gtest.h>

#include <QSemaphore>

#include <atomic>

namespace corvelle {
namespace {

TEST(LatestResult, OnlyTheNewestRequestIsAnsweredAndABurstRunsTwice)
{
    QObject receiver;
    LatestResult latest;
    QSemaphore release;
    std::atomic<int> runs = 0;
    QList<int> answers;
    // The first run blocks until released; nine more requests arrive meanwhile.
    latest.run(
        &receiver,
        [&] {
            ++runs;
            release.acquire();
            return 1;
        },
        [&](int v) { answers.append(v); });
    for (int i = 2; i <= 10; ++i)
        latest.run(
            &receiver,
            [&, i] {
                ++runs;
                return i;
            },
            [&](int v) { answers.append(v); });
    release.release();
    ASSERT_TRUE(test::waitUntil([&] { return !answers.isEmpty(); }));
    // The condition never holds: this just gives a surplus answer 100 ms to show up.
    test::waitUntil([] { return false; }, 100);
    // Answer 1 is outdated when its job ends, and requests 2 to 9 are each replaced while waiting,
    // so jobs 1 and 10 are the two runs.
    EXPECT_EQ(answers, QList<int> { 10 });
    EXPECT_EQ(runs.load(), 2);
}

TEST(LatestResult, NothingArrivesAfterCancel)
{
    QObject receiver;
    LatestResult latest;
    QSemaphore release;
    bool answered = false;
    latest.run(
        &receiver,
        [&] {
            release.acquire();
            return 1;
        },
        [&](int) { answered = true; });
    latest.cancel();
    release.release();
    // The job is over after this, but its answer might still be queued, hence the short wait that
    // follows.
    QThreadPool::globalInstance()->waitForDone();
    test::waitUntil([] { return false; }, 50);
    EXPECT_FALSE(answered);
}

} // namespace
} // namespace corvelle
