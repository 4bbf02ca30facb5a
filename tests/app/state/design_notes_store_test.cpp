/*
 * Tests a store that keeps design notes in one JSON file, and the encoder and strict decoder under
 * it. addNote() takes in what is on disk, writes the longer list back and clears the draft once
 * the save has worked; a failed save leaves notes and draft as they were. The format tests hold
 * the encoder to the output of QJsonDocument and the decoder to accepting a file as a whole or not
 * at all. The store tests work on a file in a temporary folder, rewrite it between calls as
 * another program would, and judge the result by its bytes or through a second store.
 */
#include "app/state/design_notes_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace corvelle;

namespace {

// A file that can't be opened and an empty one both give no bytes, so callers compare with content
// they expect.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the whole content. ASSERT_TRUE leaves only this helper when the file can't be opened;
// the calling test goes on.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A valid note that the tests spoil or vary with replace(). The searched texts depend on its exact
// spelling and spacing: a replace() that finds nothing leaves the note valid and changes what the
// case tests.
const QByteArray oneNote = R"([{"element": "timeline.play", "id": "6F9619FF-8B86-D011-B42D-00C04FC964FF",
    "note": "Bigger", "status": "open", "timestamp": "2025-03-04T09:15:27Z", "view": "editor", "window": "main",
    "x": 12.5, "y": 40}])";

class DesignNotesStoreTest : public ::testing::Test
{
protected:
    // Nothing exists at this path until a test writes it or a store saves, which is how the first
    // note's case starts.
    QString path() const { return m_dir.filePath(QStringLiteral("notes.json")); }
    QTemporaryDir m_dir;
};

} // namespace

// Unset, empty and still unexpanded placeholders of a build tool, $(...) or @...@, all lead to the
// file under the home folder.
TEST(DesignNotesLocation, TheConfiguredPathOnlyWhenItIsUsable)
{
    const QString fallback = QDir::homePath() + QStringLiteral("/corvelle/design-notes.json");
    const struct {
        const char *value; // null: unset
        QString expected;
    } cases[] = {
        { nullptr, fallback },
        { "", fallback },
        { "$(SRCROOT)/n.json", fallback },
        { "@DesignNotesPath@", fallback },
        { "/srv/review/notes.json", QStringLiteral("/srv/review/notes.json") },
    };
    for (const auto &c : cases) {
        if (c.value)
            qputenv("DesignNotesPath", c.value);
        else
            qunsetenv("DesignNotesPath");
        // A new store for each case, made after the variable is set.
        EXPECT_EQ(DesignNotesStore().url(), c.expected) << (c.value ? c.value : "(unset)");
    }
    qunsetenv("DesignNotesPath");
}

// The file is written directly, not through QJsonDocument: it must stay byte for byte what QJsonDocument's
// indented form gives, for texts that need escaping and for numbers of every shape, and read back equal.
TEST(DesignNotesFileFormat, EncodesAsQJsonDocumentIndented)
{
    // Builds the expected bytes. QJsonObject sorts its keys, so the order of the inserts doesn't
    // matter, and the encoder has to write its keys sorted too. A missing reply, x or y leaves its
    // key out instead of writing null.
    const auto reference = [](const QList<DesignNote> &notes) {
        QJsonArray array;
        for (const DesignNote &note : notes) {
            QJsonObject object;
            object.insert("id", note.id.toString(QUuid::WithoutBraces).toUpper());
            object.insert("window", note.window);
            object.insert("view", note.view);
            object.insert("element", note.element);
            object.insert("note", note.note);
            // The time is cut to whole seconds and the "Z" added by hand, which is right only
            // after the change to UTC.
            object.insert("timestamp", note.timestamp.toUTC().toString("yyyy-MM-ddTHH:mm:ss") + "Z");
            object.insert("status", note.status);
            if (note.reply)
                object.insert("reply", *note.reply);
            if (note.x)
                object.insert("x", *note.x);
            if (note.y)
                object.insert("y", *note.y);
            array.append(object);
        }
        return QJsonDocument(array).toJson(QJsonDocument::Indented);
    };
    // The numbers sit where formatting changes: very small, very large, fractions and negative
    // zero. 9007199254740992 is 2^53, up to which a double holds every integer; -9007199254740993
    // lies beyond and is already rounded to -9007199254740992 here, so encoder and reference see
    // the same value.
    const struct {
        QString text;
        std::optional<double> x, y;
    } cases[] = {
        { "plain", 10, 20 },
        { QString::fromUtf8("emoji 🎬 and ümlauts, é"), 0.1, -3.5 },
        { "quote \" backslash \\ slash /", 1e6, 123456789 },
        { "line\nbreak\ttab\rreturn\b\f and \x01\x1f", 1e-7, 9007199254740992.0 },
        { QString(QChar(0xD800)) + "lone surrogate", 1e21, -0.0 },
        { "  spaces kept  ", std::nullopt, std::nullopt },
        { "", 1600, std::nullopt },
        { "big", 18014398509481984.0, -9007199254740993.0 },
        { "fractions", 1.0 / 3, 1e15 + 0.5 },
    };
    QList<DesignNote> notes;
    for (const auto &c : cases) {
        DesignNote note;
        note.id = QUuid::createUuid();
        note.window = "Wendlow";
        note.view = "editor";
        note.element = "timeline.play";
        note.note = c.text;
        // A whole second on purpose: the format has no fractions, so any milliseconds would be
        // lost and the note would not read back equal.
        note.timestamp = QDateTime(QDate(2025, 3, 4), QTime(9, 15, 27), Qt::UTC);
        note.x = c.x;
        note.y = c.y;
        // The size is taken before the append, so the notes at 1, 3, 5 and 7 get a reply and the
        // others cover the form without one.
        if (notes.size() % 2)
            note.reply = "done \"" + c.text + "\"";
        notes.append(note);
    }
    // None, one and many notes: the empty list has its own layout, and commas appear only from two
    // notes on.
    EXPECT_EQ(DesignNotesFile::encode({}), reference({}));
    EXPECT_EQ(DesignNotesFile::encode(notes.mid(0, 1)), reference(notes.mid(0, 1)));
    EXPECT_EQ(DesignNotesFile::encode(notes).toStdString(), reference(notes).toStdString());
    const auto decoded = DesignNotesFile::decode(DesignNotesFile::encode(notes));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), notes.size());
    for (qsizetype i = 0; i < notes.size(); ++i) {
        if (i != 4) { // a lone surrogate cannot survive UTF-8
            EXPECT_EQ(decoded->at(i), notes.at(i)) << i;
        }
    }
}

// One bad note makes the whole file unreadable. Skipping it instead would let the next save write
// the list without it and lose it. Unknown keys don't spoil a note, but wrong types, a missing
// field and times outside the one accepted form do.
TEST(DesignNotesFileFormat, DecodesWholeFilesOrNothing)
{
    const struct {
        const char *name;
        QByteArray bytes;
        int notes; // -1: unreadable
    } cases[] = {
        { "one note", oneNote, 1 },
        { "empty array", "[]", 0 },
        { "offset timestamp", QByteArray(oneNote).replace("09:15:27Z", "10:15:27+01:00"), 1 },
        { "unknown keys ignored", QByteArray(oneNote).replace("\"x\"", "\"colour\": 1, \"x\""), 1 },
        { "not JSON", "notes", -1 },
        { "an object", "{}", -1 },
        { "a non-object", "[1]", -1 },
        { "missing status", QByteArray(oneNote).replace("\"status\": \"open\",", ""), -1 },
        { "text x", QByteArray(oneNote).replace("12.5", "\"12.5\""), -1 },
        { "fractional seconds", QByteArray(oneNote).replace("09:15:27Z", "09:15:27.250Z"), -1 },
        { "no zone", QByteArray(oneNote).replace("09:15:27Z", "09:15:27"), -1 },
        { "a space for the T", QByteArray(oneNote).replace("04T09", "04 09"), -1 },
        { "month 13", QByteArray(oneNote).replace("2025-03-04", "2025-13-04"), -1 },
        { "offset of 24 hours", QByteArray(oneNote).replace("09:15:27Z", "09:15:27+24:00"), -1 },
    };
    for (const auto &c : cases) {
        const auto notes = DesignNotesFile::decode(c.bytes);
        // An unreadable file must differ from an empty array, which decodes to a list of 0 notes.
        EXPECT_EQ(notes ? int(notes->size()) : -1, c.notes) << c.name;
    }
    const auto offset = DesignNotesFile::decode(QByteArray(oneNote).replace("09:15:27Z", "10:15:27+01:00"));
    ASSERT_TRUE(offset);
    // 10:15:27 at +01:00 is 09:15:27 in UTC. QDateTime compares moments, so this checks the time
    // itself and not the zone it is kept in.
    EXPECT_EQ(offset->first().timestamp, QDateTime(QDate(2025, 3, 4), QTime(9, 15, 27), Qt::UTC));
}

TEST_F(DesignNotesStoreTest, TheFirstNoteMakesAFileOfOneSortedObject)
{
    DesignNotesStore store(path());
    EXPECT_TRUE(store.notes().isEmpty());
    // The clock stands 600 ms past the second. The file must say 27 and not 28, so the fraction is
    // cut, not rounded.
    store.setClock([] { return QDateTime(QDate(2025, 3, 4), QTime(9, 15, 27, 600), Qt::UTC); });
    store.setDraft(DesignNoteDraft{ QStringLiteral("timeline.play"), QPointF(120, 640) });
    const QString text = QStringLiteral("  Bigger play button\n\n🙂 ");
    ASSERT_EQ(store.addNote(text, QStringLiteral("timeline.play"), QPointF(120, 640), QStringLiteral("editor")), std::nullopt);
    EXPECT_FALSE(store.draft());

    const QByteArray bytes = readAll(path());
    const QJsonArray array = QJsonDocument::fromJson(bytes).array();
    ASSERT_EQ(array.size(), 1);
    const QJsonObject object = array.first().toObject();
    EXPECT_EQ(object.keys(), (QStringList{ "element", "id", "note", "status", "timestamp", "view", "window", "x", "y" }));
    // The spaces at both ends, the blank line and the emoji come back as typed; nothing is
    // trimmed.
    EXPECT_EQ(object.value("note").toString(), text);
    EXPECT_EQ(object.value("timestamp").toString(), QStringLiteral("2025-03-04T09:15:27Z"));
    // addNote() is given a view but no window, so this value comes from the store.
    EXPECT_EQ(object.value("window").toString(), QStringLiteral("main"));
    EXPECT_EQ(object.value("status").toString(), QStringLiteral("open"));
    EXPECT_EQ(object.value("x").toDouble(), 120);
    const QString id = object.value("id").toString();
    EXPECT_EQ(id, id.toUpper());
    // 32 digits and 4 hyphens; with braces it would be 38.
    EXPECT_EQ(id.size(), 36);
    EXPECT_TRUE(bytes.contains("\n    ")); // indented

    DesignNotesStore again(path());
    // The second store knows the notes only from the file, so equal lists mean that what the first
    // holds in memory is what it saved.
    EXPECT_EQ(again.notes(), store.notes());
}

TEST_F(DesignNotesStoreTest, NotesAnsweredInTheFileAreKeptButNotCounted)
{
    // Plays the outside answer: the status changes and a reply appears. Both must survive the next
    // save, since adding a note writes the whole file anew.
    writeAll(path(), QByteArray(oneNote).replace("\"status\": \"open\"", "\"reply\": \"Done in 1.2\", \"status\": \"done\""));
    DesignNotesStore store(path());
    ASSERT_EQ(store.notes().size(), 1);
    EXPECT_TRUE(store.openNotes().isEmpty());
    ASSERT_EQ(store.addNote(QStringLiteral("Next"), QStringLiteral("window"), QPointF(1, 2), QStringLiteral("record")),
              std::nullopt);
    ASSERT_EQ(store.notes().size(), 2);
    EXPECT_EQ(store.notes().first().reply, QStringLiteral("Done in 1.2"));
    // Only the new note is open; the answered one stays in notes() but not in openNotes().
    EXPECT_EQ(store.openNotes().size(), 1);
    EXPECT_TRUE(readAll(path()).contains("\"reply\": \"Done in 1.2\""));
}

// The file this store last wrote is not decoded again, so a change made outside between two notes (even
// one keeping the file's size) must still be read, and a file broken outside still kept aside.
TEST_F(DesignNotesStoreTest, AChangeMadeOutsideBetweenNotesIsRead)
{
    DesignNotesStore store(path());
    ASSERT_EQ(store.addNote("First", "window", QPointF(1, 2), "record"), std::nullopt);
    // "open" and "done" have the same length, so a store that looked at the size alone would miss
    // the change and write the old status back over it.
    writeAll(path(), readAll(path()).replace("\"open\"", "\"done\""));
    ASSERT_EQ(store.addNote("Second", "window", QPointF(3, 4), "record"), std::nullopt);
    ASSERT_EQ(store.notes().size(), 2);
    EXPECT_EQ(store.notes().first().status, QStringLiteral("done"));
    EXPECT_EQ(store.openNotes().size(), 1);

    // A number turned into text makes the file undecodable. The search relies on the encoder
    // writing 3 without a decimal point.
    const QByteArray broken = readAll(path()).replace("\"x\": 3", "\"x\": \"3\"");
    writeAll(path(), broken);
    ASSERT_EQ(store.addNote("Third", "window", QPointF(5, 6), "record"), std::nullopt);
    // The two earlier notes are not carried over from memory: the list starts again with "Third",
    // and they live on in the file set aside.
    EXPECT_EQ(store.notes().size(), 1);
    const QStringList aside = QDir(m_dir.path()).entryList({ QStringLiteral("notes.unreadable-*.json") });
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readAll(m_dir.filePath(aside.first())), broken);
}

TEST_F(DesignNotesStoreTest, AnUndecodableFileIsKeptAsideBeforeTheNextNote)
{
    // Half a second in the time is enough to make the file undecodable, though it is still valid
    // JSON.
    const QByteArray broken = QByteArray(oneNote).replace("09:15:27Z", "09:15:27.5Z");
    writeAll(path(), broken);
    DesignNotesStore store(path());
    EXPECT_TRUE(store.notes().isEmpty());
    ASSERT_EQ(store.addNote(QStringLiteral("New"), QStringLiteral("window"), QPointF(3, 4), QStringLiteral("clips")),
              std::nullopt);
    const QStringList aside = QDir(m_dir.path()).entryList({ QStringLiteral("notes.unreadable-*.json") });
    ASSERT_EQ(aside.size(), 1) << aside.join(' ').toStdString();
    // The old file must be kept byte for byte, so that somebody can repair it by hand. Saving the
    // new note over it would have destroyed it, because the store could only show an empty list.
    EXPECT_EQ(readAll(m_dir.filePath(aside.first())), broken);
    const auto kept = DesignNotesFile::decode(readAll(path()));
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->size(), 1);
    EXPECT_EQ(kept->first().note, QStringLiteral("New"));
}

TEST_F(DesignNotesStoreTest, AFailedSaveAddsNothingAndKeepsTheDraft)
{
    // The folder "absent" doesn't exist. The store must report the failed save and not create the
    // folder, which the check on it below confirms.
    const QString missing = m_dir.filePath(QStringLiteral("absent/notes.json"));
    DesignNotesStore store(missing);
    const DesignNoteDraft draft{ QStringLiteral("timeline.play"), QPointF(5, 6) };
    store.setDraft(draft);
    QSignalSpy notesChanged(&store, &DesignNotesStore::notesChanged);
    const std::optional<QString> failure = store.addNote(QStringLiteral("Lost?"), draft.element, draft.point, QStringLiteral("editor"));
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->isEmpty());
    EXPECT_TRUE(store.notes().isEmpty());
    EXPECT_EQ(store.draft(), draft);
    // No signal for a note that wasn't saved: listeners would otherwise reload a list that hasn't
    // changed.
    EXPECT_EQ(notesChanged.count(), 0);
    EXPECT_FALSE(QDir(m_dir.filePath(QStringLiteral("absent"))).exists());

    // A folder in the file's place reads empty and refuses the save the same way.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder.json")));
    DesignNotesStore onFolder(m_dir.filePath(QStringLiteral("folder.json")));
    EXPECT_TRUE(onFolder.notes().isEmpty());
    // addNote() returns the text of the error, so a value here means failure. The folder must
    // still be there afterwards and not be replaced by a file.
    EXPECT_TRUE(onFolder.addNote(QStringLiteral("x"), QStringLiteral("window"), QPointF(), QStringLiteral("editor")));
    EXPECT_TRUE(QFileInfo(m_dir.filePath(QStringLiteral("folder.json"))).isDir());
}

TEST_F(DesignNotesStoreTest, TheModeAndTheDraftSignalOnlyChanges)
{
    DesignNotesStore store(path());
    QSignalSpy active(&store, &DesignNotesStore::activeChanged);
    QSignalSpy draft(&store, &DesignNotesStore::draftChanged);
    store.setActive(true);
    store.setActive(true);
    store.setDraft(DesignNoteDraft{ QStringLiteral("window"), QPointF(1, 1) });
    store.setDraft(DesignNoteDraft{ QStringLiteral("window"), QPointF(1, 1) });
    store.setActive(false);
    // Two changes, on and off; the repeated setActive(true) doesn't count.
    EXPECT_EQ(active.count(), 2);
    // The two drafts are separate objects with equal content, so they are compared by value and
    // the second one is no change.
    EXPECT_EQ(draft.count(), 1);
    EXPECT_TRUE(store.draft()); // leaving the mode keeps the draft
}
