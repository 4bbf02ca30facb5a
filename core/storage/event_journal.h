#pragma once

#include "core/model/input_event.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace corvelle {

// The input-event journal events.jsonl: one compact JSON object per line, appended while recording so a
// crash loses at most the batch not yet written. Lines are decoded one by one: a bad byte, a cut-off last
// line or a number that is not finite loses that line only.
namespace EventJournal {

// An events.json or journal larger than this (no recording comes near it) is not read at all: it reads
// as an unreadable file, before any of it is loaded.
constexpr qint64 maxFileBytes = qint64(1) << 30;

// Appends the events, one line each, in one write to the end of the file (O_APPEND), creating it when
// missing. An empty list touches nothing. Throws EncodeError before writing anything when an event has a
// non-finite number, FileSystemError when opening or writing fails. When an earlier write was cut off
// part-way, the batch starts on a new line so the lines after it stay readable.
void appendLines(const QList<InputEvent> &events, const QString &journalPath);

// The events in file order, not sorted. Never fails: a missing or unreadable file gives no events.
QList<InputEvent> read(const QString &journalPath);

// The same, but tells an input/output failure (nothing when the file exists and cannot be read) apart from
// an empty journal. A missing file gives an empty list.
std::optional<QList<InputEvent>> tryRead(const QString &journalPath);

// Decodes journal text line by line, skipping lines that do not decode.
QList<InputEvent> decodeLines(const QByteArray &bytes);

// events.json: compact with sorted keys. decodeLog throws DecodeError when any event fails to decode. It
// reads the events one by one into their records, without a JSON document of the whole file.
QByteArray encodeLog(const EventLog &log);
EventLog decodeLog(const QByteArray &bytes);

// The events of one recording of `duration` seconds as the frame road may use them: events outside
// [0, duration] are dropped, positions clamped to ten capture widths around the capture (-10..11),
// buttons outside 0..31 and any characters beyond the 64th dropped. A hand-edited or damaged file
// otherwise makes every frame's work grow with absurd values.
QList<InputEvent> sanitized(QList<InputEvent> events, double duration);

} // namespace EventJournal

} // namespace corvelle
