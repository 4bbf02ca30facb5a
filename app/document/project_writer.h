#pragma once

#include "core/model/project.h"
#include "core/storage/project_bundle.h"

#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace corvelle {

// The one thread that writes a document's project.json. It holds at most one waiting snapshot: a newer
// submit replaces a snapshot that has not started, so a stream of edits costs one write, and writes never
// overlap, so the last snapshot handed over is the one left on disk. A snapshot equal to what was last
// read or written is not written again: opening and closing a project leaves its file and mtime alone.
class ProjectWriter {
public:
    using WriteFunction = std::function<void(const ProjectBundle &, const Project &)>;
    // Called on the writer thread after each write: the snapshot's generation and the error message
    // (empty on success).
    using Finished = std::function<void(quint64 generation, const QString &error)>;

    // `onDisk`: the project as read from the file, when known.
    ProjectWriter(ProjectBundle bundle, WriteFunction write, Finished finished,
                  std::optional<Project> onDisk = std::nullopt);
    // Writes a waiting snapshot, then ends the thread.
    ~ProjectWriter();
    ProjectWriter(const ProjectWriter &) = delete;
    ProjectWriter &operator=(const ProjectWriter &) = delete;

    void submit(quint64 generation, Project snapshot);
    // Drops a waiting snapshot, waits for the write in flight and writes this one on the calling thread.
    // Returns the error message, empty on success. `finished` is not called for it.
    QString writeNow(const Project &snapshot);

    // Runs a write function and turns what it throws into the message of saveError.
    static QString runWrite(const WriteFunction &write, const ProjectBundle &bundle, const Project &project);

private:
    void run();
    // Writes unless the snapshot is what the file already holds; the writer is marked busy meanwhile.
    QString write(const Project &snapshot);

    ProjectBundle m_bundle;
    WriteFunction m_write;
    Finished m_finished;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::optional<std::pair<quint64, Project>> m_waiting;
    std::optional<Project> m_onDisk; // used only by whoever set m_busy
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace corvelle
