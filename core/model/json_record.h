#pragma once

#include "core/model/enum_strings.h"
#include "core/model/geometry.h"
#include "core/model/json_coder.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace corvelle {

// The stored-record conventions in one place. Keys are field names; a null value counts as missing;
// an absent optional field is left out; UUIDs are read only in their 36-character form (either case)
// and written in upper case; sizes, points and rects are arrays; enumerations use their exact raw
// strings; a value of the wrong JSON type or a number that is not finite fails the read.
//
// JsonCodec<T> codes one value. Records provide `static T fromJson(const QJsonValue &, const QString
// &path)` and `QJsonObject toJson() const` and are picked up by the primary template.
template <typename T> struct JsonCodec {
    static T decode(const QJsonValue &value, const QString &path) { return T::fromJson(value, path); }
    static QJsonValue encode(const T &value) { return value.toJson(); }
};

namespace JsonValues {
[[noreturn]] void throwTypeMismatch(const QString &path, const char *expected);
[[noreturn]] void throwNonFinite();
double decodeDouble(const QJsonValue &value, const QString &path);
QJsonValue encodeDouble(double value);
qint64 decodeInteger(const QJsonValue &value, const QString &path);
QUuid decodeUuid(const QJsonValue &value, const QString &path);
QString encodeUuid(const QUuid &uuid);
// Only the 36-character form, either case.
std::optional<QUuid> parseUuid(const QString &text);
double decodeArrayNumber(const QJsonArray &array, qsizetype index, const QString &path);
QJsonArray decodeArray(const QJsonValue &value, const QString &path, qsizetype expectedSize = -1);
} // namespace JsonValues

template <> struct JsonCodec<double> {
    static double decode(const QJsonValue &value, const QString &path)
    {
        return JsonValues::decodeDouble(value, path);
    }
    static QJsonValue encode(double value) { return JsonValues::encodeDouble(value); }
};

template <> struct JsonCodec<qint64> {
    static qint64 decode(const QJsonValue &value, const QString &path)
    {
        return JsonValues::decodeInteger(value, path);
    }
    static QJsonValue encode(qint64 value) { return QJsonValue(value); }
};

template <> struct JsonCodec<int> {
    static int decode(const QJsonValue &value, const QString &path);
    static QJsonValue encode(int value) { return QJsonValue(value); }
};

template <> struct JsonCodec<bool> {
    static bool decode(const QJsonValue &value, const QString &path)
    {
        if (!value.isBool())
            JsonValues::throwTypeMismatch(path, "a flag");
        return value.toBool();
    }
    static QJsonValue encode(bool value) { return QJsonValue(value); }
};

template <> struct JsonCodec<QString> {
    static QString decode(const QJsonValue &value, const QString &path)
    {
        if (!value.isString())
            JsonValues::throwTypeMismatch(path, "a text");
        return value.toString();
    }
    static QJsonValue encode(const QString &value) { return QJsonValue(value); }
};

template <> struct JsonCodec<QUuid> {
    static QUuid decode(const QJsonValue &value, const QString &path)
    {
        return JsonValues::decodeUuid(value, path);
    }
    static QJsonValue encode(const QUuid &value) { return JsonValues::encodeUuid(value); }
};

template <> struct JsonCodec<QDateTime> {
    static QDateTime decode(const QJsonValue &value, const QString &path)
    {
        if (!value.isString())
            JsonValues::throwTypeMismatch(path, "a date text");
        return JsonCoder::parseDate(value.toString(), path);
    }
    // An invalid date would be written as text that never reads back.
    static QJsonValue encode(const QDateTime &value)
    {
        if (!value.isValid())
            throw EncodeError(QStringLiteral("Couldn't write a date that is not set."));
        return JsonCoder::formatDate(value);
    }
};

template <> struct JsonCodec<Point> {
    static Point decode(const QJsonValue &value, const QString &path);
    static QJsonValue encode(const Point &value);
};

template <> struct JsonCodec<Size> {
    static Size decode(const QJsonValue &value, const QString &path);
    static QJsonValue encode(const Size &value);
};

template <> struct JsonCodec<Rect> {
    static Rect decode(const QJsonValue &value, const QString &path);
    static QJsonValue encode(const Rect &value);
};

template <StoredEnum E> struct JsonCodec<E> {
    static E decode(const QJsonValue &value, const QString &path)
    {
        if (!value.isString())
            JsonValues::throwTypeMismatch(path, "a text");
        const std::optional<E> result = enumFromRaw<E>(value.toString());
        if (!result)
            throw DecodeError(QStringLiteral("Unknown value ") + value.toString(), path);
        return *result;
    }
    static QJsonValue encode(E value) { return rawValue(value); }
};

template <typename T> struct JsonCodec<QList<T>> {
    static QList<T> decode(const QJsonValue &value, const QString &path)
    {
        const QJsonArray array = JsonValues::decodeArray(value, path);
        QList<T> result;
        result.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i)
            result.append(JsonCodec<T>::decode(
                array.at(i), path + QLatin1Char('[') + QString::number(i) + QLatin1Char(']')));
        return result;
    }
    static QJsonValue encode(const QList<T> &list)
    {
        QJsonArray array;
        for (const T &item : list)
            array.append(JsonCodec<T>::encode(item));
        return array;
    }
};

// Reads the members of one stored record; the three getters are the three kinds of field: required
// (strict records), defaulted (tolerant records) and optional (may be absent).
class RecordReader {
public:
    // Throws DecodeError unless value is an object.
    RecordReader(const QJsonValue &value, QString path);

    // Present and not null.
    bool has(const char *key) const;
    QJsonValue value(const char *key) const;
    QString pathOf(const char *key) const;

    template <typename T> T required(const char *key) const
    {
        const QJsonValue v = value(key);
        if (v.isNull() || v.isUndefined())
            throw DecodeError(QStringLiteral("Missing value"), pathOf(key));
        return JsonCodec<T>::decode(v, pathOf(key));
    }

    template <typename T> T get(const char *key, T fallback) const
    {
        const QJsonValue v = value(key);
        if (v.isNull() || v.isUndefined())
            return fallback;
        return JsonCodec<T>::decode(v, pathOf(key));
    }

    template <typename T> std::optional<T> optional(const char *key) const
    {
        const QJsonValue v = value(key);
        if (v.isNull() || v.isUndefined())
            return std::nullopt;
        return JsonCodec<T>::decode(v, pathOf(key));
    }

private:
    QJsonObject m_object;
    QString m_path;
};

// Builds the object of one stored record. Absent optional fields are left out.
class RecordWriter {
public:
    template <typename T> RecordWriter &put(const char *key, const T &value)
    {
        m_object.insert(QLatin1String(key), JsonCodec<T>::encode(value));
        return *this;
    }

    template <typename T> RecordWriter &put(const char *key, const std::optional<T> &value)
    {
        if (value)
            put(key, *value);
        return *this;
    }

    const QJsonObject &object() const { return m_object; }

private:
    QJsonObject m_object;
};

} // namespace corvelle
