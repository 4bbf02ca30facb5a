#pragma once

#include <QLockFile>
#include <QString>

#include <memory>
#include <optional>

namespace corvelle {
struct ProjectBundle;
class ProjectLock;
}

namespace corvelle::DevCommands {

// The locks a command that writes a bundle (-labedit, -relink) holds for its run. First
// project.json.lock, which orders the commands among themselves: a live holder is waited for a few
// seconds. Then the window's lock (ProjectLock): while a live Wendlow window has the project open the
// command writes nothing, since the window's next save would put its own project over the command's
// work; a dead holder's lock is taken over as the window does. A lock that is not a regular file is
// refused untouched; a bundle where no lock can be made (read-only) goes on unlocked and fails at its
// write as before.
class BundleWriteLock {
public:
    explicit BundleWriteLock(const ProjectBundle &bundle);
    ~BundleWriteLock();
    BundleWriteLock(const BundleWriteLock &) = delete;
    BundleWriteLock &operator=(const BundleWriteLock &) = delete;

    // Nothing once both are held, else why not ("“NAME” is open in a Wendlow window; close it first.").
    std::optional<QString> take();

private:
    QString m_bundle;
    QLockFile m_commands;
    std::shared_ptr<ProjectLock> m_window;
};

} // namespace corvelle::DevCommands
