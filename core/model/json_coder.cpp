/*
 * Turns JSON objects into bytes and back, and dates into text and back. Both encoders share one
 * helper that walks the whole object for non-finite numbers before Qt serialises it, and decoding
 * makes the same walk after parsing. Date reading is one left-to-right pass in which two small
 * helpers advance a shared position; the date and time are range-checked once the text is used up,
 * and the offset is applied last.
 */
#include "core/model/json_coder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QTimeZone>

#include <cmath>

namespace corvelle {

// The base is initialised before the members, so the message is composed from both texts before
// they are moved from. With a path it reads like "Bad date x at clips[0].recordedAt"; without one
// it is the bare description.
DecodeError::DecodeError(QString description, QString codingPath)
    : Error(codingPath.isEmpty() ? description : description + QStringLiteral(" at ") + codingPath)
    , m_description(std::move(description))
    , m_codingPath(std::move(codingPath))
{
}

namespace {

// Qt writes a non-finite number as null, which would silently change the document.
bool allFinite(const QJsonValue &value)
{
    if (value.isDouble())
        return std::isfinite(value.toDouble());
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (const QJsonValue &item : array) {
            if (!allFinite(item))
                return false;
        }
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!allFinite(it.value()))
                return false;
        }
    }
    // Texts, flags and null hold no number, and empty arrays and objects have nothing to fail on.
    return true;
}

QByteArray encode(const QJsonObject &object, QJsonDocument::JsonFormat format)
{
    if (!allFinite(object))
        throw EncodeError(QStringLiteral("Couldn't write a number that is not finite."));
    return QJsonDocument(object).toJson(format);
}

} // namespace

namespace JsonCoder {

QByteArray encodePretty(const QJsonObject &object)
{
    return encode(object, QJsonDocument::Indented);
}

QByteArray encodeCompact(const QJsonObject &object)
{
    return encode(object, QJsonDocument::Compact);
}

QJsonObject decodeObject(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw DecodeError(
            QStringLiteral("Not valid JSON (%1 at offset %2)").arg(error.errorString()).arg(error.offset));
    if (!document.isObject())
        throw DecodeError(QStringLiteral("The top level is not an object"));
    const QJsonObject object = document.object();
    if (!allFinite(object))
        throw DecodeError(QStringLiteral("A number is not finite"));
    return object;
}

QString formatDate(const QDateTime &date)
{
    // The conversion to UTC has to come first because the Z is appended as plain text: 14:00 at
    // +02:00 is written as 12:00:00.000Z.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

std::optional<QDateTime> tryParseDate(const QString &text)
{
    // Parsed by hand rather than with a shared QRegularExpression, so that decoding on several
    // threads at once touches no shared state.
    qsizetype at = 0;
    // Reads exactly count ASCII digits and moves the position past them. A failure can leave the
    // position partway, so every caller gives up at once.
    const auto digits = [&](int count) -> std::optional<int> {
        int value = 0;
        for (int i = 0; i < count; ++i, ++at) {
            if (at >= text.size() || text.at(at).unicode() < '0' || text.at(at).unicode() > '9')
                return std::nullopt;
            value = value * 10 + (text.at(at).unicode() - '0');
        }
        return value;
    };
    // Moves on only when the character matches, so after a miss another character can be tried at
    // the same place, as the fraction and the offset do.
    const auto literal = [&](char c) {
        if (at < text.size() && text.at(at) == QLatin1Char(c)) {
            ++at;
            return true;
        }
        return false;
    };
    const std::optional<int> year = digits(4);
    if (!year || !literal('-'))
        return std::nullopt;
    const std::optional<int> month = digits(2);
    if (!month || !literal('-'))
        return std::nullopt;
    const std::optional<int> day = digits(2);
    if (!day || !literal('T'))
        return std::nullopt;
    const std::optional<int> hour = digits(2);
    if (!hour || !literal(':'))
        return std::nullopt;
    const std::optional<int> minute = digits(2);
    if (!minute || !literal(':'))
        return std::nullopt;
    const std::optional<int> second = digits(2);
    if (!second)
        return std::nullopt;
    int millisecond = 0;
    if (literal('.')) {
        // Milliseconds are all a date carries; further digits are cut.
        int count = 0;
        for (; at < text.size() && text.at(at).unicode() >= '0' && text.at(at).unicode() <= '9';
             ++at, ++count) {
            // Later digits are passed over without rounding: .9999 gives 999.
            if (count < 3)
                millisecond = millisecond * 10 + (text.at(at).unicode() - '0');
        }
        // A point with no digit after it is refused.
        if (count == 0)
            return std::nullopt;
        // Pads a short fraction to three digits: .5 is read as 5 and becomes 500, .25 becomes 250.
        for (; count < 3; ++count)
            millisecond *= 10;
    }
    int offsetSeconds = 0;
    if (!literal('Z')) {
        int sign = 0;
        if (literal('+'))
            sign = 1;
        else if (literal('-'))
            sign = -1;
        else
            return std::nullopt;
        const std::optional<int> offsetHours = digits(2);
        if (!offsetHours || !literal(':'))
            return std::nullopt;
        const std::optional<int> offsetMinutes = digits(2);
        if (!offsetMinutes || *offsetHours > 23 || *offsetMinutes > 59)
            return std::nullopt;
        // The sign covers hours and minutes together: -05:30 gives -(18000 + 1800) = -19800.
        offsetSeconds = sign * (*offsetHours * 3600 + *offsetMinutes * 60);
    }
    // Anything left after the zone, even a space, makes the text no date.
    if (at != text.size())
        return std::nullopt;
    const QDate date(*year, *month, *day);
    // QDate refuses days that do not exist, such as 30 February. Hour 24 and second 60 are refused
    // too, so a leap second does not parse.
    if (!date.isValid() || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    const QDateTime utc(date, QTime(*hour, *minute, *second, millisecond), QTimeZone::utc());
    // The offset says how far the written time is ahead of UTC, so it is taken away: 12:00 at
    // +02:00 becomes 10:00 UTC.
    return utc.addSecs(-offsetSeconds);
}

QDateTime parseDate(const QString &text, const QString &codingPath)
{
    std::optional<QDateTime> date = tryParseDate(text);
    if (!date)
        throw DecodeError(QStringLiteral("Bad date ") + text, codingPath);
    return *date;
}

} // namespace JsonCoder

} // namespace corvelle
