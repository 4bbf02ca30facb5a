#include "core/storage/event_journal.h"

#include "core/model/json_coder.h"
#include "core/storage/atomic_file.h"
#include "core/storage/bundle_path.h"
#include "core/storage/project_bundle.h"
#include "core/storage/storage_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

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
    const std::optional<QByteArray> bytes = AtomicFile::readWhole(journalPath, nullptr, maxEventsFileBytes);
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

EventLog decodeLog(const QByteArray &bytes)
{
    return EventLog::fromJson(JsonCoder::decodeObject(bytes));
}

} // namespace EventJournal

namespace {

std::optional<EventLog> readLogFile(const std::optional<QString> &path)
{
    const std::optional<QByteArray> bytes = path ? AtomicFile::readWhole(*path, nullptr, maxEventsFileBytes) : std::nullopt;
    if (!bytes)
        return std::nullopt;
    try {
        return EventJournal::decodeLog(*bytes);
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
    if (clips.isEmpty() || (clips.size() == 1 && atRoot(clips.first())))
        return readEvents();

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
            for (InputEvent event : std::as_const(log->events)) {
                event.t += offset;
                joined.append(event);
            }
        }
        offset += std::max(clip.duration, 0.0);
    }
    return EventLog(joined);
}

} // namespace corvelle
