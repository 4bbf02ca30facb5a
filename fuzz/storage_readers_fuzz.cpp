// libFuzzer target over the readers of the files a bundle holds: project.json, events.json, the journal
// events.jsonl and transcript.json. The first byte picks the reader; the rest is the file. Every reader
// must either return a value or throw one of the core's own errors, never crash.
#include "core/storage/event_journal.h"
#include "core/storage/project_bundle.h"

#include <cstddef>
#include <cstdint>

using namespace corvelle;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    try {
        switch (data[0] % 4) {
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
            const EventLog log = EventJournal::decodeLog(bytes);
            (void)EventJournal::decodeLog(EventJournal::encodeLog(log));
            break;
        }
        case 2:
            (void)EventJournal::decodeLines(bytes);
            break;
        case 3:
            (void)ProjectBundle::decodeTranscript(bytes);
            break;
        }
    } catch (const Error &) {
    }
    return 0;
}
