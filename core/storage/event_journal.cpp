#include "core/storage/event_journal.h"

#include "core/model/json_coder.h"
#include "core/storage/atomic_file.h"
#include "core/storage/bundle_path.h"
#include "core/storage/project_bundle.h"
#include "core/storage/storage_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace corvelle {

namespace EventJournal {

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Whether a non-empty file's last byte is not a line feed: a batch written before was cut off.
bool endsMidLine(int fd)
{
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size <= 0)
        return false;
    char last = '\n';
    return ::pread(fd, &last, 1, size - 1) == 1 && last != '\n';
}

} // namespace

void appendLines(const QList<InputEvent> &events, const QString &journalPath)
{
    if (events.isEmpty())
        return;
    QByteArray buffer;
    for (const InputEvent &event : events) {
        buffer += JsonCoder::encodeCompact(event.toJson());
        buffer += '\n';
    }

    const QByteArray name = QFile::encodeName(journalPath);
    const int fd = ::open(name.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    const QString fileName = QFileInfo(journalPath).fileName();
    if (fd < 0)
        throw FileSystemError(QStringLiteral("Couldn't open %1. %2").arg(fileName, systemReason(errno)));
    if (endsMidLine(fd))
        buffer.prepend('\n');
    qsizetype written = 0;
    while (written < buffer.size()) {
        const ssize_t n = ::write(fd, buffer.constData() + written, size_t(buffer.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            throw FileSystemError(QStringLiteral("Couldn't write %1. %2").arg(fileName, systemReason(error)));
        }
        written += n;
    }
    ::close(fd);
}

QList<InputEvent> decodeLines(const QByteArray &bytes)
{
    QList<InputEvent> events;
    qsizetype from = 0;
    while (from < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', from);
        if (end < 0)
            end = bytes.size();
        const QByteArray line = bytes.mid(from, end - from);
        from = end + 1;
        if (line.isEmpty())
            continue;
        try {
            events.append(InputEvent::fromJson(JsonCoder::decodeObject(line)));
        } catch (const Error &) {
            // A line that does not decode is lost alone.
        }
    }
    return events;
}

std::optional<QList<InputEvent>> tryRead(const QString &journalPath)
{
    const QFileInfo info(journalPath);
    if (!info.exists())
        return QList<InputEvent> {};
    const std::optional<QByteArray> bytes = AtomicFile::readWhole(journalPath, nullptr, maxFileBytes);
    if (!bytes)
        return std::nullopt;
    return decodeLines(*bytes);
}

QList<InputEvent> read(const QString &journalPath)
{
    return tryRead(journalPath).value_or(QList<InputEvent> {});
}

QByteArray encodeLog(const EventLog &log)
{
    return JsonCoder::encodeCompact(log.toJson());
}

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Walks events.json's text as the recorder writes it, one event at a time, so a long recording is never
// held as a whole JSON document next to its events (which took several times the file's size). Anything
// it does not expect gives nothing, and the whole-document reading then decides, with its own errors.
// The text comes a piece at a time from `read` (bytes into a buffer, 0 at the end, -1 on a failure), so a
// file's text is never held whole beside its events; `expectedEvents` is how many to make room for.
class LogScanner {
public:
    using Reader = std::function<qsizetype(char *buffer, qsizetype size)>;

    LogScanner(Reader read, qsizetype pieceBytes, qsizetype expectedEvents)
        : m_read(std::move(read))
        , m_pieceBytes(pieceBytes)
        , m_expected(expectedEvents)
    {
    }

    // Whether reading the file failed (the scan then gave nothing).
    bool readFailed() const { return m_readFailed; }

    std::optional<EventLog> scan()
    {
        QByteArray others = "{";
        bool sawEvents = false;
        QList<InputEvent> events;
        if (!take('{'))
            return std::nullopt;
        if (!take('}')) {
            do {
                const std::optional<QByteArray> key = plainKey();
                if (!key || !take(':'))
                    return std::nullopt;
                if (*key == "events") {
                    if (sawEvents || !scanEvents(events))
                        return std::nullopt;
                    sawEvents = true;
                } else {
                    skipSpace();
                    const qsizetype from = m_at;
                    if (!skipValue())
                        return std::nullopt;
                    if (others.size() > 1)
                        others += ',';
                    others += '"' + *key + "\":" + QByteArray(m_data + from, m_at - from);
                }
            } while (take(','));
            if (!take('}'))
                return std::nullopt;
        }
        skipSpace();
        if (more() || !sawEvents || m_readFailed)
            return std::nullopt;
        // The record's other keys (the format version) are read as the whole-document reading does.
        others += ",\"events\":[]}";
        try {
            EventLog log = EventLog::fromJson(JsonCoder::decodeObject(others));
            log.events = std::move(events);
            return log;
        } catch (const Error &) {
            return std::nullopt;
        }
    }

private:
    const char *m_data = nullptr;
    qsizetype m_size = 0;
    qsizetype m_at = 0;
    // The text read so far from the last dropped point on, and where it comes from.
    Reader m_read;
    qsizetype m_pieceBytes;
    qsizetype m_expected;
    QByteArray m_buffer;
    bool m_eof = false;
    bool m_readFailed = false;

    // Whether there is a byte at m_at, reading the next piece of the file when needed. Offsets stay
    // valid: the buffer only grows here.
    bool more()
    {
        return m_at < m_size || fill(m_at + 1);
    }

    // Whether the `count` bytes from m_at are there, reading on as needed.
    bool have(qsizetype count)
    {
        return m_size - m_at >= count || fill(m_at + count);
    }

    bool fill(qsizetype wanted)
    {
        while (!m_eof && m_size < wanted) {
            const qsizetype old = m_buffer.size();
            m_buffer.resize(old + m_pieceBytes);
            const qsizetype n = m_read(m_buffer.data() + old, m_pieceBytes);
            if (n < 0)
                m_readFailed = true;
            if (n <= 0)
                m_eof = true;
            m_buffer.resize(old + std::max<qsizetype>(n, 0));
            m_data = m_buffer.constData();
            m_size = m_buffer.size();
        }
        return m_size >= wanted;
    }

    // Forgets the text before m_at once enough of it has been read; only between events, where no
    // offset into the buffer is held.
    void dropRead()
    {
        if (m_at < 4 * m_pieceBytes)
            return;
        m_buffer.remove(0, m_at);
        m_data = m_buffer.constData();
        m_size = m_buffer.size();
        m_at = 0;
    }

    void skipSpace()
    {
        while (more() && isSpace(m_data[m_at]))
            ++m_at;
    }

    bool take(char c)
    {
        skipSpace();
        if (more() && m_data[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    // A key without escapes; nothing for any other.
    std::optional<QByteArray> plainKey()
    {
        if (!take('"'))
            return std::nullopt;
        const qsizetype from = m_at;
        while (more() && m_data[m_at] != '"') {
            if (m_data[m_at] == '\\' || uchar(m_data[m_at]) < 0x20)
                return std::nullopt;
            ++m_at;
        }
        if (!more())
            return std::nullopt;
        return QByteArray(m_data + from, m_at++ - from);
    }

    bool skipString()
    {
        ++m_at; // the opening quote
        while (more()) {
            const char c = m_data[m_at++];
            if (c == '"')
                return true;
            if (c == '\\')
                ++m_at;
        }
        return false;
    }

    // Past one value, nested or not; its validity is left to the JSON parser that reads it.
    bool skipValue()
    {
        int depth = 0;
        while (more()) {
            const char c = m_data[m_at];
            if (c == '"') {
                if (!skipString())
                    return false;
            } else if (c == '{' || c == '[') {
                ++depth;
                ++m_at;
            } else if (c == '}' || c == ']') {
                if (depth == 0)
                    return true;
                --depth;
                ++m_at;
            } else if (c == ',' && depth == 0) {
                return true;
            } else {
                ++m_at;
            }
            if (depth == 0 && (c == '}' || c == ']' || c == '"'))
                return true;
        }
        return depth == 0;
    }

    bool scanEvents(QList<InputEvent> &events)
    {
        if (!take('['))
            return false;
        if (take(']'))
            return true;
        // Room for every event at once: growing the list step by step would copy it and leave it up to
        // twice its size.
        events.reserve(m_expected);
        do {
            skipSpace();
            dropRead();
            if (!more() || m_data[m_at] != '{')
                return false;
            const qsizetype from = m_at;
            if (std::optional<InputEvent> event = plainEvent()) {
                events.append(*std::move(event));
                continue;
            }
            // Anything unusual in an event (escapes, other keys, another type) is read by the JSON parser.
            m_at = from;
            if (!skipValue())
                return false;
            try {
                events.append(InputEvent::fromJson(
                    JsonCoder::decodeObject(QByteArray::fromRawData(m_data + from, m_at - from))));
            } catch (const Error &) {
                return false;
            }
        } while (take(','));
        return take(']');
    }

    // A JSON number's text, checked against JSON's grammar.
    std::optional<std::pair<qsizetype, qsizetype>> numberText()
    {
        skipSpace();
        const qsizetype from = m_at;
        const auto digits = [&] {
            const qsizetype start = m_at;
            while (more() && m_data[m_at] >= '0' && m_data[m_at] <= '9')
                ++m_at;
            return m_at - start;
        };
        if (more() && m_data[m_at] == '-')
            ++m_at;
        const qsizetype first = m_at;
        const qsizetype whole = digits();
        if (whole == 0 || (whole > 1 && m_data[first] == '0'))
            return std::nullopt;
        if (more() && m_data[m_at] == '.') {
            ++m_at;
            if (digits() == 0)
                return std::nullopt;
        }
        if (more() && (m_data[m_at] == 'e' || m_data[m_at] == 'E')) {
            ++m_at;
            if (more() && (m_data[m_at] == '+' || m_data[m_at] == '-'))
                ++m_at;
            if (digits() == 0)
                return std::nullopt;
        }
        return std::pair{from, m_at};
    }

    std::optional<double> finiteNumber()
    {
        const auto text = numberText();
        if (!text)
            return std::nullopt;
        double value = 0;
        const auto [end, error] = std::from_chars(m_data + text->first, m_data + text->second, value);
        if (error != std::errc() || end != m_data + text->second || !std::isfinite(value))
            return std::nullopt;
        return value;
    }

    // A small whole number written without fraction or exponent.
    std::optional<int> smallInteger()
    {
        const auto text = numberText();
        if (!text || text->second - text->first > 10)
            return std::nullopt;
        int value = 0;
        const auto [end, error] = std::from_chars(m_data + text->first, m_data + text->second, value);
        if (error != std::errc() || end != m_data + text->second)
            return std::nullopt;
        return value;
    }

    // Where the text of a string of printable ASCII without escapes lies.
    std::optional<std::pair<qsizetype, qsizetype>> plainSpan()
    {
        if (!take('"'))
            return std::nullopt;
        const qsizetype from = m_at;
        while (more() && m_data[m_at] != '"') {
            const uchar c = uchar(m_data[m_at]);
            if (c == '\\' || c < 0x20 || c >= 0x80)
                return std::nullopt;
            ++m_at;
        }
        if (!more())
            return std::nullopt;
        return std::pair{from, m_at++};
    }

    std::optional<QString> plainText()
    {
        const auto span = plainSpan();
        if (!span)
            return std::nullopt;
        return QString::fromLatin1(m_data + span->first, span->second - span->first);
    }

    bool takeNull()
    {
        skipSpace();
        if (have(4) && std::memcmp(m_data + m_at, "null", 4) == 0) {
            m_at += 4;
            return true;
        }
        return false;
    }

    // An event of the known keys with plain values, read without a JSON document; nothing for anything
    // else, so the JSON parser decides about it.
    std::optional<InputEvent> plainEvent()
    {
        if (!take('{'))
            return std::nullopt;
        InputEvent event;
        unsigned seen = 0;
        bool haveT = false, haveType = false;
        if (take('}'))
            return std::nullopt;
        do {
            const std::optional<std::pair<qsizetype, qsizetype>> key = plainSpan();
            if (!key || !take(':'))
                return std::nullopt;
            static constexpr std::string_view keys[] = {"t", "type", "x", "y", "button", "keyCode", "chars", "mods", "app"};
            const std::string_view name(m_data + key->first, size_t(key->second - key->first));
            int index = -1;
            for (int i = 0; i < 9; ++i) {
                if (name == keys[i])
                    index = i;
            }
            if (index < 0 || (seen & (1u << index)))
                return std::nullopt;
            seen |= 1u << index;
            if (index >= 2 && takeNull())
                continue; // null is absent
            switch (index) {
            case 0: {
                const auto t = finiteNumber();
                if (!t)
                    return std::nullopt;
                event.t = *t;
                haveT = true;
                break;
            }
            case 1: {
                const auto span = plainSpan();
                if (!span)
                    return std::nullopt;
                const std::string_view text(m_data + span->first, size_t(span->second - span->first));
                const auto &raw = EnumTraits<InputEventType>::raw;
                const auto found = std::find(raw.begin(), raw.end(), text);
                if (found == raw.end())
                    return std::nullopt;
                event.type = EnumTraits<InputEventType>::cases[size_t(found - raw.begin())];
                haveType = true;
                break;
            }
            case 2:
            case 3: {
                const auto value = finiteNumber();
                if (!value)
                    return std::nullopt;
                (index == 2 ? event.x : event.y) = *value;
                break;
            }
            case 4:
            case 5: {
                const auto value = smallInteger();
                if (!value)
                    return std::nullopt;
                (index == 4 ? event.button : event.keyCode) = *value;
                break;
            }
            case 6:
            case 8: {
                auto text = plainText();
                if (!text)
                    return std::nullopt;
                (index == 6 ? event.chars : event.app) = std::move(text);
                break;
            }
            case 7: {
                if (!take('['))
                    return std::nullopt;
                QStringList mods;
                if (!take(']')) {
                    do {
                        auto text = plainText();
                        if (!text)
                            return std::nullopt;
                        mods.append(*std::move(text));
                    } while (take(','));
                    if (!take(']'))
                        return std::nullopt;
                }
                event.mods = std::move(mods);
                break;
            }
            }
        } while (take(','));
        if (!take('}') || !haveT || !haveType)
            return std::nullopt;
        return event;
    }
};

} // namespace

EventLog decodeLog(const QByteArray &bytes)
{
    // Handed over in small pieces of an odd size, so the edges of the pieces a file is read in fall
    // everywhere in the text here, where tests and fuzzing read it.
    qsizetype at = 0;
    const auto read = [&](char *buffer, qsizetype size) {
        const qsizetype n = std::min(size, bytes.size() - at);
        std::memcpy(buffer, bytes.constData() + at, size_t(n));
        at += n;
        return n;
    };
    if (std::optional<EventLog> log = LogScanner(read, 61, qsizetype(bytes.count('{'))).scan())
        return *std::move(log);
    return EventLog::fromJson(JsonCoder::decodeObject(bytes));
}

QList<InputEvent> sanitized(QList<InputEvent> events, double duration)
{
    constexpr double reach = 10; // capture widths beyond each edge
    constexpr int maxButton = 31;
    constexpr qsizetype maxChars = 64;
    const double end = std::isfinite(duration) ? std::max(duration, 0.0) : 0.0;
    const auto outside = [end](const InputEvent &e) { return !(e.t >= 0 && e.t <= end); };
    events.removeIf(outside);
    for (InputEvent &e : events) {
        for (std::optional<double> *position : {&e.x, &e.y}) {
            if (*position)
                **position = std::clamp(**position, -reach, 1 + reach);
        }
        if (e.button && (*e.button < 0 || *e.button > maxButton))
            e.button.reset();
        if (e.chars && e.chars->size() > maxChars) {
            // Never half a surrogate pair.
            const qsizetype keep = e.chars->at(maxChars - 1).isHighSurrogate() ? maxChars - 1 : maxChars;
            e.chars->truncate(keep);
        }
    }
    return events;
}

} // namespace EventJournal

namespace {

// An open file descriptor, closed when it goes.
struct FileHandle {
    int fd = -1;
    ~FileHandle()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// How many '{' the file holds from its start: room for that many events is made before they are read.
std::optional<qsizetype> countBraces(int fd)
{
    std::vector<char> piece(size_t(1) << 20);
    qsizetype count = 0;
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, piece.data(), piece.size(), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return count;
        count += qsizetype(std::count(piece.data(), piece.data() + n, '{'));
        offset += n;
    }
}

// events.json read a piece at a time: a long recording's text is never held whole next to its events.
// A file the streaming reading does not take is read whole by the JSON parser, which decides.
std::optional<EventLog> readLogFile(const std::optional<QString> &path)
{
    if (!path)
        return std::nullopt;
    FileHandle file { ::open(QFile::encodeName(*path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) };
    struct stat info { };
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)
        || info.st_size > EventJournal::maxFileBytes)
        return std::nullopt;
    const std::optional<qsizetype> braces = countBraces(file.fd);
    if (!braces)
        return std::nullopt;
    {
        const auto read = [fd = file.fd](char *buffer, qsizetype size) {
            ssize_t n = 0;
            do
                n = ::read(fd, buffer, size_t(size));
            while (n < 0 && errno == EINTR);
            return qsizetype(n);
        };
        EventJournal::LogScanner scanner(read, qsizetype(1) << 20, *braces);
        if (std::optional<EventLog> log = scanner.scan())
            return log;
        if (scanner.readFailed())
            return std::nullopt;
    }
    const std::optional<QByteArray> bytes = AtomicFile::readWhole(*path, nullptr, EventJournal::maxFileBytes);
    if (!bytes)
        return std::nullopt;
    try {
        return EventLog::fromJson(JsonCoder::decodeObject(*bytes));
    } catch (const Error &) {
        return std::nullopt;
    }
}

// The folder part of a bundle-relative path; empty for the bundle root.
QString folderOf(const QString &relativePath)
{
    const qsizetype slash = relativePath.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    const QString folder = relativePath.left(slash);
    return QDir::cleanPath(folder) == QLatin1String(".") ? QString() : folder;
}

} // namespace

EventLog ProjectBundle::readEvents() const
{
    if (std::optional<EventLog> log = readLogFile(file(BundleFile::events)))
        return *log;
    const std::optional<QString> journal = file(BundleFile::eventsJournal);
    return EventLog(journal ? EventJournal::read(*journal) : QList<InputEvent> {});
}

void ProjectBundle::writeEvents(const EventLog &log) const
{
    const QByteArray bytes = EventJournal::encodeLog(log);
    AtomicFile::write(writableFile(BundleFile::events), bytes);
}

void ProjectBundle::finalizeEventJournal() const
{
    const std::optional<QString> journal = file(BundleFile::eventsJournal);
    if (!journal || !QFileInfo(*journal).exists())
        return;
    const std::optional<QList<InputEvent>> events = EventJournal::tryRead(*journal);
    if (!events)
        throw FileSystemError(QStringLiteral("Couldn't read events.jsonl. The journal was kept."));
    writeEvents(EventLog(*events));
    if (!QFile::remove(*journal))
        throw FileSystemError(QStringLiteral("Couldn't remove events.jsonl."));
}

EventLog ProjectBundle::readCombinedEvents(const QList<Clip> &clips) const
{
    const auto atRoot = [](const Clip &clip) { return folderOf(clip.eventsFile).isEmpty(); };
    if (clips.isEmpty())
        return readEvents();
    if (clips.size() == 1 && atRoot(clips.first())) {
        EventLog log = readEvents();
        log.events = EventJournal::sanitized(std::move(log.events), clips.first().duration);
        return log;
    }

    QList<InputEvent> joined;
    double offset = 0;
    bool rootTaken = false;
    for (const Clip &clip : clips) {
        std::optional<EventLog> log;
        if (atRoot(clip)) {
            // The root files belong to one recording only: a second root clip gets none of them.
            if (!rootTaken)
                log = readEvents();
            rootTaken = true;
        } else {
            log = readLogFile(file(clip.eventsFile));
        }
        if (log) {
            QList<InputEvent> events = EventJournal::sanitized(std::move(log->events), clip.duration);
            for (InputEvent &event : events) {
                event.t += offset;
                joined.append(std::move(event));
            }
        }
        offset += std::max(clip.duration, 0.0);
    }
    return EventLog(joined);
}

} // namespace corvelle
