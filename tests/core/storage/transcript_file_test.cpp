/*
 * Checks how a bundle stores its transcript as JSON, how much of a damaged or older file can still
 * be read, and how the words become search text. Most tests go through writeTranscript and
 * readTranscript on one transcript.json, and write that file directly where the input must be
 * malformed. Reading reports an unusable file as an empty optional, while a write that can't be
 * encoded throws and leaves the old file as it was.
 */
#include "core/storage/project_bundle.h"

#include "core/model/json_coder.h"
#include "core/storage/project_library.h"
#include "support/storage_fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <limits>

using namespace corvelle;
using corvelle::test::readAll;
using corvelle::test::writeFile;

namespace {

// The members depend on each other in order: the folder, the bundle made in it, then the path
// taken from the bundle.
struct Bundle {
    QTemporaryDir dir;
    ProjectBundle bundle = ProjectBundle::create(dir.path(), QStringLiteral("Talk"));
    QString path = bundle.url + QStringLiteral("/transcript.json");
};

} // namespace

TEST(TranscriptFile, WritesCompactSortedAndReadsBack)
{
    Bundle b;
    b.bundle.writeTranscript(Transcript({}, QStringLiteral("en-US"), std::nullopt));
    // Keys come in alphabetical order without spaces, and a source that isn't set is left out
    // instead of being written as null.
    EXPECT_EQ(readAll(b.path), R"({"formatVersion":2,"locale":"en-US","words":[]})");

    const Transcript full({ TranscriptWord(QStringLiteral("Hello"), 1.25, 0.5, false),
                              TranscriptWord(QStringLiteral("there"), 1.8, 0.25, true) },
        QStringLiteral("de-DE"), QStringLiteral("mic.m4a"));
    b.bundle.writeTranscript(full);
    EXPECT_EQ(b.bundle.readTranscript(), full);
    EXPECT_TRUE(readAll(b.path).contains(R"({"duration":0.5,"inferred":false,"start":1.25,"text":"Hello"})"));
}

TEST(TranscriptFile, ReadingOlderAndDamagedFiles)
{
    Bundle b;
    // No transcript has been written yet, which gives an empty optional and not an error.
    EXPECT_FALSE(b.bundle.readTranscript());
    struct Case {
        QByteArray json;
        bool present;
        qsizetype words;
    };
    // A wrong type in locale or formatVersion rejects the whole file, but words that isn't an
    // array counts as an empty list. In the case with the words a to d, b has no start and c has
    // its duration as a string, so a and d remain and the count is 2.
    const Case cases[] = {
        { "", false, 0 },
        { "[]", false, 0 },
        { R"({"locale":5,"words":[]})", false, 0 },
        { R"({"formatVersion":"2"})", false, 0 },
        { R"({"words":[{"text":"a","start":0,"duration":1}]})", true, 1 },
        // A malformed word is skipped alone; the others and every other field stay. Also a number that
        // overflows, which the JSON parser refuses for the whole document, and a byte that is not UTF-8.
        { R"({"locale":"fr-FR","source":"mic.m4a","words":[{"text":"a","start":0,"duration":1},{"text":"b","duration":1},{"text":"c","start":2,"duration":1e999}]})",
            true, 1 },
        { "{\"words\":[{\"text\":\"caf\xff\",\"start\":0,\"duration\":1},{\"text\":\"x\",\"start\":1,"
          "\"duration\":1}]}",
            true, 2 },
        { R"({"locale":"fr-FR","source":"mic.m4a","words":[{"text":"a","start":0,"duration":1},{"text":"b","duration":1},{"text":"c","start":2,"duration":"1"},{"text":"d","start":3,"duration":1}]})",
            true, 2 },
        { R"({"locale":"fr-FR","words":{"text":"a"}})", true, 0 },
    };
    for (const Case &c : cases) {
        writeFile(b.path, c.json);
        const std::optional<Transcript> transcript = b.bundle.readTranscript();
        ASSERT_EQ(transcript.has_value(), c.present) << c.json.constData();
        if (transcript) {
            EXPECT_EQ(transcript->words.size(), c.words) << c.json.constData();
        }
    }

    writeFile(b.path, R"({"words":[{"text":"a","start":0,"duration":1}]})");
    const Transcript old = *b.bundle.readTranscript();
    // A file without these fields is read as version 1, locale en-US, with no source and with
    // words that aren't inferred.
    EXPECT_EQ(old.formatVersion, 1);
    EXPECT_EQ(old.locale, QStringLiteral("en-US"));
    EXPECT_FALSE(old.words[0].inferred);
    EXPECT_FALSE(old.source);
    b.bundle.writeTranscript(old);
    // Writing keeps the version that was read; it doesn't raise an old transcript to 2.
    EXPECT_EQ(b.bundle.readTranscript()->formatVersion, 1);
}

TEST(TranscriptFile, FailedWriteKeepsThePreviousFile)
{
    Bundle b;
    b.bundle.writeTranscript(Transcript(
        { TranscriptWord(QStringLiteral("kept"), 0, 1, false) }, QStringLiteral("en-US"), std::nullopt));
    const QByteArray before = readAll(b.path);
    // JSON has no way to write infinity, so encoding fails. That has to happen before the existing
    // file is replaced, or the earlier words would be lost.
    EXPECT_THROW(b.bundle.writeTranscript(Transcript({ TranscriptWord(QStringLiteral("x"), 0,
                                                         std::numeric_limits<double>::infinity(), false) },
                     QStringLiteral("en-US"), std::nullopt)),
        EncodeError);
    EXPECT_EQ(readAll(b.path), before);
}

TEST(TranscriptFile, SearchTextIsTheWordsOnly)
{
    Bundle b;
    EXPECT_EQ(ProjectLibrary::transcriptText(b.bundle), QString());
    // QFile::copy doesn't overwrite, which works here because this bundle has no transcript yet.
    QFile::copy(test::fixturePath(QStringLiteral("storage/transcript.json")), b.path);
    EXPECT_EQ(ProjectLibrary::transcriptText(b.bundle), QStringLiteral("start here 42"));
    // The \n reaches the file as a JSON escape and becomes a line break when read. The text is
    // lowercased, runs of white space shrink to one space, and the blank second word adds nothing:
    // "big word".
    writeFile(b.path,
        R"({"words":[{"text":"  Big\nWord ","start":0,"duration":1},{"text":" ","start":1,"duration":1}]})");
    EXPECT_EQ(ProjectLibrary::transcriptText(b.bundle), QStringLiteral("big word"));
}
