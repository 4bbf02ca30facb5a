#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace corvelle {

// One timed word, in seconds from the start of the transcribed audio file.
struct TranscriptWord {
    QString text;
    double start = 0;
    double duration = 0;
    // Added by the transcriber for a voiced stretch between recognised words.
    bool inferred = false;

    TranscriptWord() = default;
    TranscriptWord(QString text, double start, double duration, bool inferred)
        : text(std::move(text))
        , start(start)
        , duration(duration)
        , inferred(inferred)
    {
    }

    double end() const { return start + duration; }

    // "text", "start" and "duration" required, "inferred" defaults to false.
    static TranscriptWord fromJson(const QJsonValue &value, const QString &path = {});
    QJsonObject toJson() const;
    bool operator==(const TranscriptWord &) const = default;
};

// Timed words of a project's speech, stored as transcript.json.
struct Transcript {
    static constexpr qint64 currentFormat = 2;

    // Kept as stored; a file without the key reads as 1 and is written back as 1.
    qint64 formatVersion = currentFormat;
    QString locale = QStringLiteral("en-US");
    QList<TranscriptWord> words;
    // Last path component of the transcribed audio file.
    std::optional<QString> source;

    Transcript() = default;
    Transcript(QList<TranscriptWord> words, QString locale, std::optional<QString> source);

    // The top level must be an object and formatVersion, locale and source must have their types
    // (DecodeError otherwise). A word that cannot be read is skipped and every other word kept, so a
    // later save never writes an empty transcript over the user's words; a "words" value that is no
    // array reads as no words.
    static Transcript fromJson(const QJsonValue &value, const QString &path = {});
    // Throws EncodeError when a number is not finite.
    QJsonObject toJson() const;
    bool operator==(const Transcript &) const = default;
};

} // namespace corvelle
