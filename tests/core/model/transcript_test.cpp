/*
 * Covers how transcripts are written to JSON and read back. Writing is compared byte for byte,
 * while reading is lenient inside the word list and strict about the fields around it: a bad word
 * is dropped, but a wrongly typed locale, version or source rejects the whole transcript.
 */
#include "core/model/json_coder.h"
#include "core/model/transcript.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <limits>

using namespace corvelle;

TEST(Transcript, WritesSortedCompactJson)
{
    const Transcript empty({}, QStringLiteral("en-US"), std::nullopt);
    // An absent source is left out rather than written as null, and the keys come out in
    // alphabetical order.
    EXPECT_EQ(JsonCoder::encodeCompact(empty.toJson()),
        QByteArray(R"({"formatVersion":2,"locale":"en-US","words":[]})"));
    const Transcript one({ TranscriptWord(QStringLiteral("hi"), 1.25, 0.5, true) }, QStringLiteral("de-DE"),
        QStringLiteral("mic.m4a"));
    EXPECT_EQ(JsonCoder::encodeCompact(one.toJson()),
        QByteArray(
            R"({"formatVersion":2,"locale":"de-DE","source":"mic.m4a","words":[{"duration":0.5,"inferred":true,"start":1.25,"text":"hi"}]})"));
    EXPECT_EQ(Transcript::fromJson(one.toJson()), one);
    EXPECT_EQ(one.words[0].end(), 1.75);

    // JSON has no way to write infinity, so encoding throws instead of storing something that
    // would read back differently.
    Transcript infinite = one;
    infinite.words[0].duration = std::numeric_limits<double>::infinity();
    EXPECT_THROW(infinite.toJson(), EncodeError);
}

TEST(Transcript, OlderFilesReadWithDefaultsAndKeepTheirVersion)
{
    const Transcript t = Transcript::fromJson(QJsonObject {
        { "words", QJsonArray { QJsonObject { { "text", "so" }, { "start", 0 }, { "duration", 0.2 } } } } });
    // A missing version means 1, not the 2 that new transcripts get, and writing keeps it, so
    // loading and saving does not relabel an older file.
    EXPECT_EQ(t.formatVersion, 1);
    EXPECT_EQ(t.locale, QStringLiteral("en-US"));
    EXPECT_FALSE(t.source);
    ASSERT_EQ(t.words.size(), 1);
    EXPECT_FALSE(t.words[0].inferred);
    EXPECT_EQ(t.toJson().value(QStringLiteral("formatVersion")), QJsonValue(1));
    EXPECT_EQ(
        Transcript::fromJson(QJsonObject { { "locale", QJsonValue() } }).locale, QStringLiteral("en-US"));
}

TEST(Transcript, OneMalformedWordIsSkippedAndTheRestKept)
{
    // A wrong type in the optional inferred field also costs the whole word instead of falling
    // back to the default, which is why "four" is missing below.
    const QJsonArray words {
        QJsonObject { { "text", "one" }, { "start", 0 }, { "duration", 0.3 } },
        QJsonObject { { "text", "two" }, { "duration", 0.3 } }, // no start
        QJsonObject { { "text", 3 }, { "start", 1 }, { "duration", 0.3 } }, // wrong type
        QJsonObject { { "text", "four" }, { "start", 1 }, { "duration", 0.3 }, { "inferred", "no" } },
        QStringLiteral("five"),
        QJsonObject { { "text", "six" }, { "start", 2 }, { "duration", 0.4 }, { "inferred", true } },
    };
    const Transcript t = Transcript::fromJson(QJsonObject {
        { "locale", "fr-FR" }, { "source", "mic.m4a" }, { "formatVersion", 2 }, { "words", words } });
    EXPECT_EQ(t.locale, QStringLiteral("fr-FR"));
    EXPECT_EQ(t.source, QStringLiteral("mic.m4a"));
    EXPECT_EQ(t.words,
        (QList<TranscriptWord> { TranscriptWord(QStringLiteral("one"), 0, 0.3, false),
            TranscriptWord(QStringLiteral("six"), 2, 0.4, true) }));
    // A word list that is not an array reads as empty instead of failing.
    EXPECT_TRUE(Transcript::fromJson(QJsonObject { { "words", 5 } }).words.isEmpty());
}

TEST(Transcript, WrongTopLevelTypesFail)
{
    EXPECT_THROW(Transcript::fromJson(QJsonObject { { "locale", 5 } }), DecodeError);
    EXPECT_THROW(Transcript::fromJson(QJsonObject { { "formatVersion", "2" } }), DecodeError);
    EXPECT_THROW(Transcript::fromJson(QJsonObject { { "source", QJsonArray() } }), DecodeError);
    // The root itself has to be an object.
    EXPECT_THROW(Transcript::fromJson(QJsonArray()), DecodeError);
}
