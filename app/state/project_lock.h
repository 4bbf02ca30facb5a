#pragma once

#include <QLockFile>
#include <QString>

#include <memory>
#include <optional>

namespace corvelle {

// BundleFile::windowLock in the bundle of an open project: a second Wendlow (another user's, another display's)
// would otherwise open it too, and the last save would silently discard the other's edits. Shared
// within the process, whose documents may open one bundle again. A lock whose process is gone is
// taken over; a bundle where no lock can be made (read-only) opens without one.
class ProjectLock {
public:
    // The bundle's lock, taken now or shared with its holder in this process; nothing when another
    // live process holds it.
    static std::optional<std::shared_ptr<ProjectLock>> take(const QString &bundleFolder);

    // Gives up every lock of the process, for an exit that runs no destructors.
    static void releaseAll();

    explicit ProjectLock(const QString &path);

private:
    QLockFile m_file;
};

} // namespace corvelle
