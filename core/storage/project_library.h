#pragma once

#include "core/model/errors.h"
#include "core/storage/project_bundle.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QSettings;

namespace corvelle {

class LibraryError : public Error {
public:
    enum class Kind { alreadyInProject, missingClipFiles, projectNotFound, emptyName };

    static LibraryError alreadyInProject(const QString &projectName); // "That clip is already in <name>."
    static LibraryError missingClipFiles(
        const QString &clipName); // "The recording for <name> is missing from disk."
    static LibraryError projectNotFound(const QString &projectName); // "Couldn't find <name>."
    static LibraryError emptyName(); // "A project needs a name."

    Kind kind() const noexcept { return m_kind; }
    bool operator==(const LibraryError &other) const
    {
        return m_kind == other.m_kind && message() == other.message();
    }

private:
    LibraryError(Kind kind, QString message);
    Kind m_kind;
};

// Hands a file or folder to the trash; throws on failure. Callers inject it so tests can make it fail.
using Trasher = std::function<void(const QString &path)>;

// The library folder in which all project bundles live side by side, and the operations on it.
namespace ProjectLibrary {

inline const QString directoryDefaultsKey = QStringLiteral("recordingsDirectory");

// A library folder that takes precedence over everything else; set only by the developer tools.
void setDirectoryOverride(std::optional<QString> folder);
std::optional<QString> directoryOverride();

// A folder the library lists in place of defaultDirectory(), set by the developer harness for its sample
// library. Only the listing follows it: takes, imports and the demo still go to defaultDirectory(), so a
// take made after a harness run never lands in the folder the next run empties.
void setListingOverride(std::optional<QString> folder);
std::optional<QString> listingOverride();
// The listing override, else defaultDirectory().
QString listingDirectory();

// The Videos folder followed by "Wendlow".
QString moviesDirectory();
// The override, else a non-empty text under "recordingsDirectory", else moviesDirectory(). Creates nothing.
QString defaultDirectory();
QString defaultDirectory(const QSettings &defaults);

// The entries named "*.corvelle" (files too), most recently modified first; stable. Never fails.
QList<ProjectBundle> listBundles(const QString &folder);
// The bundle's project, or nothing when its project.json is missing, unreadable or undecodable.
std::optional<Project> tryReadProject(const ProjectBundle &bundle);
// The bundles whose project is still in status recording, in listing order. Never fails.
QList<ProjectBundle> interruptedBundles(const QString &folder);

// Stores the trimmed name in project.json (the folder keeps its name) and returns it. Throws
// LibraryError::emptyName before touching anything, or what reading and writing throw.
QString rename(const ProjectBundle &bundle, const QString &newName);
// Copies the bundle next to itself as "<name> copy" (then " copy 2", ...) with a new id, that name and a new
// creation date. A failure removes the copy again, so no two projects share an id.
// Throws FileSystemError with the system's reason alone.
ProjectBundle duplicate(const ProjectBundle &bundle);
// Removes the hidden half-made copies that a duplicate killed halfway left in the folder (those of
// a process still running stay). Never fails.
void removeLeftovers(const QString &folder);
void moveToTrash(const ProjectBundle &bundle, const Trasher &trasher);

// The transcript's words, lower-cased and joined by single spaces, for searching; empty without one.
QString transcriptText(const ProjectBundle &bundle);

} // namespace ProjectLibrary

} // namespace corvelle
