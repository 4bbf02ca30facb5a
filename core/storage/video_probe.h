#pragma once

#include <QString>

#include <optional>

namespace corvelle::VideoProbe {

// Why a file is not a movie Wendlow can play, with the reason in the system's words ("it is empty").
struct MovieProblem {
    enum class Kind { missing, outsideProject, notRegularFile, empty, unreadable, notAMovie, noVideoTrack };
    Kind kind = Kind::missing;
    QString reason;

    bool operator==(const MovieProblem &) const = default;
};

// The problem of a kind and the system's words for it ("it is not a regular file"); `detail` follows a
// reason that has one (the errno text of an unreadable file).
MovieProblem movieProblem(MovieProblem::Kind kind, const QString &detail = {});

// What keeps the file at `path` from being a movie Wendlow can open: a movie container (QuickTime/MP4,
// Matroska/WebM, AVI, MPEG program or transport stream, FLV, Ogg, ASF) with at least one decodable video
// track that is not a cover picture. Still images and text files, which FFmpeg would also present as
// one-frame "video", are not movies. The file's kind is looked at first, so a FIFO, device or folder is
// never opened; with `readContents` false nothing is opened at all (missing, not regular or empty only).
std::optional<MovieProblem> problem(const QString &path, bool readContents = true);

// Whether a file is a movie Wendlow can open: problem() finds none.
bool hasVideoTrack(const QString &path);

} // namespace corvelle::VideoProbe
