#pragma once

#include "core/model/edits.h"
#include "core/model/project.h"
#include "core/storage/project_bundle.h"
#include "core/storage/project_library.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace corvelle {

// A project that uses a clip.
struct ProjectRef {
    ProjectBundle bundle;
    QString name;

    bool operator==(const ProjectRef &) const = default;
};

inline size_t qHash(const ProjectRef &ref, size_t seed = 0) noexcept
{
    return qHashMulti(seed, ref.bundle.url, ref.name);
}

// Where a library clip's files can be read: the bundle holding them and the clip as stored there.
struct ClipSource {
    ProjectBundle bundle;
    Clip clip; // its paths are relative to `bundle`
    QString name;

    // The clip's folder inside the bundle ("clips/<UUID>"), empty for the bundle root.
    QString directory() const;
    // A file of the clip's folder, resolved inside the bundle; nothing when the name leads out of it.
    std::optional<QString> url(const QString &fileName) const;
    // thumbnail.jpg of the clip's folder, else of the bundle root, when one exists.
    std::optional<QString> thumbnailURL() const;

    bool operator==(const ClipSource &) const = default;
};

// One clip of the library, with every project that uses it as a recording or overlay item.
struct ClipEntry {
    Clip clip;
    QString name;
    ClipSource source;
    QList<ProjectRef> usedIn;

    QUuid id() const { return clip.id; }
    QDateTime date() const { return clip.recordedAt; }
    double duration() const { return clip.duration; }
    bool isUnused() const { return usedIn.isEmpty(); }

    bool operator==(const ClipEntry &) const = default;
};

// The disk space of a library: bundles without their spare-clip folders, and those folders.
struct StorageUsage {
    qint64 projectsBytes = 0;
    qint64 unusedBytes = 0;

    qint64 total() const { return projectsBytes + unusedBytes; }
    bool operator==(const StorageUsage &) const = default;
};

// The files that travel with a clip, and where they are.
namespace ClipFiles {

inline const QString clipsFolder = QStringLiteral("clips");

// The folder part of the clip's screenFile; empty for the bundle root.
QString directory(const Clip &clip);
// "clips/<UUID>" for an id, upper-case.
QString folderFor(const QUuid &id);
// Whether a bundle-relative folder has the form "clips/<UUID>", the only folders destructive steps touch.
bool isClipFolder(const QString &folder);
// Screen, camera, mic and system audio file names, then events.json, mic.clean.m4a, transcript.json and
// thumbnail.jpg; duplicates dropped.
QStringList fileNames(const Clip &clip);
// The clip with its file paths moved into a bundle-relative folder (may be empty); eventsFile becomes
// "<folder>/events.json".
Clip relocated(const Clip &clip, const QString &folder);
// Copies the clip's files into an absolute destination folder (made when missing). Each file is copied under
// a temporary name and renamed over an old one, so a failure leaves the old file; a file that already is the
// destination (same file) is left alone. Throws LibraryError::missingClipFiles when the screen file is
// missing, FileSystemError when copying fails.
void copyFiles(const ClipSource &source, const QString &destinationFolder);

} // namespace ClipFiles

namespace ClipLibrary {

// The outcome of replacing a clip in one project.
struct ReplaceResult {
    ProjectRef project;
    std::optional<QString> error; // the failure's user-facing text

    bool operator==(const ReplaceResult &) const = default;
};

// The library's name for recording `index` of a project: its own name; else for the first recording the
// project's name, for the others what was recorded.
QString recordingName(const Project &project, qsizetype index);

// Every clip of the library folder, newest recording first. Never fails.
QList<ClipEntry> entries(const QString &libraryFolder);
// The same from projects already read, in the folder's listing order (newest first).
struct ReadProject {
    ProjectBundle bundle;
    Project project;
};
QList<ClipEntry> entries(const QList<ReadProject> &projects);
// Makes the clip's files available in "clips/<id>" of the target and returns the clip with paths valid
// there. Writes no project.json.
Clip stage(const ClipSource &source, const ProjectBundle &target);
// Appends the clip to the target project's recordings (from its spare clips when it is one) and saves.
void add(const ClipSource &source, const ProjectBundle &target);
// A new bundle in the library folder holding the clip's files at its root, or nothing half-made.
ProjectBundle newProject(const ClipSource &source, const QString &libraryFolder);

// Replaces the recording with oldId by the source clip. The outgoing clip becomes a spare clip. Every
// step either completes or is undone: folders are moved aside, not removed, until project.json is saved.
void replace(const QUuid &oldId, const ClipSource &source, const ProjectBundle &bundle);
QList<ReplaceResult> replace(
    const QUuid &oldId, const ClipSource &source, const QList<ProjectBundle> &bundles);

// Never fails.
StorageUsage storageUsage(const QString &libraryFolder);
// Trashes the folders of spare clips and empties spareClips; returns how many spare clips were removed.
// A folder still used by a recording or overlay item, and a spare clip whose files lead outside its bundle
// or outside a "clips/<UUID>" folder, are never trashed (the latter stays listed and is not counted).
int removeUnusedClips(const QString &libraryFolder, const Trasher &trasher);

} // namespace ClipLibrary

// The edits fitted to a new duration of the (only) recording: trims, cuts, speed, zoom and layout segments
// that reach past it are cut back or dropped.
Edits clampedToDuration(const Edits &edits, double duration);

} // namespace corvelle
