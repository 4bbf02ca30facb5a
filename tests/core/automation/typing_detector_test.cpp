/*
 * Checks how key presses become typing runs and how those runs become sped-up segments.
 * speedSegments takes the runs, cuts speech out of them and drops pieces that are too short. The
 * expected values rest on the default settings: a gap of up to 1 s continues a run, a run ends
 * 0.15 s after its last key, and 1.5 s is the shortest piece kept.
 */
#include "core/automation/typing_detector.h"

#include "support/input_event_fixtures.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace corvelle;
using namespace corvelle::fixtures;

namespace {

QList<InputEvent> keysAt(const std::vector<double> &times, QStringList mods = {})
{
    QList<InputEvent> events;
    for (double t : times)
        events.push_back(key(t, 0, "a", mods));
    return events;
}

QList<InputEvent> burst(double from, double to, double step)
{
    std::vector<double> times;
    // Stopping a hair before the end keeps rounding from adding a key right next to the final one,
    // which is pushed separately. burst(10, 19.85, 0.5) gives 10, 10.5 and so on up to 19.5, then
    // 19.85.
    for (double t = from; t < to - 1e-9; t += step)
        times.push_back(t);
    times.push_back(to);
    return keysAt(times);
}

} // namespace

TEST(TypingDetector, FindsRunsOfAtLeastFourKeys)
{
    struct Case {
        const char *name;
        QList<InputEvent> events;
        QList<TimeRange> expected;
    };
    QList<InputEvent> withShortcuts = keysAt({ 1, 1.5, 2, 2.5 });
    // The press at 3.4 lies 0.9 s after the last plain key, within the allowed gap, so counting it
    // would stretch the run to 3.55.
    for (const InputEvent &e : keysAt({ 1.2, 1.7, 3.4, 5.0, 6.0 }, { "cmd" }))
        withShortcuts.push_back(e);
    withShortcuts.push_back(key(1.3, 1, "s", { "ctrl", "shift" }));
    // Four keys from 1 to 2.2 make 1.35 s with the tail, which is too short. 1, 1.9 and 2.8 last
    // longer but are one key short. The 1.25 s between 2.5 and 3.75 exceeds the allowed gap and
    // splits the run.
    const std::vector<Case> cases = {
        { "one key", keysAt({ 1 }), {} },
        { "three keys however spread", keysAt({ 1, 1.9, 2.8 }), {} },
        { "four keys 0.5 s apart", keysAt({ 1, 1.5, 2, 2.5 }), { { 1, 2.65 } } },
        { "four keys 0.4 s apart", keysAt({ 1, 1.4, 1.8, 2.2 }), {} },
        { "a gap of exactly maxGap continues", keysAt({ 1, 2, 3, 4 }), { { 1, 4.15 } } },
        { "a longer gap splits", keysAt({ 1, 1.5, 2, 2.5, 3.75, 4.25, 4.75, 5.25 }),
            { { 1, 2.65 }, { 3.75, 5.4 } } },
        { "shortcuts neither extend nor split", withShortcuts, { { 1, 2.65 } } },
        { "opt and shift are typing", keysAt({ 1, 1.5, 2, 2.5 }, { "opt", "shift" }), { { 1, 2.65 } } },
        { "order does not matter", keysAt({ 2.5, 1, 2, 1.5 }), { { 1, 2.65 } } },
    };
    const TypingSpeedUp settings;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto runs = TypingDetector::runs(c.events, settings);
        ASSERT_EQ(runs.size(), c.expected.size());
        for (qsizetype i = 0; i < runs.size(); ++i) {
            EXPECT_NEAR(runs[i].start, c.expected[i].start, 1e-12);
            EXPECT_NEAR(runs[i].end, c.expected[i].end, 1e-12);
        }
    }
}

TEST(TypingDetector, SpeedSegmentsKeepSpeechAtNormalSpeed)
{
    const auto events = burst(10, 19.85, 0.5); // one run from 10 to 20
    struct Case {
        const char *name;
        QList<TimeRange> speech;
        std::optional<bool> keepSpeech;
        QList<TimeRange> expected;
    };
    // Speech at 10.5 to 19 leaves pieces of 0.5 s and 1 s, both dropped. Overlapping speech counts
    // as one stretch: 13 to 15 and 16 to 17 leave 10 to 13, 17 to 20 and a 1 s piece in between
    // that is dropped. An unset keepSpeechOptional acts like true, and false ignores the speech.
    const std::vector<Case> cases = {
        { "no speech", {}, std::nullopt, { { 10, 20 } } },
        { "speech in the middle", { { 13, 14 } }, std::nullopt, { { 10, 13 }, { 14, 20 } } },
        { "pieces too short", { { 10.5, 19 } }, std::nullopt, {} },
        { "speech kept fast on request", { { 13, 14 } }, false, { { 10, 20 } } },
        { "explicitly kept", { { 13, 14 } }, true, { { 10, 13 }, { 14, 20 } } },
        { "unsorted and overlapping", { { 16, 17 }, { 13, 14 }, { 13.5, 15 }, { 2, 3 } }, std::nullopt,
            { { 10, 13 }, { 17, 20 } } },
        { "a piece of exactly minDuration stays", { { 11.5, 18.5 } }, std::nullopt,
            { { 10, 11.5 }, { 18.5, 20 } } },
        { "speech over the ends", { { 9, 11 }, { 19, 25 } }, std::nullopt, { { 11, 19 } } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TypingSpeedUp settings;
        settings.keepSpeechOptional = c.keepSpeech;
        const auto segments = TypingDetector::speedSegments(events, settings, c.speech);
        ASSERT_EQ(segments.size(), c.expected.size());
        QSet<QUuid> ids;
        for (qsizetype i = 0; i < segments.size(); ++i) {
            EXPECT_NEAR(segments[i].start, c.expected[i].start, 1e-9);
            EXPECT_NEAR(segments[i].end, c.expected[i].end, 1e-9);
            EXPECT_DOUBLE_EQ(segments[i].speed, 3.0);
            EXPECT_FALSE(segments[i].muteAudio);
            EXPECT_TRUE(segments[i].smoothCursor);
            ids.insert(segments[i].id);
        }
        // A repeated id would shrink the set, so equal sizes mean distinct ids.
        EXPECT_EQ(ids.size(), qsizetype(segments.size()));
        // Found again, the same stretches are the same segments, ids included.
        EXPECT_EQ(TypingDetector::speedSegments(events, settings, c.speech), segments);
    }
}

TEST(TypingDetector, OffOrNotFasterGivesNothing)
{
    const auto events = burst(10, 19.85, 0.5);
    TypingSpeedUp off;
    off.enabled = false;
    EXPECT_TRUE(TypingDetector::speedSegments(events, off, {}).empty());
    // A speed of 1 changes nothing and 0.5 would slow the typing down, so neither yields segments.
    for (double speed : { 1.0, 0.5 }) {
        TypingSpeedUp slow;
        slow.speed = speed;
        EXPECT_TRUE(TypingDetector::speedSegments(events, slow, {}).empty()) << speed;
    }
}
