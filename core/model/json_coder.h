#pragma once

#include "core/model/errors.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace corvelle {

// A stored document or record could not be read. description() is the bare reason ("Bad date …");
// codingPath() says where in the document it happened ("clips[0].recordedAt").
class DecodeError : public Error {
public:
    DecodeError(QString description, QString codingPath = {});

    const QString &description() const noexcept { return m_description; }
    const QString &codingPath() const noexcept { return m_codingPath; }

private:
    QString m_description;
    QString m_codingPath;
};

// A value could not be written, such as a number that is not finite (JSON has no form for it).
class EncodeError : public Error {
public:
    using Error::Error;
};

// The one JSON coder of project.json and the preset files, and the compact form of events.json and
// transcript.json. Qt keeps object members sorted by key, so every output has sorted keys.
namespace JsonCoder {

// Pretty-printed, one member per line, sorted keys. Throws EncodeError when any number is not finite.
QByteArray encodePretty(const QJsonObject &object);

// One line, sorted keys. Throws EncodeError when any number is not finite.
QByteArray encodeCompact(const QJsonObject &object);

// Parses a document whose top level must be an object. Throws DecodeError for malformed JSON
// (Qt also rejects numbers that overflow, such as 1e999), another top level, or a non-finite number.
QJsonObject decodeObject(const QByteArray &bytes);

// yyyy-MM-ddTHH:mm:ss.SSSZ in UTC, milliseconds kept.
QString formatDate(const QDateTime &date);

// RFC 3339 date-time with or without a fraction, with "Z" or a ±hh:mm offset. Digits of the
// fraction beyond milliseconds are cut. Nothing when the text is no such date.
std::optional<QDateTime> tryParseDate(const QString &text);

// As tryParseDate, but throws DecodeError("Bad date " + text) at codingPath.
QDateTime parseDate(const QString &text, const QString &codingPath = {});

} // namespace JsonCoder

} // namespace corvelle
