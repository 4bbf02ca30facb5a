/*
 * Holds the checks and conversions behind the record codecs. A decoder checks the JSON type first
 * and the content second, and throws DecodeError with the path it was given. Arrays add the
 * element index to that path and RecordReader adds the key, so the error names the innermost value
 * that failed. Reading does not clamp or repair: a value is taken as stored or refused.
 */
#include "core/model/json_record.h"

#include <cmath>
#include <limits>

namespace corvelle {

namespace JsonValues {

void throwTypeMismatch(const QString &path, const char *expected)
{
    throw DecodeError(QStringLiteral("Expected %1").arg(QLatin1String(expected)), path);
}

void throwNonFinite()
{
    throw EncodeError(QStringLiteral("Couldn't write a number that is not finite."));
}

double decodeDouble(const QJsonValue &value, const QString &path)
{
    if (!value.isDouble())
        throwTypeMismatch(path, "a number");
    const double number = value.toDouble();
    if (!std::isfinite(number))
        throw DecodeError(QStringLiteral("A number is not finite"), path);
    return number;
}

QJsonValue encodeDouble(double value)
{
    if (!std::isfinite(value))
        throwNonFinite();
    return QJsonValue(value);
}

qint64 decodeInteger(const QJsonValue &value, const QString &path)
{
    // Called only for its checks on type and finiteness. The double is dropped because it cannot
    // hold every 64-bit integer exactly.
    decodeDouble(value, path);
    // Qt keeps integers that fit in 64 bits exactly, up to the largest one, and gives the default for a
    // fraction or a number out of range; two different defaults tell those apart.
    const qint64 number = value.toInteger(0);
    // For example, 7 gives 7 both times and passes, while 2.5 gives 0 and then 1 and is refused.
    if (number != value.toInteger(1))
        throwTypeMismatch(path, "an integer");
    return number;
}

std::optional<QUuid> parseUuid(const QString &text)
{
    // QUuid::fromString also accepts the form in braces, which is 38 characters long and is turned
    // away here.
    if (text.size() != 36)
        return std::nullopt;
    // Dashes must stand exactly at the borders of the 8-4-4-4-12 groups, with hex digits
    // everywhere else.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (dash ? c != '-' : !hex)
            return std::nullopt;
    }
    const QUuid uuid = QUuid::fromString(text);
    // A failed parse gives a null UUID, which is also the correct result for the all-zero text, so
    // the text itself tells the two apart.
    if (uuid.isNull() && text != QLatin1String("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return uuid;
}

QUuid decodeUuid(const QJsonValue &value, const QString &path)
{
    if (!value.isString())
        throwTypeMismatch(path, "a UUID text");
    const std::optional<QUuid> uuid = parseUuid(value.toString());
    if (!uuid)
        throw DecodeError(QStringLiteral("Bad UUID ") + value.toString(), path);
    return *uuid;
}

QString encodeUuid(const QUuid &uuid)
{
    // Qt writes the hex digits in lower case; the stored form is upper case.
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

QJsonArray decodeArray(const QJsonValue &value, const QString &path, qsizetype expectedSize)
{
    if (!value.isArray())
        throwTypeMismatch(path, "an array");
    QJsonArray array = value.toArray();
    // A negative expectedSize, the default, accepts any length, including an empty array.
    if (expectedSize >= 0 && array.size() != expectedSize)
        throw DecodeError(QStringLiteral("Expected %1 elements").arg(expectedSize), path);
    return array;
}

double decodeArrayNumber(const QJsonArray &array, qsizetype index, const QString &path)
{
    // An index past the end yields an undefined value, which then fails as not being a number.
    return decodeDouble(array.at(index), path + QLatin1Char('[') + QString::number(index) + QLatin1Char(']'));
}

} // namespace JsonValues

int JsonCodec<int>::decode(const QJsonValue &value, const QString &path)
{
    const qint64 number = JsonValues::decodeInteger(value, path);
    // Checked before narrowing: 3000000000 fits in qint64 but not in int, and the cast would
    // change it.
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        JsonValues::throwTypeMismatch(path, "a smaller integer");
    return int(number);
}

Point JsonCodec<Point>::decode(const QJsonValue &value, const QString &path)
{
    const QJsonArray array = JsonValues::decodeArray(value, path, 2);
    return { JsonValues::decodeArrayNumber(array, 0, path), JsonValues::decodeArrayNumber(array, 1, path) };
}

QJsonValue JsonCodec<Point>::encode(const Point &value)
{
    return QJsonArray { JsonValues::encodeDouble(value.x), JsonValues::encodeDouble(value.y) };
}

Size JsonCodec<Size>::decode(const QJsonValue &value, const QString &path)
{
    const QJsonArray array = JsonValues::decodeArray(value, path, 2);
    return { JsonValues::decodeArrayNumber(array, 0, path), JsonValues::decodeArrayNumber(array, 1, path) };
}

QJsonValue JsonCodec<Size>::encode(const Size &value)
{
    return QJsonArray { JsonValues::encodeDouble(value.width), JsonValues::encodeDouble(value.height) };
}

Rect JsonCodec<Rect>::decode(const QJsonValue &value, const QString &path)
{
    // The outer pair is origin and size: [[10, 20], [300, 200]] gives x 10, y 20, width 300,
    // height 200. A bad height under "frame" is reported at frame[1][1]. Negative sizes are kept
    // as they are.
    const QJsonArray array = JsonValues::decodeArray(value, path, 2);
    const Point origin = JsonCodec<Point>::decode(array.at(0), path + QStringLiteral("[0]"));
    const Size size = JsonCodec<Size>::decode(array.at(1), path + QStringLiteral("[1]"));
    return { origin.x, origin.y, size.width, size.height };
}

QJsonValue JsonCodec<Rect>::encode(const Rect &value)
{
    return QJsonArray { JsonCodec<Point>::encode(value.origin()), JsonCodec<Size>::encode(value.size()) };
}

RecordReader::RecordReader(const QJsonValue &value, QString path)
    : m_path(std::move(path))
{
    if (!value.isObject())
        JsonValues::throwTypeMismatch(m_path, "an object");
    // The reader keeps its own object, so the value passed in need not outlive it.
    m_object = value.toObject();
}

bool RecordReader::has(const char *key) const
{
    const QJsonValue v = value(key);
    return !v.isNull() && !v.isUndefined();
}

QJsonValue RecordReader::value(const char *key) const
{
    // A missing key gives an undefined value and a stored null gives a null one; callers test for
    // both to treat them alike.
    return m_object.value(QLatin1String(key));
}

QString RecordReader::pathOf(const char *key) const
{
    // At the top level the path is empty and the key stands alone, without a leading dot; below
    // it, "clips[0]" and "recordedAt" give "clips[0].recordedAt".
    return m_path.isEmpty() ? QLatin1String(key) : m_path + QLatin1Char('.') + QLatin1String(key);
}

} // namespace corvelle
