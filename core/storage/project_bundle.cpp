/*
 * Creates, reads and writes a project's folder and decides which files belong to the project.
 * Names inside the bundle become paths through `file`, which yields nothing for a refused name;
 * writableFile turns that into an exception and `exists` into false. readProject and writeProject
 * carry project.json between disk and Project by way of decodeProject and encodeProject. The two
 * ownership checks collect names from clips and the fixed list and leave the comparing to
 * namesFile.
 */
#include "core/storage/project_bundle.h"

#include "core/model/json_coder.h"
#include "core/storage/atomic_file.h"
#include "core/storage/bundle_path.h"
#include "core/storage/file_copy.h"
#include "core/storage/storage_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace corvelle {

ProjectBundleError::ProjectBundleError(Kind kind, QString url, QString message)
    : Error(std::move(message))
    , m_kind(kind)
    , m_url(std::move(url))
{
}

ProjectBundleError ProjectBundleError::missingProjectFile(const QString &bundleUrl)
{
    return ProjectBundleError(Kind::missingProjectFile, bundleUrl,
        QFileInfo(bundleUrl).fileName() + QStringLiteral(" has no project.json."));
}

ProjectBundleError ProjectBundleError::projectFileTooLarge(const QString &bundleUrl)
{
    return ProjectBundleError(Kind::projectFileTooLarge, bundleUrl, QStringLiteral("The project file is too large."));
}

// Cleaning drops a trailing slash, with which QFileInfo::fileName in the error messages would be
// empty.
ProjectBundle::ProjectBundle(const QString &url)
    : url(url.isEmpty() ? url : QDir::cleanPath(url))
{
}

std::optional<QString> ProjectBundle::file(const QString &relativeName) const
{
    return BundlePath::resolve(url, relativeName);
}

bool ProjectBundle::exists(const QString &relativeName) const
{
    const std::optional<QString> path = file(relativeName);
    return path && QFileInfo::exists(*path);
}

QString ProjectBundle::writableFile(const QString &relativeName) const
{
    const std::optional<QString> path = file(relativeName);
    if (!path)
        throw FileSystemError(
            QStringLiteral("Couldn't write %1: it leads outside the project.").arg(relativeName));
    return *path;
}

namespace {

// mkdir(2) with its parents, as QDir::mkpath, but keeping the system's reason of the step that failed
// (a read-only disk, no permission), which the user must see.
bool makePath(const QString &path, int *error)
{
    // The path must be absolute and clean so that cutting at the last slash removes exactly one
    // folder. For "/a/b/c" with only "/a" present, the calls go down to "/a", then make "b" and
    // "c" on the way back.
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    if (QFileInfo(clean).isDir())
        return true;
    // A slash at position 0 means the parent is the root, which needs no making.
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    if (slash > 0 && !makePath(clean.left(slash), error))
        return false;
    if (::mkdir(QFile::encodeName(clean).constData(), 0777) == 0)
        return true;
    // errno is kept before the isDir call below can change it.
    const int reason = errno;
    if (reason == EEXIST && QFileInfo(clean).isDir())
        return true; // made meanwhile
    *error = reason == EEXIST ? ENOTDIR : reason; // a file is in the way
    return false;
}

QString createFailure(const QString &name, int error)
{
    const QString reason = QString::fromLocal8Bit(std::strerror(error)) + QLatin1Char('.');
    return QStringLiteral("Couldn't create the folder %1. %2").arg(name, reason);
}

} // namespace

ProjectBundle ProjectBundle::create(const QString &folder, const QString &name)
{
    int error = 0;
    if (!makePath(folder, &error))
        throw FileSystemError(createFailure(QDir::toNativeSeparators(folder), error));
    QString clean = name;
    // A slash would turn the name into a path. "Take 3/4: final" becomes "Take 3-4. final".
    clean.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('.'));
    const QDir parent(folder);
    const auto taken = [](const QString &path) {
        const QFileInfo info(path);
        // A dangling symlink does not exist for exists(), yet it occupies the name and would make
        // mkdir fail.
        return info.exists() || info.isSymLink();
    };
    QString candidate = parent.absoluteFilePath(clean + QLatin1Char('.') + pathExtension);
    // The number goes before the extension and starts at 2, so a taken "Demo" is followed by "Demo
    // 2" and then "Demo 3".
    for (qint64 n = 2; taken(candidate); ++n)
        candidate = parent.absoluteFilePath(
            clean + QLatin1Char(' ') + QString::number(n) + QLatin1Char('.') + pathExtension);
    // mkdir fails if the name was taken since the check, so two callers at once cannot end up with
    // the same bundle folder.
    if (::mkdir(QFile::encodeName(candidate).constData(), 0777) != 0) {
        const int reason = errno;
        throw FileSystemError(createFailure(QFileInfo(candidate).fileName(), reason));
    }
    return ProjectBundle(candidate);
}

QByteArray ProjectBundle::encodeProject(const Project &project)
{
    return JsonCoder::encodePretty(project.toJson());
}

Project ProjectBundle::decodeProject(const QByteArray &bytes)
{
    return Project::fromJson(JsonCoder::decodeObject(bytes));
}

Project ProjectBundle::readProject() const
{
    const std::optional<QString> path = file(BundleFile::project);
    if (!path) {
        // Only a name that leads out of the bundle is refused here: project.json is a plain name.
        if (QFileInfo(QDir(url).filePath(BundleFile::project)).isSymLink())
            throw FileSystemError(QStringLiteral("Couldn't read project.json: it leads outside the project."));
        throw ProjectBundleError::missingProjectFile(url);
    }
    // A resolved path may still name nothing. Checking here gives a missing file its own error
    // kind, apart from one that cannot be read.
    if (!QFileInfo::exists(*path))
        throw ProjectBundleError::missingProjectFile(url);
    QString reason;
    const std::optional<QByteArray> bytes = AtomicFile::readWhole(*path, &reason, maxProjectFileBytes);
    // The size limit is recognised by the reason's text, so this depends on readWhole handing back
    // exactly the shared constant.
    if (!bytes && reason == AtomicFile::tooLargeReason)
        throw ProjectBundleError::projectFileTooLarge(url);
    if (!bytes)
        throw FileSystemError(QStringLiteral("Couldn't read project.json. %1").arg(reason));
    return decodeProject(*bytes);
}

namespace {

// The bundle's fixed files, which belong to the project whatever its clips name.
QStringList fixedOwnNames()
{
    return { BundleFile::project, BundleFile::events, BundleFile::eventsJournal, BundleFile::transcript,
        BundleFile::micClean, BundleFile::thumbnail, BundleFile::projectLock, BundleFile::recordingLock,
        BundleFile::windowLock };
}

void addClipNames(QStringList &names, const Clip &clip, bool withScreen)
{
    if (withScreen)
        names << clip.screenFile;
    names << clip.eventsFile;
    for (const std::optional<QString> &name : { clip.cameraFile, clip.micFile, clip.systemAudioFile }) {
        if (name)
            names << *name;
    }
}

} // namespace

bool ProjectBundle::namesFile(const QStringList &names, const QString &path) const
{
    // A file that does not exist yet is compared by its cleaned path with a canonical folder.
    const auto spelled = [](const QString &file) {
        // Only the folder is made canonical and the last part stays as written, so a link in that
        // place is not followed here; sameFile covers it when both files exist.
        const QFileInfo info(file);
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        // The canonical path is empty when the folder itself does not exist, which leaves only the
        // cleaned spelling to compare.
        return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : folder + QLatin1Char('/') + info.fileName();
    };
    const QString target = spelled(path);
    for (const QString &name : names) {
        const std::optional<QString> own = file(name);
        // A name that leads out of the bundle gives no path and so cannot match. sameFile catches
        // hard links and other spellings, and the text comparison catches files not yet made.
        if (own && (FileCopy::sameFile(*own, path) || spelled(*own) == target))
            return true;
    }
    return false;
}

// Spare clips and overlay items count like the clips in use. A further place for clips in Project
// would have to be added here, or its files would be taken for foreign ones.
bool ProjectBundle::isOwnFile(const Project &project, const QString &path) const
{
    QStringList names = fixedOwnNames();
    for (const Clip &clip : project.clips)
        addClipNames(names, clip, true);
    for (const Clip &clip : project.spareClips)
        addClipNames(names, clip, true);
    for (const OverlayLane &lane : project.overlayLanes) {
        for (const OverlayItem &item : lane.items)
            addClipNames(names, item.clip, true);
    }
    return namesFile(names, path);
}

// Looks at this one clip and leaves out its screen file. That file still counts as owned if it
// coincides with a fixed name or another file of the clip.
bool ProjectBundle::isOwnFileBesidesScreen(const Clip &clip, const QString &path) const
{
    QStringList names = fixedOwnNames();
    addClipNames(names, clip, false);
    return namesFile(names, path);
}

void ProjectBundle::writeProject(const Project &project) const
{
    // Encoding comes before the path is resolved or anything is written, so a failure in it leaves
    // the project.json on disk as it was.
    const QByteArray bytes = encodeProject(project);
    AtomicFile::write(writableFile(BundleFile::project), bytes);
}

} // namespace corvelle
