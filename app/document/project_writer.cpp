/*
 * Saves project snapshots on a background thread without letting two writes overlap. submit()
 * leaves a snapshot in m_waiting for run() to pick up, while writeNow() writes on the caller's
 * thread; both paths claim m_busy under m_lock before writing and release it afterwards, and
 * m_changed wakes whoever waits for that. The write itself runs outside the lock, so a submit is
 * not held up by the disk.
 */
#include "app/document/project_writer.h"

#include "core/model/errors.h"

#include <exception>

namespace corvelle {

ProjectWriter::ProjectWriter(ProjectBundle bundle, WriteFunction write, Finished finished,
                             std::optional<Project> onDisk)
    : m_bundle(std::move(bundle))
    , m_write(std::move(write))
    , m_finished(std::move(finished))
    , m_onDisk(std::move(onDisk))
{
    // Started in the body, because run() uses the members initialised above at once.
    m_thread = std::thread([this] { run(); });
}

ProjectWriter::~ProjectWriter()
{
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void ProjectWriter::submit(quint64 generation, Project snapshot)
{
    {
        std::lock_guard lock(m_lock);
        m_waiting.emplace(generation, std::move(snapshot));
    }
    m_changed.notify_all();
}

QString ProjectWriter::writeNow(const Project &snapshot)
{
    {
        std::unique_lock lock(m_lock);
        // The waiting snapshot was submitted before this call; left in place, it would be written
        // afterwards and replace this one on disk.
        m_waiting.reset();
        m_changed.wait(lock, [this] { return !m_busy; });
        m_busy = true;
    }
    const QString error = write(snapshot);
    {
        std::lock_guard lock(m_lock);
        m_busy = false;
    }
    m_changed.notify_all();
    return error;
}

QString ProjectWriter::runWrite(const WriteFunction &write, const ProjectBundle &bundle, const Project &project)
{
    try {
        write(bundle, project);
        return {};
    } catch (const Error &error) {
        return error.message();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
}

QString ProjectWriter::write(const Project &snapshot)
{
    // Only the one who set m_busy gets here, so m_onDisk needs no lock.
    if (m_onDisk && *m_onDisk == snapshot)
        return {};
    const QString error = runWrite(m_write, m_bundle, snapshot);
    // A failed write leaves the old file (writes are atomic), so what it holds is still known.
    if (error.isEmpty())
        m_onDisk = snapshot;
    return error;
}

void ProjectWriter::run()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [this] { return (m_waiting && !m_busy) || (m_stopping && !m_waiting); });
        if (!m_waiting)
            return;
        auto [generation, snapshot] = std::move(*m_waiting);
        m_waiting.reset();
        m_busy = true;
        lock.unlock();
        const QString error = write(snapshot);
        // m_busy is still set here, so a callback that called writeNow() would wait for itself
        // forever.
        if (m_finished)
            m_finished(generation, error);
        lock.lock();
        m_busy = false;
        m_changed.notify_all();
    }
}

} // namespace corvelle
