/*
 * Checks the JSON layer beneath the model: dates, sorted output, strict object parsing, UUIDs,
 * whole numbers and the path reported with an error. Most tests pair accepted input with near
 * misses, because a value that is read loosely would be written back changed. Bad input is
 * expected to throw DecodeError, apart from parseUuid, which returns no value, and a value that
 * cannot be written throws EncodeError.
 */
#include "core/model/json_coder.h"
#include "core/model/json_record.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <limits>

using namespace corvelle;

TEST(JsonCoder, DatesReadWithOrWithoutFractionAndOffsets)
{
    const QDateTime ten(QDate(2024, 5, 1), QTime(10, 0), QTimeZone::utc());
    struct Case {
        const char *text;
        QDateTime date;
    };
    // A fraction counts as a decimal part of the second, so .2 is 200 ms and .123456 comes out as
    // 123 ms. Offsets are converted: 08:30:00.5 at -01:30 is 10:00:00.5 in UTC.
    const Case cases[] = {
        { "2024-05-01T10:00:00Z", ten },
        { "2024-05-01T10:00:00.250Z", ten.addMSecs(250) },
        { "2024-05-01T10:00:00.2Z", ten.addMSecs(200) },
        { "2024-05-01T10:00:00.123456Z", ten.addMSecs(123) },
        { "2024-05-01T12:00:00+02:00", ten },
        { "2024-05-01T08:30:00.5-01:30", ten.addMSecs(500) },
    };
    for (const Case &c : cases)
        EXPECT_EQ(JsonCoder::parseDate(QString::fromLatin1(c.text)), c.date) << c.text;

    // In order: a space for the T, no zone, no seconds, month 13, hour 24, a dot without digits,
    // an offset without its colon, empty text, and a word.
    for (const char *bad :
        { "2024-05-01 10:00:00Z", "2024-05-01T10:00:00", "2024-05-01T10:00Z", "2024-13-01T10:00:00Z",
            "2024-05-01T24:00:00Z", "2024-05-01T10:00:00.Z", "2024-05-01T10:00:00+0200", "", "now" }) {
        // The catch is written out because the message is compared as well. ADD_FAILURE records a
        // date that was read and lets the loop go on to the next.
        try {
            JsonCoder::parseDate(QString::fromLatin1(bad), QStringLiteral("createdAt"));
            ADD_FAILURE() << "read " << bad;
        } catch (const DecodeError &error) {
            EXPECT_EQ(error.description(), QStringLiteral("Bad date ") + QString::fromLatin1(bad));
        }
    }
}

TEST(JsonCoder, DatesWriteMillisecondsInUtc)
{
    // The zone is 7200 s, or two hours, ahead of UTC, so 11:15 is written as 09:15.
    const QDateTime date(QDate(2025, 3, 4), QTime(11, 15, 30, 125), QTimeZone(7200));
    EXPECT_EQ(JsonCoder::formatDate(date), QStringLiteral("2025-03-04T09:15:30.125Z"));
    // The three digits for milliseconds are written even when they are zero.
    EXPECT_EQ(JsonCoder::formatDate(QDateTime(QDate(2025, 1, 1), QTime(0, 0), QTimeZone::utc())),
        QStringLiteral("2025-01-01T00:00:00.000Z"));
    EXPECT_EQ(JsonCoder::parseDate(JsonCoder::formatDate(date)), date);
    // A date that was never set cannot be written, since it would never read back.
    EXPECT_THROW(JsonCodec<QDateTime>::encode(QDateTime()), EncodeError);
}

TEST(JsonCoder, PrettyOutputSortsKeys)
{
    // The keys are given in reverse order at both levels, so the order found below comes from
    // sorting.
    const QJsonObject object { { "zeta", 1 }, { "alpha", QJsonObject { { "y", true }, { "b", 0.1 } } } };
    const QByteArray text = JsonCoder::encodePretty(object);
    EXPECT_LT(text.indexOf("alpha"), text.indexOf("zeta"));
    EXPECT_LT(text.indexOf("\"b\""), text.indexOf("\"y\""));
    EXPECT_TRUE(text.contains('\n'));
    EXPECT_EQ(JsonCoder::encodeCompact(object), QByteArray(R"({"alpha":{"b":0.1,"y":true},"zeta":1})"));
    EXPECT_EQ(JsonCoder::decodeObject(text), object);
}

TEST(JsonCoder, DecodeRejectsWhatIsNoObject)
{
    // An array and a bare number are valid JSON but no object. 1e999 is beyond the range of a
    // double, and nan and Infinity are not JSON.
    for (const char *bad : { "", "[]", "3", "{", "{\"a\": 1e999}", "{\"a\": nan}", "{\"a\": Infinity}" })
        EXPECT_THROW(JsonCoder::decodeObject(bad), DecodeError) << bad;
}

TEST(JsonRecord, UuidsAreReadOnlyInTheirLongFormAndWrittenUpperCase)
{
    const QString lower = QStringLiteral("6f1c2a9e-3b4d-4e5f-8a7b-9c0d1e2f3a4b");
    const QUuid uuid = JsonCodec<QUuid>::decode(lower, QString());
    EXPECT_EQ(JsonCodec<QUuid>::encode(uuid).toString(), lower.toUpper());
    EXPECT_EQ(JsonCodec<QUuid>::decode(lower.toUpper(), QString()), uuid);
    EXPECT_EQ(JsonValues::parseUuid(QStringLiteral("00000000-0000-0000-0000-000000000000")), QUuid());
    // These are close to the long form: in braces, without dashes, one character short, one too
    // long, an x in place of the first dash, and a digit from outside ASCII.
    for (const QString &bad : { QLatin1Char('{') + lower + QLatin1Char('}'),
             QString(lower).remove(QLatin1Char('-')), lower.left(35), lower + QLatin1Char('0'),
             QString(lower).replace(8, 1, QLatin1Char('x')), QString(lower).replace(3, 1, QChar(0x0663)) })
        EXPECT_FALSE(JsonValues::parseUuid(bad)) << bad.toStdString();
}

TEST(JsonRecord, IntegersMustBeWholeNumbers)
{
    EXPECT_EQ(JsonCodec<qint64>::decode(7, QString()), 7);
    EXPECT_EQ(JsonCodec<qint64>::decode(7.0, QString()), 7);
    // This is 2^53 + 1, which a double cannot hold. A detour through double would give a number
    // ending in 992.
    EXPECT_EQ(JsonCodec<qint64>::decode(qint64(9007199254740993LL), QString()), 9007199254740993LL);
    EXPECT_THROW(JsonCodec<qint64>::decode(7.5, QString()), DecodeError);
    // 1e30 is a whole number but does not fit into 64 bits, so the range has to be checked before
    // the conversion.
    EXPECT_THROW(JsonCodec<qint64>::decode(1e30, QString()), DecodeError);
    // The whole signed 64-bit range reads back what was written, and nothing beyond it.
    for (const qint64 limit : { std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min() }) {
        const QJsonObject read = JsonCoder::decodeObject(JsonCoder::encodeCompact({ { "n", limit } }));
        EXPECT_EQ(JsonCodec<qint64>::decode(read.value(QStringLiteral("n")), QString()), limit);
    }
    // One above the largest qint64.
    EXPECT_THROW(JsonCodec<qint64>::decode(
                     JsonCoder::decodeObject(R"({"n": 9223372036854775808})").value(QStringLiteral("n")), QString()),
        DecodeError);
    EXPECT_THROW(JsonCodec<qint64>::decode(QStringLiteral("7"), QString()), DecodeError);
    // 1e12 would fit into a qint64 but not into an int, so the limit follows the target type.
    EXPECT_THROW(JsonCodec<int>::decode(1e12, QString()), DecodeError);
}

TEST(JsonRecord, ErrorsSayWhere)
{
    // The element at index 1 is a string where a double is wanted.
    const QJsonObject object { { "outer",
        QJsonObject { { "list", QJsonArray { 1, QStringLiteral("x") } } } } };
    try {
        const RecordReader reader(object, QString());
        // The nested reader is handed the path of its parent. That is how "outer" gets in front of
        // "list[1]" in the error.
        const RecordReader outer(reader.value("outer"), reader.pathOf("outer"));
        outer.required<QList<double>>("list");
        FAIL();
    } catch (const DecodeError &error) {
        EXPECT_EQ(error.codingPath(), QStringLiteral("outer.list[1]"));
    }
}
