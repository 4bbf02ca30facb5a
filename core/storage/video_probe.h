#pragma once

#include <QString>

namespace corvelle::VideoProbe {

// Whether a file is a movie Wendlow can open: a movie container (QuickTime/MP4, Matroska/WebM, AVI, MPEG
// program or transport stream, FLV, Ogg, ASF) with at least one decodable video track that is not a cover
// picture. A file that cannot be opened counts as holding no video. Still images and text files, which
// FFmpeg would also present as one-frame "video", are not movies.
bool hasVideoTrack(const QString &path);

} // namespace corvelle::VideoProbe
