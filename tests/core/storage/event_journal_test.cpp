/*
 * Exercises the life of recorded input events on disk, from batches appended to a line-based
 * journal to the sorted events.json that replaces it. Tests write through the journal functions or
 * place raw bytes at the same paths, then read back through the journal or the project bundle,
 * which falls back to the journal when events.json cannot be used. Several tests interrupt writes
 * with a file size limit to show which data survives. The later ones hold the incremental decoder
 * to the result of parsing the whole document, for short texts and for a file of more than 10 MiB.
 */
#include "core/storage/event_journal.h"

#include "core/model/json_coder.h"
#include "core/storage/project_bundle.h"
#include "core/storage/storage_error.h"
#include "support/storage_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <limits>

using namespace corvelle;
using corvelle::test::fixturePath;
using corvelle::test::readAll;
using corvelle::test::writeFile;

namespace {

// Position is fixed, so events made here differ only in time unless a test changes a field.
InputEvent move(double t)
{
    return InputEvent { .t = t, .type = InputEventType::move, .x = 0.5, .y = 0.25 };
}

// Member order matters: the directory must exist before the bundle is created in it, and both
// paths are built from the bundle's url. Neither events file exists until a test writes it.
struct Bundle {
    QTemporaryDir dir;
    ProjectBundle bundle = ProjectBundle::create(dir.path(), QStringLiteral("Take"));
    QString journal = bundle.url + QStringLiteral("/events.jsonl");
    QString events = bundle.url + QStringLiteral("/events.json");
};

// Keeps the order of the events, so comparing the result checks sorting as well as content.
QList<double> times(const QList<InputEvent> &events)
{
    QList<double> result;
    for (const InputEvent &event : events)
        result.append(event.t);
    return result;
}

} // namespace

TEST(EventJournal, AppendsBatchesAndReadsThemInFileOrder)
{
    Bundle b;
    // An empty batch must not even create the file, since an existing journal makes finalizing
    // write an events.json.
    EventJournal::appendLines({}, b.journal);
    EXPECT_FALSE(QFile::exists(b.journal));

    EventJournal::appendLines({ move(3), move(1) }, b.journal);
    // Time runs backwards here on purpose: reading returns file order, and sorting is left to
    // later steps.
    EventJournal::appendLines({ move(2), InputEvent { .t = 0.5, .type = InputEventType::pause } }, b.journal);
    // Each event ends with its own line break, including the last of a batch.
    EXPECT_EQ(readAll(b.journal).count('\n'), 4);
    EXPECT_EQ(times(EventJournal::read(b.journal)), (QList<double> { 3, 1, 2, 0.5 }));

    // A batch with a number that is not finite is refused whole.
    InputEvent bad = move(9);
    bad.x = std::numeric_limits<double>::infinity();
    EXPECT_THROW(EventJournal::appendLines({ move(8), bad }, b.journal), EncodeError);
    // The count stays at four because move(8), although valid and placed first, is not written
    // either.
    EXPECT_EQ(EventJournal::read(b.journal).size(), 4);
}

TEST(EventJournal, BadLinesAreLostAlone)
{
    Bundle b;
    // Built as raw bytes because some of the lines are not valid UTF-8.
    QByteArray text;
    text += R"({"t":1,"type":"move","x":0.1,"y":0.2})"
            "\n";
    text += "\n";
    text += R"({"t":2,"type":"teleport"})"
            "\n";
    text += R"({"type":"move"})"
            "\n";
    // The JSON is well formed apart from one invalid byte inside a string, and that is enough to
    // lose the line.
    text += "{\"t\":3,\"type\":\"focus\",\"app\":\"Bad \xff byte\"}\n";
    // 1e999 does not fit in a double, so the event is dropped instead of getting an infinite time.
    text += R"({"t":1e999,"type":"move"})"
            "\n";
    // The null mods are acceptable, as the next line shows; the key code given as a string is what
    // loses this one.
    text += R"({"t":4,"type":"key","mods":null,"keyCode":"12"})"
            "\n";
    text += R"({"t":5,"type":"key","mods":null,"keyCode":12})"
            "\n";
    text += "\xc3\x28 not text at all\n";
    // The last line stops inside the object and has no line break, like a write that was
    // interrupted.
    text += R"({"t":6,"type":"scroll","x":0.5,"y")";
    writeFile(b.journal, text);
    const QList<InputEvent> events = EventJournal::read(b.journal);
    EXPECT_EQ(times(events), (QList<double> { 1, 5 }));
    ASSERT_EQ(events.size(), 2);
    // A null in the file reads as an absent value, not as an empty list.
    EXPECT_FALSE(events[1].mods.has_value());

    // The next batch after a cut-off line starts on a line of its own.
    EventJournal::appendLines({ move(7) }, b.journal);
    EXPECT_EQ(times(EventJournal::read(b.journal)), (QList<double> { 1, 5, 7 }));
    EXPECT_TRUE(EventJournal::read(b.bundle.url + QStringLiteral("/missing.jsonl")).isEmpty());
}

TEST(EventJournal, AWriteCutOffPartWayLosesOnlyItsOwnLines)
{
    Bundle b;
    EventJournal::appendLines({move(1), move(2)}, b.journal);
    const qint64 size = QFileInfo(b.journal).size();
    {
        const test::FileSizeLimit limit(rlim_t(size + 20)); // the next batch stops inside its first line
        EXPECT_THROW(EventJournal::appendLines({move(3), move(4)}, b.journal), FileSystemError);
    }
    // The torn bytes stay in the file, which shows that the next append really starts behind an
    // unfinished line.
    EXPECT_GT(QFileInfo(b.journal).size(), size);
    EventJournal::appendLines({move(5)}, b.journal);
    // Event 3 was torn and 4 was never written. Event 5 survives because it starts on a new line
    // instead of continuing the torn one.
    EXPECT_EQ(times(EventJournal::read(b.journal)), (QList<double>{1, 2, 5}));
}

TEST(EventJournal, FinalizeSortsStablyWritesAndRemovesTheJournal)
{
    Bundle b;
    // Two events share time 2 and differ only in x, so a sort that swapped equal times would show.
    InputEvent first = move(2);
    first.x = 0.1;
    InputEvent second = move(2);
    second.x = 0.9;
    EventJournal::appendLines({ move(5), first, move(1), second }, b.journal);
    b.bundle.finalizeEventJournal();
    EXPECT_FALSE(QFile::exists(b.journal));
    const EventLog log = b.bundle.readEvents();
    EXPECT_EQ(log.formatVersion, 1);
    EXPECT_EQ(times(log.events), (QList<double> { 1, 2, 2, 5 }));
    EXPECT_EQ(log.events[1].x, 0.1);
    EXPECT_EQ(log.events[2].x, 0.9);
    // Compact, sorted keys.
    EXPECT_TRUE(readAll(b.events).startsWith(R"({"events":[{"t":1,"type":"move","x":0.5,"y":0.25})"));
}

TEST(EventJournal, FinalizeEdgeCases)
{
    {
        Bundle b; // nothing to finalize: nothing changes
        b.bundle.finalizeEventJournal();
        EXPECT_FALSE(QFile::exists(b.events));
        writeFile(b.events, "keep");
        // Without a journal, events.json is left alone even when its content is not a valid log.
        b.bundle.finalizeEventJournal();
        EXPECT_EQ(readAll(b.events), "keep");
    }
    {
        Bundle b; // no readable line: an empty log, and the journal goes
        writeFile(b.journal, "garbage\n{\n");
        b.bundle.finalizeEventJournal();
        EXPECT_EQ(readAll(b.events), R"({"events":[],"formatVersion":1})");
        EXPECT_FALSE(QFile::exists(b.journal));
    }
    {
        Bundle b; // a journal that cannot be read is kept
        // A directory in the journal's place cannot be read as a file, whatever permissions the
        // test runs with.
        QDir().mkpath(b.journal);
        EXPECT_THROW(b.bundle.finalizeEventJournal(), FileSystemError);
        EXPECT_TRUE(QFileInfo(b.journal).isDir());
        EXPECT_FALSE(QFile::exists(b.events));
    }
    {
        Bundle b; // events.json cannot be written: the journal stays, the old events.json too
        EventJournal::appendLines({ move(1), move(2), move(3) }, b.journal);
        writeFile(b.events, "old");
        {
            // Eight bytes are too few for any log, so the write must fail. The limit ends with
            // this block, which lets the later finalize succeed.
            const test::FileSizeLimit limit(8);
            EXPECT_THROW(b.bundle.finalizeEventJournal(), FileSystemError);
        }
        // The old content is intact, so a failed write must not have truncated the file in place.
        EXPECT_EQ(readAll(b.events), "old");
        EXPECT_EQ(EventJournal::read(b.journal).size(), 3);
        // Both files: the next finalize rebuilds events.json from the journal.
        b.bundle.finalizeEventJournal();
        EXPECT_EQ(b.bundle.readEvents().events.size(), 3);
        EXPECT_FALSE(QFile::exists(b.journal));
    }
}

TEST(EventJournal, ReadEventsKeepsStoredOrderElseFallsBackToTheJournal)
{
    Bundle b;
    EXPECT_EQ(b.bundle.readEvents(), EventLog());

    // QFile::copy refuses to overwrite, so the fixture has to go in before anything else creates
    // events.json.
    QFile::copy(fixturePath(QStringLiteral("storage/events.json")), b.events);
    EventLog stored = b.bundle.readEvents();
    EXPECT_EQ(times(stored.events), (QList<double> { 0, 1.25, 2 }));
    writeFile(b.events, R"({"events":[{"t":3,"type":"move"},{"t":1,"type":"move"}],"formatVersion":4})");
    stored = b.bundle.readEvents();
    EXPECT_EQ(times(stored.events), (QList<double> { 3, 1 }));
    EXPECT_EQ(stored.formatVersion, 4);

    // One undecodable event fails events.json as a whole; without a journal that is the empty log.
    writeFile(b.events, R"({"events":[{"t":1,"type":"teleport"}],"formatVersion":1})");
    EXPECT_EQ(b.bundle.readEvents(), EventLog());
    QFile::copy(fixturePath(QStringLiteral("storage/events.jsonl")), b.journal);
    // Both events at time 1 are kept, as equal times are not treated as duplicates.
    EXPECT_EQ(times(b.bundle.readEvents().events), (QList<double> { 0.2, 0.5, 1, 1, 1.5 }));
}

TEST(EventLogHelpers, TypingKeysAndPointerSamples)
{
    const auto key = [](std::optional<QStringList> mods) {
        return InputEvent { .t = 0, .type = InputEventType::key, .keyCode = 0, .mods = std::move(mods) };
    };
    // Shift alone still counts as typing, but cmd rules it out even together with shift. Missing
    // modifiers count as none held.
    EXPECT_TRUE(key(QStringList { QStringLiteral("shift") }).isTypingKey());
    EXPECT_FALSE(key(QStringList { QStringLiteral("cmd"), QStringLiteral("shift") }).isTypingKey());
    EXPECT_TRUE(key(std::nullopt).isTypingKey());
    EXPECT_FALSE((InputEvent { .t = 0, .type = InputEventType::down }).isTypingKey());

    const EventLog log({ move(0), InputEvent { .t = 1, .type = InputEventType::move },
        InputEvent { .t = 2, .type = InputEventType::scroll, .x = 0.1, .y = 0.1 },
        InputEvent { .t = 3, .type = InputEventType::up, .x = 0.2, .y = 0.2, .button = 0 } });
    // The move at 1 has no position and the scroll at 2 is not a pointer sample despite having
    // one, which leaves 0 and 3.
    EXPECT_EQ(times(log.pointerSamples()), (QList<double> { 0, 3 }));
}

// events.json is read event by event without a document of the whole file; whatever it reads, and every
// error it throws, is what reading the whole document gives.
TEST(EventJournal, DecodeLogAgreesWithTheWholeDocument)
{
    // The reference: it parses everything at once and defines both the right result and the right
    // error message.
    const auto wholeDocument = [](const QByteArray &bytes) { return EventLog::fromJson(JsonCoder::decodeObject(bytes)); };
    // Good and bad texts are mixed without stating which is which, because the reference decides.
    // Among the edges are 2147483648, one more than a 32-bit int holds, repeated keys, and an
    // escaped key that spells "events" only once decoded.
    const char *const texts[] = {
        R"({"events":[],"formatVersion":1})",
        R"( { "formatVersion" : 2 , "events" : [ { "t" : 1.5 , "type" : "move" , "x" : 0.5 , "y" : -2e-3 } ] } )",
        R"({"events":[{"button":0,"t":2,"type":"down","x":1,"y":0},{"t":3,"type":"up","x":null,"y":null}],"formatVersion":1})",
        R"({"events":[{"t":4,"type":"key","keyCode":-12,"chars":"ab","mods":["cmd","shift"],"app":"Term"}],"formatVersion":1})",
        R"({"events":[{"t":4,"type":"key","chars":"\u00e9\n","mods":[]}],"formatVersion":1})",
        R"({"events":[{"t":4,"type":"key","chars":"é"}],"formatVersion":1})",
        R"({"events":[{"t":1,"type":"move","extra":{"a":[1,"]}"]}}],"formatVersion":1,"other":"x"})",
        R"({"events":[{"t":1,"type":"down","button":1.0}],"formatVersion":1})",
        R"({"events":[{"t":1,"type":"down","button":2147483648}],"formatVersion":1})",
        R"({"events":[{"t":1,"type":"down","button":1.5}],"formatVersion":1})",
        R"({"events":[{"t":1,"t":2,"type":"move"}],"formatVersion":1})",
        R"({"events":[{"t":1e999,"type":"move"}],"formatVersion":1})",
        R"({"events":[{"t":"1","type":"move"}],"formatVersion":1})",
        R"({"events":[{"t":01,"type":"move"}],"formatVersion":1})",
        R"({"events":[{"type":"move"}],"formatVersion":1})",
        R"({"events":[{"t":1,"type":"Move"}],"formatVersion":1})",
        R"({"events":[{"t":1,"type":"move"},],"formatVersion":1})",
        R"({"events":[1],"formatVersion":1})",
        R"({"events":[{"t":1,"type":"move"}]})",
        R"({"events":[{"t":1,"type":"move"}],"formatVersion":1.5})",
        R"({"events":[],"events":[],"formatVersion":1})",
        R"({"ev\u0065nts":[],"formatVersion":1})",
        R"({"events":[{"t":1,"type":"move"}],"formatVersion":1} x)",
        R"({"events":[{"t":1,"type":"move")",
        R"([])",
    };
    for (const char *text : texts) {
        const QByteArray bytes(text);
        SCOPED_TRACE(text);
        // Stays empty when the reference throws, in which case the error text is filled instead.
        std::optional<EventLog> expected;
        QString expectedError;
        try {
            expected = wholeDocument(bytes);
        } catch (const Error &e) {
            expectedError = e.message();
        }
        try {
            const EventLog log = EventJournal::decodeLog(bytes);
            ASSERT_TRUE(expected) << "should fail: " << expectedError.toStdString();
            EXPECT_EQ(log, *expected);
        } catch (const Error &e) {
            // If only the incremental decoder throws, the expected text is still empty and the
            // comparison fails for any message that is not.
            EXPECT_EQ(e.message().toStdString(), expectedError.toStdString());
        }
    }
}

// A file larger than 1 GiB is not read at all: it reads as unreadable (a sparse file costs no disk).
TEST(EventJournal, OversizedFilesAreNotRead)
{
    Bundle b;
    writeFile(b.journal, JsonCoder::encodeCompact(move(1).toJson()) + "\n");
    QFile file(b.events);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One byte over the limit is enough to make the file count as unreadable.
    ASSERT_TRUE(file.resize(EventJournal::maxFileBytes + 1));
    file.close();
    EXPECT_EQ(times(b.bundle.readEvents().events), QList<double>{1}) << "the journal is read instead";
    // The journal has to go first, because QFile::rename does not replace an existing file.
    ASSERT_TRUE(QFile::remove(b.journal));
    ASSERT_TRUE(QFile::rename(b.events, b.journal));
    // An unreadable file gives no result at all, which callers can tell apart from a journal
    // without events.
    EXPECT_FALSE(EventJournal::tryRead(b.journal));
}

// A long events.json is read from the file a piece at a time: events of every form falling across the
// pieces' edges (one of them longer than a piece), before and after the text read earlier is dropped,
// read as the whole document does; the same file cut off reads as undecodable.
TEST(EventJournal, LongFileReadInPiecesAgreesWithTheWholeDocument)
{
    Bundle b;
    // The forms vary in spacing, key order, escapes, nulls and nested brackets inside strings, so
    // that a piece can end in many kinds of text. The %1 is replaced by the event's time.
    const QByteArray forms[] = {
        R"({"t":%1,"type":"move","x":0.5,"y":0.25})",
        R"( { "t" : %1 , "type" : "down" , "button" : 0 , "x" : null , "y" : 1e-3 } )",
        R"({"t":%1,"type":"key","keyCode":12,"chars":"a\"b\u00e9","mods":["cmd","shift"],"app":"Term"})",
        R"({"app":"Files","t":%1,"type":"focus"})",
        R"({"t":%1,"type":"move","extra":[1,{"a":"]}"}]})",
    };
    QByteArray text = "{\"formatVersion\":1,\"events\":[";
    // Times are i * 0.01 written with 17 significant digits, enough to restore the same double.
    for (int i = 0; i < 120000; ++i) {
        if (i > 0)
            text += ",\n";
        if (i == 70000) // longer than one piece of the reading
            text += "{\"t\":" + QByteArray::number(i) + ",\"type\":\"key\",\"chars\":\"" + QByteArray(3 << 20, 'k') + "\"}";
        else
            text += QByteArray(forms[i % 5]).replace("%1", QByteArray::number(i * 0.01, 'g', 17));
    }
    text += "]}";
    // Guards the test itself: a shorter text might not need enough pieces to reach the edges it is
    // meant to cover.
    ASSERT_GT(text.size(), 10 << 20);
    writeFile(b.events, text);
    const EventLog whole = EventLog::fromJson(JsonCoder::decodeObject(text));
    const EventLog read = b.bundle.readEvents();
    // Must stop the test on a mismatch, since event 70000 is indexed below.
    ASSERT_EQ(read.events.size(), 120000);
    EXPECT_EQ(read, whole);
    EXPECT_EQ(read.events[70000].chars->size(), 3 << 20);

    // Removes the last event's closing brace and the two closing brackets after it. The 119999
    // complete events before it are not returned; with no journal to fall back on, the result is
    // the empty log.
    writeFile(b.events, text.left(text.size() - 3));
    EXPECT_EQ(b.bundle.readEvents(), EventLog());
}
