/*
 * Checks which quiet stretches PauseFinder::pauses proposes, given speech ranges, input events, a
 * window and a minimum length. One table drives the test: each row is passed to the function with
 * 0.6 s of quiet to leave, and the ranges found are compared with the row's. Events carry just a
 * time and a type, so position plays no part.
 */
#include "core/automation/pause_finder.h"

#include <gtest/gtest.h>

using namespace corvelle;

namespace {

InputEvent event(double t, InputEventType type)
{
    return InputEvent{.t = t, .type = type};
}

TEST(PauseFinderTest, ProposesShortenedQuietStretches)
{
    using T = InputEventType;
    // Of the 0.6 s, 0.3 s stays next to speech: speech at 4 to 6 gives 0 to 3.7 and 6.3 to 10,
    // while the window's own edges lose nothing. An event keeps 0.15 s more, so a click at 5
    // leaves 4.55 and 5.45. That margin comes off before the minimum is tested: a drag at 2 leaves
    // 0 to 1.85, under 2. Shortening comes after the test, and 1 to 1.65 then shrinks to 0.05 and
    // is dropped.
    const struct {
        const char *name;
        QList<TimeRange> speech;
        QList<InputEvent> events;
        TimeRange within;
        double minLength;
        QList<TimeRange> pauses;
    } cases[] = {
        {"nothing at all", {}, {}, TimeRange(0, 10), 2, {TimeRange(0, 10)}},
        {"shorter than the minimum", {}, {}, TimeRange(0, 1.5), 2, {}},
        {"a click", {}, {event(5, T::down)}, TimeRange(0, 10), 2, {TimeRange(0, 4.55), TimeRange(5.45, 10)}},
        {"exactly the minimum, kept", {TimeRange(0, 1), TimeRange(3, 4)}, {}, TimeRange(0, 4), 2,
         {TimeRange(1.3, 2.7)}},
        // 2.3 - 0.3 comes out a hair under 2 in binary.
        {"exactly the minimum between inexact ends", {TimeRange(0, 0.3), TimeRange(2.3, 4)}, {}, TimeRange(0, 4),
         2, {TimeRange(0.6, 2.0)}},
        {"an end just inside the edge is not pulled in", {TimeRange(0, 0.005), TimeRange(9.996, 10)}, {},
         TimeRange(0, 10), 2, {TimeRange(0.005, 9.996)}},
        {"too short after shortening", {TimeRange(0, 1), TimeRange(1.65, 3)}, {}, TimeRange(0, 3), 0.5, {}},
        {"moves and focus changes are no activity",
         {},
         {event(3, T::move), event(5, T::focus), event(6, T::pause), event(7, T::resume)},
         TimeRange(0, 10),
         2,
         {TimeRange(0, 10)}},
        {"scroll", {}, {event(5, T::scroll)}, TimeRange(0, 10), 2, {TimeRange(0, 4.55), TimeRange(5.45, 10)}},
        {"key", {}, {event(5, T::key)}, TimeRange(0, 10), 2, {TimeRange(0, 4.55), TimeRange(5.45, 10)}},
        {"drag and up", {}, {event(2, T::drag), event(8, T::up)}, TimeRange(0, 10), 2, {TimeRange(2.45, 7.55)}},
        {"overlapping speech past the edges, unsorted",
         {TimeRange(8, 12), TimeRange(-2, 1), TimeRange(0.5, 2)},
         {},
         TimeRange(0, 10),
         2,
         {TimeRange(2.3, 7.7)}},
        {"zero length", {}, {}, TimeRange(4, 4), 0, {}},
        {"covered by speech", {TimeRange(0, 10)}, {}, TimeRange(2, 8), 1, {}},
        {"ends near the edges stay", {TimeRange(4, 6)}, {}, TimeRange(0, 10), 2,
         {TimeRange(0, 3.7), TimeRange(6.3, 10)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<TimeRange> found = PauseFinder::pauses(c.speech, c.events, c.within, c.minLength, 0.6);
        // Ends the test on a differing count, so the loop below can't index past the shorter list.
        ASSERT_EQ(found.size(), c.pauses.size());
        for (qsizetype i = 0; i < found.size(); ++i) {
            EXPECT_NEAR(found[i].start, c.pauses[i].start, 1e-9);
            EXPECT_NEAR(found[i].end, c.pauses[i].end, 1e-9);
        }
    }
}

} // namespace
