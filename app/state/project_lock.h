#pragma once

#include <QLockFile>
#include <QString>

#include <memory>
#include <optional>

namespace corvelle {

// BundleFile::windowLock in the bundle of an open project: a second Wendlow (another user's, another display's)
// would otherwise open it too, and the last save would silently discard the other's edits. Shared
// within the process, whose documents may open one bundle again. A lock whose process is gone is
// taken over; a bundle where no lock can be made (read-only) opens without one. A window.lock that is
// not a regular file (a FIFO, a folder, a symlink) is refused untouched: neither read nor followed.
// The developer commands that write a bundle (-labedit, -relink) take the same lock for their run, so
// they never write under a window that would save its own project over theirs.
class ProjectLock {
public:
    enum class Refusal {
        // Another live process holds it.
        held,
        // Something other than a regular file is in its place.
        notRegularFile,
    };
    struct Outcome {
        // Null when no lock could be made (a read-only bundle, a bundle that does not exist) or refused.
        std::shared_ptr<ProjectLock> lock;
        std::optional<Refusal> refusal;
    };

    // The bundle's lock, taken now or shared with its holder in this process. GUI thread only.
    static Outcome take(const QString &bundleFolder);
    // The bundle's lock for one run of a command, shared with nobody; any thread.
    static Outcome takeUnshared(const QString &bundleFolder);

    // Gives up every lock of the process, for an exit that runs no destructors.
    static void releaseAll();

    explicit ProjectLock(const QString &path);

private:
    static Outcome takeAt(const QString &canonicalBundle);

    QLockFile m_file;
};

} // namespace corvelle
