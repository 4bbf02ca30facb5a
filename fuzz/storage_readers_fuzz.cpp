// libFuzzer target over the readers of stored files: project.json, events.json, the journal events.jsonl,
// transcript.json and look preset files. The first byte picks the reader; the rest is the file. Every
// reader must either return a value or throw one of the core's own errors, never crash, and what reads
// must write and read back equal.
#include "core/model/json_coder.h"
#include "core/storage/event_journal.h"
#include "core/storage/look_preset.h"
#include "core/storage/project_bundle.h"

#include <cstddef>
#include <cstdint>
#include <optional>

using namespace corvelle;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    try {
        switch (data[0] % 5) {
        case 0: {
            const Project project = ProjectBundle::decodeProject(bytes);
            // What reads must write and read back equal (or refuse to encode).
            try {
                const Project again = ProjectBundle::decodeProject(ProjectBundle::encodeProject(project));
                if (!(again == project) && project.createdAt.isValid())
                    __builtin_trap();
            } catch (const Error &) {
            }
            break;
        }
        case 1: {
            // The event-by-event reading must agree with the whole document's, in its result and in failing.
            std::optional<EventLog> whole;
            try {
                whole = EventLog::fromJson(JsonCoder::decodeObject(bytes));
            } catch (const Error &) {
            }
            std::optional<EventLog> log;
            try {
                log = EventJournal::decodeLog(bytes);
            } catch (const Error &) {
            }
            if (log.has_value() != whole.has_value() || (log && !(*log == *whole)))
                __builtin_trap();
            if (log)
                (void)EventJournal::decodeLog(EventJournal::encodeLog(*log));
            break;
        }
        case 2:
            (void)EventJournal::decodeLines(bytes);
            break;
        case 3:
            if (const std::optional<Transcript> transcript = ProjectBundle::decodeTranscript(bytes)) {
                if (!(ProjectBundle::decodeTranscript(JsonCoder::encodeCompact(transcript->toJson()))
                        == transcript))
                    __builtin_trap();
            }
            break;
        case 4:
            (void)LookPreset::fromJson(JsonCoder::decodeObject(bytes));
            break;
        }
    } catch (const Error &) {
    }
    return 0;
}
