/*
 * Gathers the clips named by a library's projects and copies a clip's files from one bundle to
 * another. entries() folds recordings, overlay items and spare clips into one entry per clip id,
 * and the ClipSource in that entry tells where the files can be read. stage(), add() and
 * newProject() take such a source, bring the files over with copyFiles() where a copy is needed,
 * and point the clip's paths at the new place with relocated(). add() and newProject() write the
 * project only after the copy has succeeded. Nothing is remembered between calls.
 */
#include "core/storage/clip_library.h"

#include "core/model/recording_timeline.h"
#include "core/storage/bundle_path.h"
#include "core/storage/file_copy.h"
#include "core/storage/storage_error.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cstdio>

namespace corvelle {

namespace {

QString lastComponent(const QString &path)
{
    return path.section(QLatin1Char('/'), -1);
}

// An empty folder stands for the bundle root, so no slash is put in front; a leading slash would
// make the name absolute, which isSafeRelativeName() rejects.
QString joinPath(const QString &folder, const QString &name)
{
    return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
}

QString otherDisplayName(const Clip &clip)
{
    return clip.name.value_or(clip.sourceName);
}

} // namespace

QString ClipSource::directory() const
{
    return ClipFiles::directory(clip);
}

std::optional<QString> ClipSource::url(const QString &fileName) const
{
    return bundle.file(joinPath(directory(), fileName));
}

std::optional<QString> ClipSource::thumbnailURL() const
{
    // The clip's own folder is tried first. For a clip at the bundle root both candidates are the
    // same name.
    for (const QString &candidate : { joinPath(directory(), BundleFile::thumbnail), BundleFile::thumbnail }) {
        const std::optional<QString> path = bundle.file(candidate);
        if (path && QFileInfo(*path).isFile())
            return path;
    }
    return std::nullopt;
}

namespace ClipFiles {

QString directory(const Clip &clip)
{
    const qsizetype slash = clip.screenFile.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    const QString folder = clip.screenFile.left(slash);
    // "/screen.mp4" leaves an empty folder and "./screen.mp4" leaves "."; both are treated as the
    // bundle root.
    return folder.isEmpty() || folder == QLatin1String(".") ? QString() : folder;
}

// The upper-case form matters because stage() compares this text with the clip's stored folder
// letter by letter.
QString folderFor(const QUuid &id)
{
    return clipsFolder + QLatin1Char('/') + id.toString(QUuid::WithoutBraces).toUpper();
}

// fromString() also reads a UUID in braces, so the length of 36 limits the form to bare digits and
// hyphens. Either letter case passes; the null UUID and a path with a third part do not.
bool isClipFolder(const QString &folder)
{
    const QStringList parts = folder.split(QLatin1Char('/'));
    return parts.size() == 2 && parts[0] == clipsFolder && parts[1].size() == 36
        && !QUuid::fromString(parts[1]).isNull();
}

QStringList fileNames(const Clip &clip)
{
    QStringList names { lastComponent(clip.screenFile) };
    for (const std::optional<QString> &file : { clip.cameraFile, clip.micFile, clip.systemAudioFile }) {
        if (file)
            names.append(lastComponent(*file));
    }
    // These four are listed whether or not they exist, so callers check for each file on disk.
    names << BundleFile::events << BundleFile::micClean << BundleFile::transcript << BundleFile::thumbnail;
    names.removeDuplicates();
    return names;
}

Clip relocated(const Clip &clip, const QString &folder)
{
    Clip moved = clip;
    moved.screenFile = joinPath(folder, lastComponent(clip.screenFile));
    for (std::optional<QString> *file : { &moved.cameraFile, &moved.micFile, &moved.systemAudioFile }) {
        if (*file)
            **file = joinPath(folder, lastComponent(**file));
    }
    moved.eventsFile = joinPath(folder, BundleFile::events);
    return moved;
}

// Files already copied stay when a later one fails, so replace() and newProject() remove the whole
// destination themselves.
void copyFiles(const ClipSource &source, const QString &destinationFolder)
{
    // The screen file is the one file a clip cannot do without. It is checked before the folder is
    // made, so a missing one leaves nothing behind.
    const std::optional<QString> screen = source.url(lastComponent(source.clip.screenFile));
    if (!screen || !QFileInfo(*screen).isFile())
        throw LibraryError::missingClipFiles(source.name);
    if (!QDir().mkpath(destinationFolder))
        throw FileSystemError(
            QStringLiteral("Couldn't create the folder %1.").arg(QFileInfo(destinationFolder).fileName()));

    const QDir destination(destinationFolder);
    for (const QString &name : fileNames(source.clip)) {
        const std::optional<QString> from = source.url(name);
        if (!from || !QFileInfo(*from).isFile())
            continue;
        const QString to = destination.filePath(name);
        if (FileCopy::sameFile(*from, to))
            continue; // copying a clip onto itself
        // Copy first, then replace: a failed copy leaves the old file where it was.
        const QString temporary = destination.filePath(
            QStringLiteral(".copy-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        QString reason;
        if (!FileCopy::copyFile(*from, temporary, &reason))
            throw FileSystemError(QStringLiteral("Couldn't copy %1. %2").arg(name, reason));
        if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(to).constData()) != 0) {
            QFile::remove(temporary);
            throw FileSystemError(QStringLiteral("Couldn't copy %1.").arg(name));
        }
    }
}

} // namespace ClipFiles

namespace ClipLibrary {

QString recordingName(const Project &project, qsizetype index)
{
    const Clip &clip = project.clips.at(index);
    if (clip.name)
        return *clip.name;
    return index == 0 ? project.name : clip.sourceName;
}

QList<ClipEntry> entries(const QString &libraryFolder)
{
    QList<ReadProject> projects;
    for (const ProjectBundle &bundle : ProjectLibrary::listBundles(libraryFolder)) {
        if (std::optional<Project> read = ProjectLibrary::tryReadProject(bundle))
            projects.append({bundle, std::move(*read)});
    }
    return entries(projects);
}

QList<ClipEntry> entries(const QList<ReadProject> &projects)
{
    struct Record {
        Clip clip;
        QString name;
        ClipSource source;
        QList<ProjectRef> uses;
        // Tells whether source already points at a bundle that uses the clip; false while only a
        // spare copy is known.
        bool sourceFromUse = false;
    };
    QHash<QUuid, Record> records;
    QList<QUuid> order;

    const auto visitUse = [&](const ProjectRef &ref, const Clip &clip, const QString &name) {
        const ClipSource source { ref.bundle, clip, name };
        auto it = records.find(clip.id);
        if (it == records.end()) {
            records.insert(clip.id, Record { clip, name, source, { ref }, true });
            order.append(clip.id);
            return;
        }
        it->uses.append(ref);
        // removeUnusedClips() can trash a spare clip's folder, so a source taken from a spare
        // gives way to the first real use. Later uses leave it alone.
        if (!it->sourceFromUse) {
            it->source = source;
            it->sourceFromUse = true;
        }
    };

    for (const ReadProject &read : projects) {
        const ProjectBundle &bundle = read.bundle;
        const Project &project = read.project;
        if (project.status == ProjectStatus::recording)
            continue;
        const ProjectRef ref { bundle, project.name };
        for (qsizetype i = 0; i < project.clips.size(); ++i) {
            // Recordings without length are not listed but still count in the index, so
            // recordingName() gives only the true first recording the project's name.
            if (project.clips[i].duration > 0)
                visitUse(ref, project.clips[i], recordingName(project, i));
        }
        for (const OverlayLane &lane : std::as_const(project.overlayLanes)) {
            for (const OverlayItem &item : lane.items) {
                if (item.clip.duration > 0)
                    visitUse(ref, item.clip, otherDisplayName(item.clip));
            }
        }
        for (const Clip &spare : std::as_const(project.spareClips)) {
            // A spare adds no use. It makes an entry only when its id is not known yet, and an
            // entry that stays without uses is what isUnused() reports.
            if (spare.duration <= 0 || records.contains(spare.id))
                continue;
            records.insert(spare.id,
                Record { spare, otherDisplayName(spare),
                    ClipSource { bundle, spare, otherDisplayName(spare) }, {}, false });
            order.append(spare.id);
        }
    }

    QList<ClipEntry> result;
    for (const QUuid &id : std::as_const(order)) {
        const Record &record = records[id];
        result.append(ClipEntry { record.clip, record.name, record.source, record.uses });
    }
    // Stable, so clips with the same date keep the order in which they were met.
    std::stable_sort(result.begin(), result.end(),
        [](const ClipEntry &a, const ClipEntry &b) { return a.date() > b.date(); });
    return result;
}

Clip stage(const ClipSource &source, const ProjectBundle &target)
{
    const QString folder = ClipFiles::folderFor(source.clip.id);
    // Files already in the clip's own folder of this bundle need no copy, and a name the clip has
    // is kept. A clip at the root of the same bundle is still copied into its folder.
    if (source.bundle.url == target.url && ClipFiles::directory(source.clip) == folder) {
        Clip clip = source.clip;
        if (!clip.name)
            clip.name = source.name;
        return clip;
    }
    ClipFiles::copyFiles(source, target.writableFile(folder));
    Clip clip = ClipFiles::relocated(source.clip, folder);
    clip.name = source.name;
    return clip;
}

void add(const ClipSource &source, const ProjectBundle &target)
{
    Project project = target.readProject();
    for (const Clip &clip : std::as_const(project.clips)) {
        if (clip.id == source.clip.id)
            throw LibraryError::alreadyInProject(project.name);
    }
    Clip added;
    // A spare clip's files are already in the target, so it only changes lists: its stored paths
    // stay valid and nothing is copied.
    const auto spare = std::find_if(project.spareClips.begin(), project.spareClips.end(),
        [&](const Clip &clip) { return clip.id == source.clip.id; });
    if (spare != project.spareClips.end()) {
        added = *spare;
        project.spareClips.erase(spare);
        if (!added.name)
            added.name = source.name;
    } else {
        const QString folder = ClipFiles::folderFor(source.clip.id);
        ClipFiles::copyFiles(source, target.writableFile(folder));
        added = ClipFiles::relocated(source.clip, folder);
        added.name = source.name;
    }
    // appendRecording also turns a trimmed-off tail into a cut, so the new recording is not trimmed away,
    // and fits the canvas to a first recording.
    appendRecording(project, added);
    target.writeProject(project);
}

ProjectBundle newProject(const ClipSource &source, const QString &libraryFolder)
{
    const ProjectBundle bundle = ProjectBundle::create(libraryFolder, source.name);
    try {
        ClipFiles::copyFiles(source, bundle.url);
        Clip clip = ClipFiles::relocated(source.clip, QString());
        clip.name = source.name;
        Project project(source.name, clip);
        // The height is held at 1 or more so that a height of 0 does not divide by zero; 1920 by
        // 1080 gives about 1.78.
        project.look.canvasAspect
            = closestCanvasAspect(clip.pixelSize.width / std::max(clip.pixelSize.height, 1.0));
        bundle.writeProject(project);
    } catch (...) {
        // The bundle was made by this call, so it is removed whole, and the first error goes on to
        // the caller.
        QDir(bundle.url).removeRecursively();
        throw;
    }
    return bundle;
}

} // namespace ClipLibrary

} // namespace corvelle
