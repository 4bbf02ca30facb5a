/*
 * Finds, renames, copies and trashes the project folders that lie side by side in one library
 * folder. Which folder that is comes from a chain: the process-wide override, then the stored
 * setting, then the Videos folder, with a separate override for listings. The two overrides,
 * behind one mutex, are the only changeable state kept between calls; projects are read from disk
 * each time. duplicate() builds its copy in a hidden folder whose name carries the process id, and
 * removeLeftovers() reads that id back to clear what a dead process left.
 */
#include "core/storage/project_library.h"

#include "core/storage/file_copy.h"
#include "core/storage/storage_error.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <limits>

#include <signal.h>

namespace corvelle {

LibraryError::LibraryError(Kind kind, QString message)
    : Error(std::move(message))
    , m_kind(kind)
{
}

LibraryError LibraryError::alreadyInProject(const QString &projectName)
{
    return LibraryError(
        Kind::alreadyInProject, QStringLiteral("That clip is already in ") + projectName + QLatin1Char('.'));
}

LibraryError LibraryError::missingClipFiles(const QString &clipName)
{
    return LibraryError(Kind::missingClipFiles,
        QStringLiteral("The recording for ") + clipName + QStringLiteral(" is missing from disk."));
}

LibraryError LibraryError::projectNotFound(const QString &projectName)
{
    return LibraryError(
        Kind::projectNotFound, QStringLiteral("Couldn't find ") + projectName + QLatin1Char('.'));
}

LibraryError LibraryError::emptyName()
{
    return LibraryError(Kind::emptyName, QStringLiteral("A project needs a name."));
}

namespace ProjectLibrary {

namespace {

QMutex overrideMutex;
std::optional<QString> overrideFolder;
std::optional<QString> listingFolder; // guarded by overrideMutex too

// A "/" would split the name into path components. "a/b: c" becomes "a-b. c"; the parameter is a
// copy, so the caller's text stays as it was.
QString cleanName(QString name)
{
    return name.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('.'));
}

bool taken(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows a symlink, so a dangling link reads as absent; isSymLink() makes it count
    // as taken too.
    return info.exists() || info.isSymLink();
}

// A copy in the making: hidden, with the copying process's id, so the next start can tell a dead
// process's leftover from a copy another instance is still making.
const QString stagingPrefix = QStringLiteral(".wendlow-duplicate-");

} // namespace

void setDirectoryOverride(std::optional<QString> folder)
{
    const QMutexLocker lock(&overrideMutex);
    overrideFolder = std::move(folder);
}

std::optional<QString> directoryOverride()
{
    const QMutexLocker lock(&overrideMutex);
    return overrideFolder;
}

void setListingOverride(std::optional<QString> folder)
{
    const QMutexLocker lock(&overrideMutex);
    listingFolder = std::move(folder);
}

std::optional<QString> listingOverride()
{
    const QMutexLocker lock(&overrideMutex);
    return listingFolder;
}

QString listingDirectory()
{
    if (const std::optional<QString> folder = listingOverride())
        return *folder;
    // listingOverride() has released the mutex by now. Holding it across this call would deadlock,
    // since directoryOverride() locks the same non-recursive mutex.
    return defaultDirectory();
}

QString moviesDirectory()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation))
        .filePath(QStringLiteral("Wendlow"));
}

QString defaultDirectory(const QSettings &defaults)
{
    if (const std::optional<QString> folder = directoryOverride())
        return *folder;
    const QVariant stored = defaults.value(directoryDefaultsKey);
    if (stored.typeId() == QMetaType::QString && !stored.toString().isEmpty())
        return stored.toString();
    return moviesDirectory();
}

QString defaultDirectory()
{
    const QSettings defaults;
    return defaultDirectory(defaults);
}

QList<ProjectBundle> listBundles(const QString &folder)
{
    const QDir dir(folder);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return {};
    // Sorting by name here settles the order of entries with equal times, because the sort below
    // is stable.
    const QFileInfoList entries = dir.entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    struct Entry {
        QString path;
        QDateTime modified;
    };
    QList<Entry> kept;
    const QString suffix = QLatin1Char('.') + ProjectBundle::pathExtension;
    for (const QFileInfo &info : entries) {
        // The strict size test drops an entry named just ".corvelle", which has no name before the
        // extension.
        if (info.fileName().size() > suffix.size() && info.fileName().endsWith(suffix))
            kept.append({ info.absoluteFilePath(), info.lastModified() });
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Entry &a, const Entry &b) {
        // Undated entries go last, and two of them compare as equal, which keeps this the strict
        // weak ordering std::stable_sort needs.
        if (!b.modified.isValid())
            return a.modified.isValid();
        return a.modified.isValid() && a.modified > b.modified;
    });
    QList<ProjectBundle> bundles;
    for (const Entry &entry : kept)
        bundles.append(ProjectBundle(entry.path));
    return bundles;
}

std::optional<Project> tryReadProject(const ProjectBundle &bundle)
{
    try {
        return bundle.readProject();
    } catch (const Error &) {
        return std::nullopt;
    }
}

QList<ProjectBundle> interruptedBundles(const QString &folder)
{
    QList<ProjectBundle> result;
    for (const ProjectBundle &bundle : listBundles(folder)) {
        const std::optional<Project> project = tryReadProject(bundle);
        if (project && project->status == ProjectStatus::recording)
            result.append(bundle);
    }
    return result;
}

QString rename(const ProjectBundle &bundle, const QString &newName)
{
    const QString trimmed = newName.trimmed();
    if (trimmed.isEmpty())
        throw LibraryError::emptyName();
    Project project = bundle.readProject();
    // The name goes in as typed, "/" included, since it forms no path here; duplicate() cleans it
    // when it builds a folder name.
    project.name = trimmed;
    bundle.writeProject(project);
    return trimmed;
}

ProjectBundle duplicate(const ProjectBundle &bundle)
{
    // Read first, so a project that cannot be read fails before anything is created on disk.
    Project project = bundle.readProject();
    const QString clean = cleanName(project.name);
    const QDir parent = QFileInfo(bundle.url).dir();
    QString name = clean + QStringLiteral(" copy");
    // With "Demo copy" and "Demo copy 2" present, n = 2 gives "Demo copy 2", also taken, and n = 3
    // gives "Demo copy 3", which is free.
    for (qint64 n = 2; taken(parent.filePath(name + QLatin1Char('.') + ProjectBundle::pathExtension)); ++n)
        name = clean + QStringLiteral(" copy ") + QString::number(n);
    const ProjectBundle copy(parent.filePath(name + QLatin1Char('.') + ProjectBundle::pathExtension));

    // Made under a hidden name and renamed into place once whole: a kill halfway leaves no half a
    // project under the copy's name, only a hidden folder the next start removes.
    const QString staging = parent.filePath(stagingPrefix + QString::number(QCoreApplication::applicationPid())
        + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128).left(8));
    QString reason;
    if (!FileCopy::copyFolder(bundle.url, staging, &reason))
        throw FileSystemError(reason);
    // The source's locks belong to its holders, not to the copy.
    for (const QString &lock : { BundleFile::projectLock, BundleFile::recordingLock, BundleFile::windowLock })
        QFile::remove(QDir(staging).filePath(lock));
    project.id = QUuid::createUuid();
    project.name = name;
    project.createdAt = QDateTime::currentDateTimeUtc();
    try {
        // The copy still holds the source's project.json and id: it must not reach the library so.
        ProjectBundle(staging).writeProject(project);
        // No replacing: a folder of that name made meanwhile stays.
        if (!QDir().rename(staging, copy.url))
            throw FileSystemError(QStringLiteral("Couldn't rename the copy to %1.").arg(name));
    } catch (...) {
        // Reached when the write or the rename fails; the staging folder is still there in both
        // cases. The bare throw passes on the same exception.
        QDir(staging).removeRecursively();
        throw;
    }
    return copy;
}

void removeLeftovers(const QString &folder)
{
    if (folder.isEmpty())
        return;
    const QDir dir(folder);
    const QStringList names = dir.entryList({ stagingPrefix + QLatin1Char('*') },
        QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString &name : names) {
        bool isNumber = false;
        // ".wendlow-duplicate-4711-1a2b3c4d" loses the prefix, and the part before the next "-"
        // gives 4711.
        const qint64 pid = name.mid(stagingPrefix.size()).section(QLatin1Char('-'), 0, 0).toLongLong(&isNumber);
        // kill() takes 0 and negative numbers as process groups, and a number beyond pid_t would
        // turn into another process's id in the cast.
        if (!isNumber || pid <= 0 || pid > std::numeric_limits<pid_t>::max())
            continue;
        // Signal 0 delivers nothing and only asks whether the process exists. ESRCH alone means it
        // is gone; EPERM, say, means it runs under another user, so its folder stays.
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        QDir(dir.filePath(name)).removeRecursively();
    }
}

void moveToTrash(const ProjectBundle &bundle, const Trasher &trasher)
{
    trasher(bundle.url);
}

QString transcriptText(const ProjectBundle &bundle)
{
    const std::optional<Transcript> transcript = bundle.readTranscript();
    if (!transcript)
        return {};
    QStringList words;
    for (const TranscriptWord &word : transcript->words) {
        // simplified() also collapses inner whitespace, so "New", two spaces and "York" end up as
        // "new york". Blank words are dropped, or the join would leave double spaces.
        const QString text = word.text.simplified();
        if (!text.isEmpty())
            words.append(text.toLower());
    }
    return words.join(QLatin1Char(' '));
}

} // namespace ProjectLibrary

} // namespace corvelle
