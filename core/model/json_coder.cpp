#include "core/model/json_coder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace corvelle {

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
        throw DecodeError(QStringLiteral("Not valid JSON (%1 at offset %2)").arg(error.errorString()).arg(error.offset));
    if (!document.isObject())
        throw DecodeError(QStringLiteral("The top level is not an object"));
    const QJsonObject object = document.object();
    if (!allFinite(object))
        throw DecodeError(QStringLiteral("A number is not finite"));
    return object;
}

QString formatDate(const QDateTime &date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

std::optional<QDateTime> tryParseDate(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d+))?(?:(Z)|([+-])(\\d{2}):(\\d{2}))$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const auto number = [&](int group) { return match.capturedView(group).toInt(); };
    const QDate day(number(1), number(2), number(3));
    const int hour = number(4), minute = number(5), second = number(6);
    if (!day.isValid() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    int millisecond = 0;
    if (match.capturedLength(7) > 0)
        millisecond = match.capturedView(7).left(3).toString().leftJustified(3, QLatin1Char('0')).toInt();
    int offsetSeconds = 0;
    if (match.capturedLength(8) == 0) {
        const int offsetHours = number(10), offsetMinutes = number(11);
        if (offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = (offsetHours * 60 + offsetMinutes) * 60;
        if (match.capturedView(9) == QLatin1String("-"))
            offsetSeconds = -offsetSeconds;
    }
    const QDateTime local(day, QTime(hour, minute, second, millisecond), QTimeZone::utc());
    return local.addSecs(-offsetSeconds);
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
