#include "core/storage/event_journal.h"
#include "core/storage/project_bundle.h"

#include "support/storage_fixtures.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace corvelle;
using corvelle::test::writeFile;

namespace {

InputEvent click(double t)
{
    return InputEvent { .t = t, .type = InputEventType::down, .x = 0.5, .y = 0.5, .button = 0 };
}

Clip clipAt(const QString &folder, double duration)
{
    Clip clip(duration, Size { 1920, 1080 }, Rect {}, SourceKind::display, QStringLiteral("D"));
    if (!folder.isEmpty()) {
        clip.screenFile = folder + QStringLiteral("/screen.mov");
        clip.eventsFile = folder + QStringLiteral("/events.json");
    }
    return clip;
}

QList<double> times(const EventLog &log)
{
    QList<double> result;
    for (const InputEvent &event : log.events)
        result.append(event.t);
    return result;
}

struct Fixture {
    QTemporaryDir dir;
    ProjectBundle bundle = ProjectBundle::create(dir.path(), QStringLiteral("Joined"));
    Clip a = clipAt({}, 10);
    Clip b = clipAt(QStringLiteral("clips/22222222-2222-4222-8222-222222222222"), 5);

    void writeStaged(const QList<InputEvent> &events)
    {
        writeFile(bundle.url + QLatin1Char('/') + b.eventsFile, EventJournal::encodeLog(EventLog(events)));
    }
};

} // namespace

TEST(CombinedEvents, RecordingsJoinEndToEnd)
{
    Fixture f;
    f.bundle.writeEvents(EventLog({ click(1), click(2) }));
    f.writeStaged({ click(0.5), click(3) });
    EXPECT_EQ(times(f.bundle.readCombinedEvents({ f.a, f.b })), (QList<double> { 1, 2, 10.5, 13 }));
    EXPECT_EQ(times(f.bundle.readCombinedEvents({ f.b, f.a })), (QList<double> { 0.5, 3, 6, 7 }));
}

TEST(CombinedEvents, MissingFilesContributeNothingButKeepTheirTime)
{
    Fixture f;
    f.writeStaged({ click(1) });
    EXPECT_EQ(times(f.bundle.readCombinedEvents({ f.a, f.b })), (QList<double> { 11 }));

    // A root recording that never finalized reads its journal, sorted.
    EventJournal::appendLines({ click(4), click(2) }, f.bundle.url + QStringLiteral("/events.jsonl"));
    EXPECT_EQ(times(f.bundle.readCombinedEvents({ f.a, f.b })), (QList<double> { 2, 4, 11 }));

    // A staged name that leads out of the bundle reads as a missing file.
    Clip outside = f.b;
    outside.eventsFile = QStringLiteral("clips/../../x/events.json");
    EXPECT_EQ(times(f.bundle.readCombinedEvents({ f.a, outside })), (QList<double> { 2, 4 }));
}

TEST(CombinedEvents, ARemainingStagedRecordingKeepsItsOwnEvents)
{
    // After the root recording was removed, the staged one that is left must not take the root's events
    // (this replaces reading the root file for any single clip).
    Fixture f;
    f.bundle.writeEvents(EventLog({ click(1), click(2) }));
    f.writeStaged({ click(0.25) });
    EXPECT_EQ(times(f.bundle.readCombinedEvents({ f.b })), (QList<double> { 0.25 }));
    QFile::remove(f.bundle.url + QLatin1Char('/') + f.b.eventsFile);
    EXPECT_EQ(f.bundle.readCombinedEvents({ f.b }), EventLog());

    // A single root recording reads exactly like readEvents(): stored order and version kept.
    writeFile(f.bundle.url + QStringLiteral("/events.json"),
        R"({"events":[{"t":3,"type":"move"},{"t":1,"type":"move"}],"formatVersion":3})");
    EXPECT_EQ(f.bundle.readCombinedEvents({ f.a }), f.bundle.readEvents());
    EXPECT_EQ(times(f.bundle.readCombinedEvents({ f.a })), (QList<double> { 3, 1 }));
    EXPECT_EQ(f.bundle.readCombinedEvents({}).formatVersion, 3);
}

// Absurd values of a damaged or hand-edited file are tamed where the events are read for a recording: times
// outside the recording go, positions stay within ten capture widths, buttons beyond 31 and characters beyond
// the 64th go.
TEST(CombinedEvents, AbsurdValuesAreTamed)
{
    const QString longText(100000, QLatin1Char('a'));
    const QList<InputEvent> stored {
        InputEvent { .t = -1e308, .type = InputEventType::move, .x = 0.5, .y = 0.5 },
        InputEvent { .t = 1e308, .type = InputEventType::move, .x = 0.5, .y = 0.5 },
        InputEvent { .t = -0.001, .type = InputEventType::move, .x = 0.5, .y = 0.5 },
        InputEvent { .t = 0, .type = InputEventType::move, .x = 1e308, .y = -1e308 },
        InputEvent { .t = 1, .type = InputEventType::down, .x = -3, .y = 4, .button = 2147483647 },
        InputEvent { .t = 2, .type = InputEventType::down, .x = 0.5, .y = 0.5, .button = 31 },
        InputEvent { .t = 3, .type = InputEventType::key, .keyCode = 123456, .chars = longText },
        InputEvent { .t = 10, .type = InputEventType::up, .x = 0.5, .y = 0.5, .button = -1 },
        InputEvent { .t = 10.001, .type = InputEventType::up, .x = 0.5, .y = 0.5 },
    };
    const QList<InputEvent> expected {
        InputEvent { .t = 0, .type = InputEventType::move, .x = 11, .y = -10 },
        InputEvent { .t = 1, .type = InputEventType::down, .x = -3, .y = 4 },
        InputEvent { .t = 2, .type = InputEventType::down, .x = 0.5, .y = 0.5, .button = 31 },
        InputEvent { .t = 3, .type = InputEventType::key, .keyCode = 123456, .chars = longText.left(64) },
        InputEvent { .t = 10, .type = InputEventType::up, .x = 0.5, .y = 0.5 },
    };
    EXPECT_EQ(EventJournal::sanitized(stored, 10), expected);

    // Through the bundle: a single recording at the root and a staged one alike.
    QTemporaryDir dir;
    const ProjectBundle bundle = ProjectBundle::create(dir.path(), QStringLiteral("Absurd"));
    bundle.writeEvents(EventLog(stored));
    Clip clip(10, Size { 100, 100 }, Rect {}, SourceKind::display, QStringLiteral("Display"));
    EXPECT_EQ(bundle.readCombinedEvents({ clip }).events, expected);
    EXPECT_EQ(bundle.readCombinedEvents({ clip, clip }).events.size(), expected.size());
}
