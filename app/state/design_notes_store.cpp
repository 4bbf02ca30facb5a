/*
 * Keeps design notes in memory and in a JSON file, and converts between the two. load() reads the
 * file and decodes it whole or not at all; addNote() loads first, appends, and has save() write
 * the complete list back. The store remembers the bytes it last read or wrote, so an unchanged
 * file is not decoded again. A file that cannot be decoded is marked unreadable, and the next save
 * moves it aside before writing a new one. Failures reach the caller as a reason text, and an
 * empty result means success.
 */
#include "app/state/design_notes_store.h"

#include "app/state/bundle_config.h"
#include "core/model/errors.h"
#include "core/model/json_record.h"
#include "core/storage/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <cerrno>
#include <cstdio>
#include <cmath>
#include <cstring>

namespace corvelle {

namespace DesignNotesFile {

namespace {

QString formatTimestamp(const QDateTime &time)
{
    // Fractions of a second are dropped, so a time survives a round trip through the file only if
    // it is a whole second.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

// Refuses the note if a required text is missing or has the wrong type, if the id is not a UUID or
// is the null one, or if the timestamp does not parse. Keys it does not know are ignored, and so
// are lost at the next save.
std::optional<DesignNote> decodeNote(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    // Each key looked up once: a file holds thousands of notes.
    const auto text = [&object](QLatin1StringView key, QString &field) {
        const QJsonValue found = object.value(key);
        if (!found.isString())
            return false;
        field = found.toString();
        return true;
    };
    DesignNote note;
    QString id, timestamp;
    if (!text(QLatin1StringView("id"), id) || !text(QLatin1StringView("window"), note.window)
        || !text(QLatin1StringView("view"), note.view) || !text(QLatin1StringView("element"), note.element)
        || !text(QLatin1StringView("note"), note.note) || !text(QLatin1StringView("timestamp"), timestamp)
        || !text(QLatin1StringView("status"), note.status))
        return std::nullopt;
    note.id = QUuid::fromString(id);
    if (note.id.isNull())
        return std::nullopt;
    const std::optional<QDateTime> parsed = parseTimestamp(timestamp);
    if (!parsed)
        return std::nullopt;
    note.timestamp = *parsed;
    // Absent and null differ here: a missing reply is fine, but a null is defined without being a
    // string, so it refuses the note. The same holds for x and y below.
    if (const QJsonValue reply = object.value(QLatin1StringView("reply")); !reply.isUndefined()) {
        if (!reply.isString())
            return std::nullopt;
        note.reply = reply.toString();
    }
    for (const auto &[key, field] : { std::pair { QLatin1StringView("x"), &note.x }, std::pair { QLatin1StringView("y"), &note.y } }) {
        const QJsonValue number = object.value(key);
        if (number.isUndefined())
            continue;
        if (!number.isDouble())
            return std::nullopt;
        *field = number.toDouble();
    }
    return note;
}

} // namespace

std::optional<QDateTime> parseTimestamp(const QString &text)
{
    // "yyyy-MM-ddTHH:mm:ss" then "Z" or "±hh:mm", by position: a notes file holds thousands of them.
    if (text.size() != 20 && text.size() != 25)
        return std::nullopt;
    const auto number = [&text](qsizetype at, qsizetype digits) {
        int value = 0;
        for (qsizetype i = at; i < at + digits; ++i) {
            const QChar c = text[i];
            // -1 marks a character that is not a digit; no real value is negative, so the caller
            // can test for it afterwards.
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return -1;
            value = value * 10 + (c.unicode() - '0');
        }
        return value;
    };
    const auto is = [&text](qsizetype at, const char *any) {
        // A character outside Latin-1 becomes 0, which strchr finds at the end of `any`. The test
        // below 128 refuses such a character.
        return std::strchr(any, text[at].toLatin1()) != nullptr && text[at].unicode() < 128;
    };
    if (!is(4, "-") || !is(7, "-") || !is(10, "Tt") || !is(13, ":") || !is(16, ":"))
        return std::nullopt;
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // The digits may still name a day or time that does not exist, such as 30 February or
    // 24:00:00.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    if (text.size() == 20) {
        if (!is(19, "Zz"))
            return std::nullopt;
    } else {
        const int hours = number(20, 2), minutes = number(23, 2);
        if (!is(19, "+-") || !is(22, ":") || hours < 0 || minutes < 0 || hours > 23 || minutes > 59)
            return std::nullopt;
        // A zone ahead of UTC has a positive offset: 12:00:00+02:00 gives 7200 seconds, and the
        // result is 10:00:00 UTC.
        offsetSeconds = (hours * 3600 + minutes * 60) * (text[19] == QLatin1Char('-') ? -1 : 1);
    }
    if (offsetSeconds == 0)
        return QDateTime(date, time, Qt::UTC);
    return QDateTime(date, time, QTimeZone(offsetSeconds)).toUTC();
}

QByteArray encode(const QList<DesignNote> &notes)
{
    // Written out directly, byte for byte what QJsonDocument's indented form of the same array gives
    // (keys sorted, four spaces a level): building ten thousand QJsonObjects first took most of the
    // time of an added note. Texts needing escapes leave the plain path and are escaped by Qt itself.
    QByteArray json;
    // Reserves an estimate per note to avoid repeated regrowth; longer notes still fit, as the
    // array grows when needed.
    json.reserve(64 + notes.size() * 330);
    json += "[\n";
    const auto appendString = [&json](const QString &text) {
        bool plain = true;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            // Surrogates take the slow path even in valid pairs, so an emoji is written by Qt,
            // which also settles what becomes of a lone one.
            if (u < 0x20 || u == u'"' || u == u'\\' || QChar::isSurrogate(u)) {
                plain = false;
                break;
            }
        }
        if (plain) {
            json += '"';
            json += text.toUtf8();
            json += '"';
            return;
        }
        // Qt writes documents rather than bare strings, so the text goes into an array of one and
        // the outer brackets are cut off again.
        const QByteArray escaped = QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact);
        json += QByteArrayView(escaped).sliced(1, escaped.size() - 2); // inside "[" and "]"
    };
    const auto appendNumber = [&json](double value) {
        // As QJsonValue keeps a double and QJsonDocument writes it: whole numbers a double holds exactly
        // as integers, the rest shortest; JSON has no infinities.
        constexpr double exact = 9007199254740992.0; // 2^53
        if (!std::isfinite(value))
            json += "null";
        else if (value == std::trunc(value) && std::abs(value) <= exact)
            json += QByteArray::number(qint64(value));
        else
            json += QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
    };
    for (qsizetype i = 0; i < notes.size(); ++i) {
        const DesignNote &note = notes[i];
        // The keys below follow in alphabetical order, with reply, x and y left out when unset. A
        // new key has to go in at its sorted place to keep the output equal to Qt's.
        json += "    {\n        \"element\": ";
        appendString(note.element);
        json += ",\n        \"id\": ";
        appendString(JsonValues::encodeUuid(note.id));
        json += ",\n        \"note\": ";
        appendString(note.note);
        if (note.reply) {
            json += ",\n        \"reply\": ";
            appendString(*note.reply);
        }
        json += ",\n        \"status\": ";
        appendString(note.status);
        json += ",\n        \"timestamp\": ";
        appendString(formatTimestamp(note.timestamp));
        json += ",\n        \"view\": ";
        appendString(note.view);
        json += ",\n        \"window\": ";
        appendString(note.window);
        if (note.x) {
            json += ",\n        \"x\": ";
            appendNumber(*note.x);
        }
        if (note.y) {
            json += ",\n        \"y\": ";
            appendNumber(*note.y);
        }
        // The last note gets no comma. An empty list skips the loop and gives just the two
        // brackets on their own lines.
        json += i + 1 == notes.size() ? "\n    }\n" : "\n    },\n";
    }
    json += "]\n";
    return json;
}

std::optional<QList<DesignNote>> decode(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<DesignNote> notes;
    const QJsonArray array = document.array();
    notes.reserve(array.size());
    for (const QJsonValue &value : array) {
        // One bad note refuses the whole file. Skipping it instead would let the next save write
        // the list without it and lose it for good.
        std::optional<DesignNote> note = decodeNote(value);
        if (!note)
            return std::nullopt;
        notes.append(std::move(*note));
    }
    return notes;
}

QString defaultLocation()
{
    const std::optional<QString> configured = BundleConfig::value(BundleConfig::designNotesPathKey);
    // "$(" marks a build setting that was never substituted, "@DesignNotesPath@" an unconfigured template.
    if (configured && !configured->contains(QLatin1String("$(")) && *configured != QLatin1String("@DesignNotesPath@"))
        return *configured;
    return QDir::homePath() + QStringLiteral("/corvelle/design-notes.json");
}

} // namespace DesignNotesFile

namespace {

// Whether the notes' file decodes to the notes again: their texts are whole UTF-16 (a lone surrogate
// cannot pass through UTF-8) and their points finite.
bool readsBackEqual(const QList<DesignNote> &notes)
{
    // Timestamps are not checked here: this relies on addNote() cutting them to whole seconds,
    // which is all the file keeps.
    for (const DesignNote &note : notes) {
        for (const QString *text : { &note.window, &note.view, &note.element, &note.note, &note.status })
            if (!text->isValidUtf16())
                return false;
        if (note.reply && !note.reply->isValidUtf16())
            return false;
        if ((note.x && !std::isfinite(*note.x)) || (note.y && !std::isfinite(*note.y)))
            return false;
    }
    return true;
}

} // namespace

DesignNotesStore::DesignNotesStore(std::optional<QString> path, QObject *parent)
    : QObject(parent)
    , m_url(path ? *path : DesignNotesFile::defaultLocation())
    , m_now([] { return QDateTime::currentDateTimeUtc(); })
{
    // Nobody can be connected to the signals yet, so the first notes have to be read from the
    // store rather than awaited.
    load();
}

void DesignNotesStore::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    Q_EMIT activeChanged();
}

QList<DesignNote> DesignNotesStore::openNotes() const
{
    QList<DesignNote> open;
    for (const DesignNote &note : m_notes) {
        // The status is matched exactly, and the open notes keep their order in the file.
        if (note.status == QLatin1String("open"))
            open.append(note);
    }
    return open;
}

void DesignNotesStore::setDraft(std::optional<DesignNoteDraft> draft)
{
    if (m_draft == draft)
        return;
    m_draft = std::move(draft);
    Q_EMIT draftChanged();
}

void DesignNotesStore::setNotes(QList<DesignNote> notes)
{
    // Compares first, so reloading an unchanged file emits no signal.
    if (m_notes == notes)
        return;
    m_notes = std::move(notes);
    Q_EMIT notesChanged();
}

void DesignNotesStore::load()
{
    const QFileInfo info(m_url);
    // exists() follows links and is false for a dangling one, so the link itself is asked for too.
    // Without that, such a path would pass for a missing file and not be marked unreadable.
    const bool exists = info.exists() || info.isSymLink();
    std::optional<QList<DesignNote>> decoded;
    if (exists && !info.isDir()) {
        if (const std::optional<QByteArray> bytes = AtomicFile::readWhole(m_url)) {
            // The file as last read or written here decodes to the notes held: only a changed file is
            // decoded again, and then whole or not at all.
            if (m_fileBytes && *bytes == *m_fileBytes)
                decoded = m_notes;
            else
                decoded = DesignNotesFile::decode(*bytes);
            // Bytes are remembered only when they decoded, so the shortcut above cannot accept a
            // broken file.
            m_fileBytes = decoded ? bytes : std::nullopt;
        }
    }
    if (!decoded)
        m_fileBytes.reset();
    // A folder in the file's place holds no notes to lose; the save fails on it with its reason.
    m_fileUnreadable = exists && !info.isDir() && !decoded;
    // A missing file and an unreadable one both leave an empty list; only m_fileUnreadable tells
    // save() which it was.
    setNotes(decoded.value_or(QList<DesignNote>()));
}

std::optional<QString> DesignNotesStore::save()
{
    try {
        if (m_fileUnreadable) {
            // Keep what cannot be read: someone's notes and replies may be in it.
            const QFileInfo info(m_url);
            // The new name stays in the same folder, so the rename does not cross file systems.
            // For design-notes.json it reads like design-notes.unreadable-20240501-101500.json.
            const QString aside = info.dir().filePath(
                info.completeBaseName() + QStringLiteral(".unreadable-")
                + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".json"));
            // rename() would replace an existing file silently, hence the check before it. On
            // failure the flag stays set and nothing is written, so the unreadable file remains in
            // place.
            if (QFile::exists(aside) || ::rename(QFile::encodeName(m_url).constData(), QFile::encodeName(aside).constData()) != 0)
                return QFile::exists(aside) ? QStringLiteral("“%1” already exists.").arg(aside)
                                            : QString::fromLocal8Bit(std::strerror(errno));
            // Cleared as soon as the file is out of the way, so a retry after a failed write does
            // not try to move it again.
            m_fileUnreadable = false;
        }
        // Forgotten before the write: if that throws, the bytes on disk are no longer certain and
        // the next load must decode them.
        m_fileBytes.reset();
        const QByteArray bytes = DesignNotesFile::encode(m_notes);
        AtomicFile::write(m_url, bytes);
        // Bytes that would decode to something else are not remembered; otherwise load() would go
        // on serving the notes in memory as if they were the file's.
        if (readsBackEqual(m_notes))
            m_fileBytes = bytes;
    } catch (const Error &error) {
        return error.message();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return std::nullopt;
}

std::optional<QString> DesignNotesStore::addNote(const QString &text, const QString &element, QPointF point,
                                                 const QString &view)
{
    // Picks up what others changed in the file since the last read, such as replies. The save
    // below writes the complete list and would otherwise overwrite their changes.
    load();
    DesignNote note;
    note.id = QUuid::createUuid();
    note.view = view;
    note.element = element;
    note.note = text;
    QDateTime now = m_now().toUTC();
    // Drops the milliseconds, so the note in memory equals the one a later load decodes.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    note.timestamp = now;
    // The point is kept whole or not at all: one coordinate that is not finite leaves both unset.
    if (std::isfinite(point.x()) && std::isfinite(point.y())) {
        note.x = point.x();
        note.y = point.y();
    }
    const QList<DesignNote> before = m_notes;
    // Changes the list directly instead of through setNotes(), so that listeners hear of the note
    // only once it is on disk.
    m_notes.append(note);
    if (std::optional<QString> failure = save()) {
        // Takes the note back out, so memory does not show what the file lacks. The draft is left
        // alone, and the text can be submitted again.
        m_notes = before;
        return failure;
    }
    Q_EMIT notesChanged();
    setDraft(std::nullopt);
    return std::nullopt;
}

} // namespace corvelle
