#pragma once

#include "core/model/cancel_token.h"
#include "core/model/errors.h"
#include "core/model/input_event.h"
#include "core/model/project.h"
#include "core/model/transcript.h"
#include "core/storage/video_probe.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace corvelle {

// The fixed file names inside a bundle. A staged clip keeps the same names inside "clips/<UUID>".
namespace BundleFile {
inline const QString project = QStringLiteral("project.json");
inline const QString screen = QStringLiteral("screen.mov");
inline const QString camera = QStringLiteral("camera.mov");
inline const QString mic = QStringLiteral("mic.m4a");
inline const QString micClean = QStringLiteral("mic.clean.m4a");
inline const QString system = QStringLiteral("system.m4a");
inline const QString events = QStringLiteral("events.json");
inline const QString eventsJournal = QStringLiteral("events.jsonl");
inline const QString transcript = QStringLiteral("transcript.json");
inline const QString thumbnail = QStringLiteral("thumbnail.jpg");
// The lock of a read-change-write of project.json, the one a recording holds, and the one a window
// holds while the project is open.
inline const QString projectLock = QStringLiteral("project.json.lock");
inline const QString recordingLock = QStringLiteral("recording.lock");
inline const QString windowLock = QStringLiteral("window.lock");
} // namespace BundleFile

// The largest project.json read: a sparse file of gigabytes would otherwise take seconds and its size in
// memory (a real project is well under a megabyte). Events files have their own limit (EventJournal).
inline constexpr qint64 maxProjectFileBytes = qint64(64) * 1024 * 1024;

class ProjectBundleError : public Error {
public:
    enum class Kind { missingProjectFile, projectFileTooLarge };

    // "<folder name> has no project.json."
    static ProjectBundleError missingProjectFile(const QString &bundleUrl);
    // "The project file is too large.": project.json over maxProjectFileBytes, refused before reading.
    static ProjectBundleError projectFileTooLarge(const QString &bundleUrl);

    Kind kind() const noexcept { return m_kind; }
    const QString &url() const noexcept { return m_url; }

private:
    ProjectBundleError(Kind kind, QString url, QString message);
    Kind m_kind;
    QString m_url;
};

// Whether a file is a video Wendlow can open (at least one video track). Relink takes it as a parameter so
// tests can answer; without one it uses the process-wide default, which the application may point at its
// media layer (storage does not include core/media) and which otherwise asks FFmpeg through
// VideoProbe::hasVideoTrack.
using VideoCheck = std::function<bool(const QString &path)>;
void setDefaultVideoCheck(VideoCheck check); // an empty check restores VideoProbe::hasVideoTrack
VideoCheck defaultVideoCheck();

// One project folder on disk ("<name>.corvelle"). A plain value naming the folder; every operation reads or
// writes the files it needs and keeps nothing. Bundle-relative names (from project.json: outside input) are
// always resolved through file(), which keeps them inside the bundle (BundlePath::resolve).
struct ProjectBundle {
    static inline const QString pathExtension = QStringLiteral("corvelle");

    // Absolute path of the bundle folder, including its ".corvelle" extension, without a trailing "/".
    // Compared exactly.
    QString url;

    ProjectBundle() = default;
    // Cleans the path once (a trailing "/", as shell completion types it, would leave an empty file name).
    explicit ProjectBundle(const QString &url);

    // The absolute path of a bundle-relative name, or nothing when the name is rejected (absolute, "..",
    // or leading out of the bundle through a symlink). No other file access.
    std::optional<QString> file(const QString &relativeName) const;
    // Whether anything (file or folder) exists at a bundle-relative name; false for a rejected name.
    bool exists(const QString &relativeName) const;
    // file() for a name about to be written; throws FileSystemError for a rejected name. QSaveFile writes
    // through a symlink to its target, so this check is what keeps a write inside the bundle.
    QString writableFile(const QString &relativeName) const;

    // Creates "<clean name>.corvelle" in folder (made with its parents), or "<clean name> N.corvelle" for the
    // first free N from 2; "/" becomes "-" and ":" becomes ".". Throws FileSystemError.
    static ProjectBundle create(const QString &folder, const QString &name);

    // Throws ProjectBundleError when there is no project.json, FileSystemError when it cannot be read and
    // DecodeError when it does not decode.
    Project readProject() const;
    // Replaces project.json atomically. Throws EncodeError (nothing written) or FileSystemError.
    void writeProject(const Project &project) const;

    // The shared coder of project.json and preset files: pretty-printed, sorted keys, ISO 8601 dates.
    static QByteArray encodeProject(const Project &project);
    static Project decodeProject(const QByteArray &bytes);

    // Input events. readEvents() never fails: events.json as stored, else the journal sorted by time.
    // finalizeEventJournal() turns events.jsonl into events.json and removes the journal; it keeps the
    // journal whenever it could not read it or could not write events.json.
    EventLog readEvents() const;
    void writeEvents(const EventLog &log) const;
    void finalizeEventJournal() const;
    // The events of every recording on the joined timeline. A clip whose events file lies at the bundle root
    // reads as readEvents() does (with the journal fallback); a staged clip reads its own folder's files.
    // Each recording's events are sanitized for its duration (EventJournal::sanitized). Never fails.
    EventLog readCombinedEvents(const QList<Clip> &clips) const;

    // transcript.json at the bundle root: nothing when missing or unreadable.
    std::optional<Transcript> readTranscript() const;
    // Decodes transcript.json text: nothing when it is not a transcript (a word that fails alone is skipped).
    static std::optional<Transcript> decodeTranscript(const QByteArray &bytes);
    // Throws EncodeError (nothing written) or FileSystemError; the old file stays on failure.
    void writeTranscript(const Transcript &transcript) const;

    // What keeps the clip's screen file from playing (VideoProbe::problem), "it lies outside the project"
    // for a name that leads out of the bundle; nothing for a movie with video. With `readContents` false
    // only its name and kind are looked at (cheap enough for every paint).
    std::optional<VideoProbe::MovieProblem> screenProblem(const Clip &clip, bool readContents = true) const;

    // Copies a chosen movie to the place where the clip expects its screen recording. Throws RelinkError.
    // Refuses a screen file name that leads to one of the bundle's fixed files or the clip's other files.
    // Leaves project.json alone. Synchronous: callers run it off the main thread. A cancel stops the copy
    // and removes it (RelinkError copyFailed). The copy is made under a temporary name carrying the
    // process id; temporaries of processes that are gone (killed relinks) are removed first.
    void relinkScreen(const Clip &clip, const QString &chosenFile, const VideoCheck &isVideo = {},
        const CancelToken &cancel = {}) const;

    // Whether path names one of the files the project uses (project.json and its locks, every clip's
    // screen, camera, microphone, system-sound and events files, transcript.json, mic.clean.m4a,
    // thumbnail.jpg), by canonical path or by device and inode, so no spelling or hard link gets past it.
    // Outputs chosen by the user are refused when this holds, so an export or report never overwrites its
    // own material.
    bool isOwnFile(const Project &project, const QString &path) const;
    // The same for the files besides a clip's screen recording that a relink of it must never replace: the
    // bundle's fixed files and the clip's other files.
    bool isOwnFileBesidesScreen(const Clip &clip, const QString &path) const;

    bool operator==(const ProjectBundle &) const = default;

private:
    bool namesFile(const QStringList &names, const QString &path) const;
};

inline size_t qHash(const ProjectBundle &bundle, size_t seed = 0) noexcept
{
    return qHash(bundle.url, seed);
}

} // namespace corvelle

template <> struct std::hash<corvelle::ProjectBundle> {
    size_t operator()(const corvelle::ProjectBundle &bundle) const noexcept { return qHash(bundle.url); }
};
