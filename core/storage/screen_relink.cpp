#include "core/storage/project_bundle.h"

#include "core/storage/bundle_path.h"
#include "core/storage/file_copy.h"
#include "core/storage/relink_error.h"
#include "core/storage/video_probe.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace corvelle {

RelinkError::RelinkError(Kind kind, QString message)
    : Error(std::move(message))
    , m_kind(kind)
{
}

RelinkError RelinkError::notAVideo(const QString &fileName)
{
    return RelinkError(Kind::notAVideo,
        QChar(0x201C) + fileName + QChar(0x201D) + QStringLiteral(" isn't a video Wendlow can open."));
}

RelinkError RelinkError::copyFailed(const QString &description)
{
    return RelinkError(
        Kind::copyFailed, QStringLiteral("Couldn't copy the file into the project. ") + description);
}

namespace {

QMutex defaultCheckMutex;
VideoCheck installedCheck;

} // namespace

void setDefaultVideoCheck(VideoCheck check)
{
    const QMutexLocker lock(&defaultCheckMutex);
    installedCheck = std::move(check);
}

std::optional<VideoProbe::MovieProblem> ProjectBundle::screenProblem(
    const Clip &clip, bool readContents) const
{
    const std::optional<QString> path = file(clip.screenFile);
    if (!path)
        return VideoProbe::movieProblem(VideoProbe::MovieProblem::Kind::outsideProject);
    return VideoProbe::problem(*path, readContents);
}

VideoCheck defaultVideoCheck()
{
    const QMutexLocker lock(&defaultCheckMutex);
    return installedCheck ? installedCheck : VideoCheck(VideoProbe::hasVideoTrack);
}

// Copy before delete: the chosen file is copied under a temporary name next to the destination and then
// renamed over the old screen file in one step, so a failed copy leaves the old file in place.
namespace {

const QString relinkPrefix = QStringLiteral(".relink-");

// "<pid>-<UUID>" after the prefix: what a relink killed mid-copy leaves, removed once its process is gone.
void removeOrphanedCopies(const QString &folder)
{
    static const QRegularExpression name(QRegularExpression::anchoredPattern(
        QStringLiteral("\\.relink-([0-9]{1,10})-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")));
    FileCopy::removeOrphans(folder, relinkPrefix + QLatin1Char('*'), name);
}

// The path of a symlink at a bundle-relative name whose folder lies inside the bundle, whatever the link
// points at; nothing for any other name.
std::optional<QString> linkInsideBundle(const QString &bundleFolder, const QString &relativeName)
{
    if (!BundlePath::isSafeRelativeName(relativeName))
        return std::nullopt;
    const QString clean = QDir::cleanPath(relativeName);
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    std::optional<QString> folder = QDir::cleanPath(QDir(bundleFolder).absolutePath());
    if (slash >= 0)
        folder = BundlePath::resolve(bundleFolder, clean.left(slash));
    if (!folder || !QFileInfo(*folder).isDir())
        return std::nullopt;
    const QString path = *folder + QLatin1Char('/') + clean.mid(slash + 1);
    if (!QFileInfo(path).isSymLink())
        return std::nullopt;
    return path;
}

} // namespace

void ProjectBundle::relinkScreen(
    const Clip &clip, const QString &chosenFile, const VideoCheck &isVideo, const CancelToken &cancel) const
{
    // A file that may not be read would pass for one that is no video.
    if (::access(QFile::encodeName(chosenFile).constData(), R_OK) != 0 && errno == EACCES)
        throw RelinkError::copyFailed(QChar(0x201C) + QFileInfo(chosenFile).fileName() + QChar(0x201D)
            + QStringLiteral(" can't be read: ") + QString::fromLocal8Bit(std::strerror(EACCES)) + QLatin1Char('.'));
    const VideoCheck check = isVideo ? isVideo : defaultVideoCheck();
    if (!check(chosenFile))
        throw RelinkError::notAVideo(QFileInfo(chosenFile).fileName());

    std::optional<QString> destination = file(clip.screenFile);
    // A symlink in the screen file's place that leads out of the project is replaced, never followed:
    // the rename puts the copy where the link was.
    const bool replacesLink = !destination && (destination = linkInsideBundle(url, clip.screenFile));
    if (!destination)
        throw RelinkError::copyFailed(
            QStringLiteral("The clip's screen file %1 lies outside the project.").arg(clip.screenFile));
    // A folder in its place goes only when empty; nothing of the user's is removed.
    const QFileInfo present(*destination);
    const bool replacesFolder = !present.isSymLink() && present.isDir();
    if (replacesFolder
        && !QDir(*destination).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        throw RelinkError::copyFailed(
            QStringLiteral("The clip's screen file %1 is a folder with files in it.").arg(clip.screenFile));
    // A screen file name that leads to project.json or the clip's microphone would have the movie copied
    // over it.
    if (isOwnFileBesidesScreen(clip, *destination))
        throw RelinkError::copyFailed(
            QStringLiteral("The clip's screen file %1 is another of the project's files.").arg(clip.screenFile));
    if (!replacesLink && FileCopy::sameFile(chosenFile, *destination))
        return;

    const QString folder = QFileInfo(*destination).path();
    if (!QDir().mkpath(folder))
        throw RelinkError::copyFailed(
            QStringLiteral("Couldn't create the folder %1.").arg(QFileInfo(folder).fileName()));

    removeOrphanedCopies(folder);
    const QString temporary = QDir(folder).filePath(relinkPrefix
        + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-')
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    QString reason;
    if (!FileCopy::copyFile(chosenFile, temporary, &reason, cancel))
        throw RelinkError::copyFailed(reason);
    // rename() puts a file over anything but a folder.
    if (replacesFolder && ::rmdir(QFile::encodeName(*destination).constData()) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(temporary);
        throw RelinkError::copyFailed(why);
    }
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(*destination).constData())
        != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(temporary);
        throw RelinkError::copyFailed(why);
    }
}

} // namespace corvelle
