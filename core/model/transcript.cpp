/*
 * Moves transcripts and their words to and from JSON records. Reading a transcript takes the
 * header fields first and then decodes the words one at a time, so that a failure stays with the
 * word that caused it. Writing puts out the stored format number as it is.
 */
#include "core/model/transcript.h"

#include "core/model/json_record.h"

namespace corvelle {

TranscriptWord TranscriptWord::fromJson(const QJsonValue &value, const QString &path)
{
    const RecordReader r(value, path);
    return { r.required<QString>("text"), r.required<double>("start"), r.required<double>("duration"),
        r.get<bool>("inferred", false) };
}

QJsonObject TranscriptWord::toJson() const
{
    return RecordWriter()
        .put("text", text)
        .put("start", start)
        .put("duration", duration)
        .put("inferred", inferred)
        .object();
}

// The format number is not a parameter: a transcript built here keeps the current one, while one
// read from a record without the key gets 1.
Transcript::Transcript(QList<TranscriptWord> words, QString locale, std::optional<QString> source)
    : locale(std::move(locale))
    , words(std::move(words))
    , source(std::move(source))
{
}

Transcript Transcript::fromJson(const QJsonValue &value, const QString &path)
{
    const RecordReader r(value, path);
    Transcript t;
    t.formatVersion = r.get<qint64>("formatVersion", 1);
    t.locale = r.get<QString>("locale", QStringLiteral("en-US"));
    t.source = r.optional<QString>("source");
    const QJsonValue words = r.value("words");
    if (words.isArray()) {
        const QJsonArray array = words.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            // The try block sits inside the loop, and decoding throws before the append, so a bad
            // word leaves no half-filled entry behind.
            try {
                t.words.append(TranscriptWord::fromJson(array.at(i),
                    r.pathOf("words") + QLatin1Char('[') + QString::number(i) + QLatin1Char(']')));
            } catch (const DecodeError &) {
                // One bad word must not cost the others.
            }
        }
    }
    return t;
}

QJsonObject Transcript::toJson() const
{
    return RecordWriter()
        .put("formatVersion", formatVersion)
        .put("locale", locale)
        .put("words", words)
        .put("source", source)
        .object();
}

} // namespace corvelle
