/*
 * Swaps one recording of a project for another clip, and measures or clears the space that spare
 * clips take. replace() copies the incoming files into a temporary folder, renames things into
 * place through a MoveJournal, refits the edits to the new length and then writes project.json.
 * Old files are deleted only after that write; an Error before it makes the journal put them back.
 * storageUsage() and removeUnusedClips() go through the listed bundles instead, and the latter
 * shares PathsInUse with replace() to keep folders that recordings or overlay items still need.
 */
#include "core/storage/clip_library.h"

#include "core/model/recording_timeline.h"
#include "core/storage/bundle_path.h"
#include "core/storage/storage_error.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cstdio>

namespace corvelle {

namespace {

QString relativeTo(const ProjectBundle &bundle, const QString &path)
{
    return QDir(bundle.url).relativeFilePath(path);
}

// The moves of one replace, so a failure can put every file back where it was. Folders and files are
// moved (renamed) inside the bundle, never deleted, until project.json is saved.
class MoveJournal {
public:
    explicit MoveJournal(const ProjectBundle &bundle)
        : m_bundle(bundle)
    {
    }

    void move(const QString &from, const QString &to)
    {
        // rename() can replace an existing file without a word, so the target is checked first.
        // isSymLink() also catches a dangling link, for which exists() is false.
        const QFileInfo target(to);
        if (target.exists() || target.isSymLink())
            throw FileSystemError(QStringLiteral("Couldn't move %1: %2 already exists.")
                                      .arg(relativeTo(m_bundle, from), relativeTo(m_bundle, to)));
        if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
            throw FileSystemError(QStringLiteral("Couldn't move %1 to %2.")
                                      .arg(relativeTo(m_bundle, from), relativeTo(m_bundle, to)));
        // Noted only after the rename worked, so undo() never tries to reverse a move that did not
        // happen.
        m_moves.append({ from, to });
    }

    // Moves something out of the way into the bundle's aside folder; it is removed once the replace is saved.
    void moveAside(const QString &path, const QString &asideFolder)
    {
        if (!QDir().mkpath(asideFolder))
            throw FileSystemError(
                QStringLiteral("Couldn't create the folder %1.").arg(relativeTo(m_bundle, asideFolder)));
        move(path,
            QDir(asideFolder)
                .filePath(QString::number(m_moves.size()) + QLatin1Char('-') + QFileInfo(path).fileName()));
    }

    // Puts everything back in reverse order; returns what could not be put back, in words.
    QString undo()
    {
        QStringList stranded;
        // A later move can fill the place an earlier one emptied: a folder is moved aside and the
        // new one takes its name, so the new one must leave before the old one can return. A
        // rename that fails is noted and the rest still go back.
        for (auto it = m_moves.crbegin(); it != m_moves.crend(); ++it) {
            if (std::rename(QFile::encodeName(it->to).constData(), QFile::encodeName(it->from).constData())
                != 0)
                stranded.append(QStringLiteral("%1 is at %2")
                                    .arg(relativeTo(m_bundle, it->from), relativeTo(m_bundle, it->to)));
        }
        m_moves.clear();
        return stranded.join(QStringLiteral("; "));
    }

private:
    struct Move {
        QString from;
        QString to;
    };
    ProjectBundle m_bundle;
    QList<Move> m_moves;
};

// Later times move by delta as if time were inserted at `at`; an item ending at `at` stays.
Edits rippleInserting(const Edits &edits, double at, double delta)
{
    // Example: 5 seconds inserted at 10 turn a segment from 10 to 12 into 15 to 17, stretch one
    // from 8 to 12 so it ends at 17, and leave one from 4 to 10 alone.
    const auto start = [&](double t) { return t >= at ? t + delta : t; };
    const auto end = [&](double t) { return t > at ? t + delta : t; };
    Edits out = edits;
    out.trimStart = start(out.trimStart);
    // The trim end follows the rule for starts: one exactly at 10 moves to 15, so the inserted
    // time stays inside the trimmed range.
    if (out.trimEnd)
        out.trimEnd = start(*out.trimEnd);
    for (TimeRange &cut : out.cuts)
        cut = TimeRange::unordered(start(cut.start), end(cut.end));
    for (SpeedSegment &segment : out.speeds) {
        segment.start = start(segment.start);
        segment.end = end(segment.end);
    }
    for (ZoomSegment &segment : out.zooms) {
        segment.start = start(segment.start);
        segment.end = end(segment.end);
    }
    for (Callout &callout : out.callouts) {
        callout.start = start(callout.start);
        callout.end = end(callout.end);
    }
    for (LayoutSegment &segment : out.layouts)
        segment.start = start(segment.start);
    for (double &split : out.splits)
        split = start(split);
    return out;
}

// Re-times a project with several recordings after recording `index` changed its length from oldDuration
// to the new clip's: the edits inside its span are fitted to it and everything after it moves along with
// its end, as removing a recording does; overlay items follow and are then kept inside the timeline.
void retimeReplaced(Project &project, qsizetype index, double oldDuration)
{
    // The clip is already swapped when this runs, so the span has the new length, while oldEnd is
    // worked out from the old one, in the time the edits still use.
    const RecordingTimeline timeline = recordings(project);
    const RecordingSpan &span = timeline.spans.at(index);
    const double oldLength = std::max(oldDuration, 0.0);
    const double newLength = span.duration;
    const double oldEnd = span.start + oldLength;
    // For a recording that starts at 20 and was 30 long, a new length of 25 deletes 45 to 50 from
    // the timeline, and a new length of 40 inserts 10 at 50. Equal lengths leave the edits as they
    // are.
    if (newLength < oldLength) {
        const TimeRange removed(span.start + newLength, oldEnd);
        project.edits = rippleDeleting(project.edits, removed);
        rippleOverlays(project, removed);
    } else if (newLength > oldLength) {
        const double delta = newLength - oldLength;
        project.edits = rippleInserting(project.edits, oldEnd, delta);
        for (OverlayLane &lane : project.overlayLanes) {
            for (OverlayItem &item : lane.items) {
                if (item.start >= oldEnd)
                    item.start += delta;
            }
        }
    }
    clampOverlays(project);
}

// Symbolic links are not counted and linked folders are not entered, so files outside the folder
// add nothing.
qint64 folderSize(const QString &folder)
{
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        if (!info.isSymLink() && info.isFile())
            total += info.size();
    }
    return total;
}

// Gives two spellings of one place, such as a path through a link, the same text to compare. A
// path that does not exist has no canonical form, so its cleaned text is used.
QString identityOf(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

// The bundle-relative names of a clip's files, as project.json holds them.
QStringList relativeFiles(const Clip &clip)
{
    QStringList files { clip.screenFile, clip.eventsFile };
    for (const std::optional<QString> &file : { clip.cameraFile, clip.micFile, clip.systemAudioFile }) {
        if (file)
            files.append(*file);
    }
    return files;
}

bool allPathsInside(const ProjectBundle &bundle, const Clip &clip)
{
    const QStringList files = relativeFiles(clip);
    return std::all_of(
        files.cbegin(), files.cend(), [&](const QString &file) { return bundle.file(file).has_value(); });
}

// A clip's folder inside the bundle; nothing for the bundle root or a folder that leads out of the bundle.
std::optional<QString> folderPath(const ProjectBundle &bundle, const Clip &clip)
{
    const QString folder = ClipFiles::directory(clip);
    return folder.isEmpty() ? std::nullopt : bundle.file(folder);
}

// What the recordings and overlay items of a project use, as resolved paths: their folders and every file
// they name. A folder is in use when one of them is that folder or lies inside it, so a folder is never
// removed from under a file that a recording names elsewhere than in its own folder.
class PathsInUse {
public:
    // The paths are collected once, so this must be built after the clips have their final places;
    // replace() does so after the swap. Spare clips are left out, and so is a name that does not
    // resolve inside the bundle.
    PathsInUse(const ProjectBundle &bundle, const Project &project)
    {
        const auto note = [&](const Clip &clip) {
            if (const std::optional<QString> folder = folderPath(bundle, clip))
                m_paths.append(identityOf(*folder));
            for (const QString &file : relativeFiles(clip)) {
                if (const std::optional<QString> path = bundle.file(file))
                    m_paths.append(identityOf(*path));
            }
        };
        for (const Clip &clip : project.clips)
            note(clip);
        for (const OverlayLane &lane : project.overlayLanes) {
            for (const OverlayItem &item : lane.items)
                note(item.clip);
        }
    }

    bool holds(const QString &folderIdentity) const
    {
        // The slash keeps "clips/A" from matching "clips/AB". The argument must come from
        // identityOf(), as the stored paths do.
        const QString inside = folderIdentity + QLatin1Char('/');
        return std::any_of(m_paths.cbegin(), m_paths.cend(),
            [&](const QString &path) { return path == folderIdentity || path.startsWith(inside); });
    }

private:
    QStringList m_paths;
};

} // namespace

Edits clampedToDuration(const Edits &edits, double d)
{
    Edits out = edits;
    // Leaves at least 0.1 after the trim start: with d = 8 a trim start of 12 becomes 7.9. When d
    // is below 0.1 it becomes 0.
    out.trimStart = std::min(std::max(edits.trimStart, 0.0), std::max(d - 0.1, 0.0));
    if (edits.trimEnd) {
        if (*edits.trimEnd >= d)
            out.trimEnd.reset();
        else
            out.trimEnd = std::max(*edits.trimEnd, out.trimStart + 0.1);
    }
    out.cuts.clear();
    for (const TimeRange &cut : edits.cuts) {
        const double a = std::max(cut.start, 0.0);
        const double b = std::min(cut.end, d);
        // With d = 8 a cut from 6 to 12 becomes 6 to 8, and one from 7.97 to 12 is dropped as
        // shorter than 0.05. A cut from 9 to 12 gives a = 9 and b = 8, which are put in order as 8
        // to 9; only the test on cut.start drops it.
        const TimeRange clamped = TimeRange::unordered(std::min(a, b), std::max(a, b));
        if (clamped.duration() >= 0.05 && cut.start < d)
            out.cuts.append(clamped);
    }
    const auto clampSegments = [d](auto &list) {
        std::remove_reference_t<decltype(list)> kept;
        for (auto segment : list) {
            if (segment.start >= d)
                continue;
            segment.end = std::min(segment.end, d);
            if (segment.end - segment.start >= 0.05)
                kept.append(segment);
        }
        list = kept;
    };
    clampSegments(out.speeds);
    clampSegments(out.zooms);
    // Only the start is compared, so a layout segment that begins just before d is kept, however
    // little of it is left.
    out.layouts.clear();
    for (const LayoutSegment &segment : edits.layouts) {
        if (segment.start < d)
            out.layouts.append(segment);
    }
    return out;
}

namespace ClipLibrary {

void replace(const QUuid &oldId, const ClipSource &source, const ProjectBundle &bundle)
{
    Project project = bundle.readProject();
    const auto found = std::find_if(
        project.clips.cbegin(), project.clips.cend(), [&](const Clip &clip) { return clip.id == oldId; });
    if (found == project.clips.cend())
        throw LibraryError::projectNotFound(project.name);
    const qsizetype j = found - project.clips.cbegin();
    if (source.clip.id == oldId)
        return;
    // As in add(), a clip that is already one of the other recordings is refused, and this happens
    // before any file is written.
    for (qsizetype i = 0; i < project.clips.size(); ++i) {
        if (i != j && project.clips[i].id == source.clip.id)
            throw LibraryError::alreadyInProject(project.name);
    }

    Clip outgoing = project.clips[j];
    // The name is fixed while the clip still has its place. An unnamed first recording goes by the
    // project's name, which it would lose as a spare clip.
    outgoing.name = recordingName(project, j);
    Clip incoming = source.clip;
    incoming.name = source.name;
    const qsizetype recordingCount = project.clips.size();
    const double oldDuration = project.clips[j].duration;

    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // Both folders lie inside the bundle so that later moves are renames rather than copies, and
    // the fresh UUID keeps them apart from those of another replace.
    const QString temporary = QDir(bundle.url).filePath(QStringLiteral(".replace-") + token);
    const QString aside
        = QDir(bundle.url).filePath(QStringLiteral(".replace-") + token + QStringLiteral("-old"));
    // The source may be a spare clip of this same bundle, so its files are copied before any
    // folder moves. Nothing else has changed yet, and removing the temporary folder is all the
    // cleanup a failure needs.
    try {
        ClipFiles::copyFiles(source, temporary);
    } catch (...) {
        QDir(temporary).removeRecursively();
        throw;
    }

    MoveJournal journal(bundle);
    QStringList createdFolders;
    QStringList removeAfterSave;
    try {
        const QString outgoingFolder = ClipFiles::directory(outgoing);
        QString incomingFolder;
        // A clip with its own folder stays where it is and only changes lists, while the incoming
        // files get a folder of their own. A clip at the bundle root has to move out first.
        if (!outgoingFolder.isEmpty()) {
            incomingFolder = ClipFiles::folderFor(incoming.id);
            const QString target = bundle.writableFile(incomingFolder);
            // The folder can exist already, for example when the incoming clip is a spare here. It
            // is set aside so that the rename below finds its target free.
            if (QFileInfo(target).exists() || QFileInfo(target).isSymLink())
                journal.moveAside(target, aside);
            const QString parent = QFileInfo(target).path();
            if (!QFileInfo(parent).exists()) {
                if (!QDir().mkpath(parent))
                    throw FileSystemError(
                        QStringLiteral("Couldn't create the folder %1.").arg(relativeTo(bundle, parent)));
                createdFolders.append(parent);
            }
            journal.move(temporary, target);
            project.clips[j] = ClipFiles::relocated(incoming, incomingFolder);
            project.spareClips.removeIf([&](const Clip &clip) { return clip.id == outgoing.id; });
            project.spareClips.append(outgoing);
        } else {
            const QString archiveFolder = ClipFiles::folderFor(outgoing.id);
            const QString archive = bundle.writableFile(archiveFolder);
            if (!QFileInfo(archive).exists()) {
                if (!QDir().mkpath(archive))
                    throw FileSystemError(
                        QStringLiteral("Couldn't create the folder %1.").arg(archiveFolder));
                createdFolders.append(archive);
            }
            // The outgoing files have to leave before the incoming ones arrive, as both clips can
            // have names such as events.json at the root and move() refuses a taken target.
            for (const QString &name : ClipFiles::fileNames(outgoing)) {
                const std::optional<QString> from = bundle.file(name);
                if (from && (QFileInfo(*from).exists() || QFileInfo(*from).isSymLink()))
                    journal.move(*from, QDir(archive).filePath(name));
            }
            const QStringList arrived = QDir(temporary).entryList(
                QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
            // A root file of the same name that the outgoing clip does not name is no one's to remove: the
            // move onto it fails and everything is put back.
            for (const QString &name : arrived)
                journal.move(QDir(temporary).filePath(name), QDir(bundle.url).filePath(name));
            project.clips[j] = ClipFiles::relocated(incoming, QString());
            project.spareClips.removeIf([&](const Clip &clip) { return clip.id == outgoing.id; });
            project.spareClips.append(ClipFiles::relocated(outgoing, archiveFolder));
        }

        const auto spare = std::find_if(project.spareClips.begin(), project.spareClips.end(),
            [&](const Clip &clip) { return clip.id == incoming.id; });
        // The incoming clip is a recording now and must not be listed as a spare too. Its former
        // folder is queued for removal only if it is not the bundle root, not the folder just
        // filled, and has the form isClipFolder() accepts.
        if (spare != project.spareClips.end()) {
            const QString spareFolder = ClipFiles::directory(*spare);
            project.spareClips.erase(spare);
            if (!spareFolder.isEmpty() && spareFolder != incomingFolder
                && ClipFiles::isClipFolder(spareFolder)) {
                if (const std::optional<QString> path = bundle.file(spareFolder))
                    removeAfterSave.append(*path);
            }
        }

        // With a single recording, edits past the new end are simply cut off. With several,
        // whatever follows the replaced one has to shift as well.
        if (recordingCount == 1)
            project.edits = clampedToDuration(project.edits, incoming.duration);
        else
            retimeReplaced(project, j, oldDuration);

        // A spare folder that a recording or overlay item still uses stays.
        const PathsInUse used(bundle, project);
        removeAfterSave.removeIf([&](const QString &path) { return used.holds(identityOf(path)); });

        bundle.writeProject(project);
    } catch (const Error &error) {
        // The journal goes first because it moves the incoming files back into the temporary
        // folder, which is then removed with them.
        const QString stranded = journal.undo();
        QDir(temporary).removeRecursively();
        // rmdir() removes empty folders only, so a created folder that still holds a stranded file
        // stays.
        for (auto it = createdFolders.crbegin(); it != createdFolders.crend(); ++it)
            QDir().rmdir(*it);
        // The aside folder is deleted only when everything went back; otherwise it may hold the
        // only copy of something, and the message says where each item is.
        if (stranded.isEmpty()) {
            QDir(aside).removeRecursively();
            throw;
        }
        throw FileSystemError(error.message() + QStringLiteral(" Couldn't put every file back: ") + stranded
            + QLatin1Char('.'));
    }
    QDir(temporary).removeRecursively();
    QDir(aside).removeRecursively();
    for (const QString &path : std::as_const(removeAfterSave))
        QDir(path).removeRecursively();
}

QList<ReplaceResult> replace(
    const QUuid &oldId, const ClipSource &source, const QList<ProjectBundle> &bundles)
{
    QList<ReplaceResult> results;
    for (const ProjectBundle &bundle : bundles) {
        const std::optional<Project> project = ProjectLibrary::tryReadProject(bundle);
        const QString name = project ? project->name : QFileInfo(bundle.url).fileName();
        ReplaceResult result { ProjectRef { bundle, name }, std::nullopt };
        // A failure in one bundle is recorded in its result and the next bundle is still tried.
        try {
            replace(oldId, source, bundle);
        } catch (const Error &error) {
            result.error = error.message();
        } catch (const std::exception &error) {
            result.error = QString::fromLocal8Bit(error.what());
        }
        results.append(result);
    }
    return results;
}

StorageUsage storageUsage(const QString &libraryFolder)
{
    StorageUsage usage;
    for (const ProjectBundle &bundle : ProjectLibrary::listBundles(libraryFolder)) {
        const qint64 bytes = folderSize(bundle.url);
        qint64 spareBytes = 0;
        // A spare clip at the bundle root has no folder of its own, so its files count as project
        // bytes, as does a whole bundle whose project cannot be read. A bundle of 900 with one
        // spare folder of 200 adds 700 and 200.
        if (const std::optional<Project> project = ProjectLibrary::tryReadProject(bundle)) {
            for (const Clip &spare : project->spareClips) {
                if (const std::optional<QString> path = folderPath(bundle, spare))
                    spareBytes += folderSize(*path);
            }
        }
        usage.projectsBytes += bytes - spareBytes;
        usage.unusedBytes += spareBytes;
    }
    return usage;
}

int removeUnusedClips(const QString &libraryFolder, const Trasher &trasher)
{
    int removed = 0;
    for (const ProjectBundle &bundle : ProjectLibrary::listBundles(libraryFolder)) {
        std::optional<Project> read = ProjectLibrary::tryReadProject(bundle);
        if (!read || read->spareClips.isEmpty())
            continue;
        Project &project = *read;

        const PathsInUse used(bundle, project);
        QSet<QString> trashed;
        QList<Clip> kept;
        // save() writes the clips that stay listed plus those not handled yet. With spares A, B
        // and C and a failure at B, A is gone and B and C are saved.
        QList<Clip> remaining = project.spareClips;
        int removedHere = 0;
        const auto save = [&] {
            project.spareClips = kept + remaining;
            bundle.writeProject(project);
        };
        while (!remaining.isEmpty()) {
            const Clip spare = remaining.takeFirst();
            const QString folder = ClipFiles::directory(spare);
            if (folder.isEmpty()) {
                ++removedHere; // nothing to trash at the bundle root
                continue;
            }
            const std::optional<QString> path = bundle.file(folder);
            if (!path || !ClipFiles::isClipFolder(folder) || !allPathsInside(bundle, spare)) {
                kept.append(spare); // outside input that leads elsewhere: never touched
                continue;
            }
            const QString identity = identityOf(*path);
            // A folder that is in use, already trashed or missing is not passed to the trasher,
            // but the clip still leaves the spare list and is counted.
            if (!used.holds(identity) && !trashed.contains(identity) && QFileInfo(*path).exists()) {
                try {
                    trasher(*path);
                } catch (...) {
                    // What was trashed so far is gone: save the project so it no longer lists those clips.
                    remaining.prepend(spare);
                    // A second failure while saving is swallowed so that the caller gets the
                    // trasher's error, which also ends the run for later bundles.
                    try {
                        save();
                    } catch (...) {
                    }
                    throw;
                }
                trashed.insert(identity);
            }
            ++removedHere;
        }
        save();
        removed += removedHere;
    }
    return removed;
}

} // namespace ClipLibrary

} // namespace corvelle
