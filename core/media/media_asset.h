#pragma once

#include "core/media/media_time.h"
#include "core/model/errors.h"

#include <QList>
#include <QSize>
#include <QString>

#include <memory>

namespace corvelle {

// A failure of the media layer, with the text shown to the user ("Couldn't open screen.mov: ...").
// `domain` and `code` identify it for callers that switch on it (the compositor's "No render context"
// is domain "Corvelle", code 1).
class MediaError : public Error {
public:
    explicit MediaError(QString message, QString domain = QStringLiteral("Corvelle.Media"), int code = 0)
        : Error(std::move(message))
        , m_domain(std::move(domain))
        , m_code(code)
    {
    }
    const QString &domain() const noexcept { return m_domain; }
    int code() const noexcept { return m_code; }

private:
    QString m_domain;
    int m_code;
};

enum class MediaType { video, audio };

// One stream of a media file. Track time is the stream's presentation time counted from its first
// frame or sample, so the first picture of a file is at 0 whatever the container's start offset.
struct AssetTrack {
    QString path; // absolute path of the file
    int streamIndex = -1; // the stream inside the file
    int trackID = 0; // streamIndex + 1; 0 is never a valid track
    MediaType type = MediaType::video;
    MediaTimeRange timeRange; // in the stream's own time scale
    QSize naturalSize; // video only
    double nominalFrameRate = 0; // video only; 0 when the file does not say
    int sampleRate = 0; // audio only
    int channels = 0; // audio only

    bool operator==(const AssetTrack &) const = default;
};

// A media file opened for its description: its tracks, duration, natural size and frame rate.
// Opening reads the container header only; decoding happens in the reader and the image generator.
// Immutable after open, so any thread may read it.
class Asset {
public:
    // Throws MediaError when the file is missing or no media file FFmpeg can read.
    static std::shared_ptr<const Asset> open(const QString &path);

    const QString &path() const { return m_path; }
    const QList<AssetTrack> &tracks() const { return m_tracks; }
    QList<AssetTrack> tracks(MediaType type) const;
    // Null when the asset has no track of that type.
    const AssetTrack *firstTrack(MediaType type) const;
    // The longest track's end; the container's duration when it has no usable tracks.
    MediaTime duration() const { return m_duration; }
    // Of the first video track; empty without one.
    QSize naturalSize() const;
    double frameRate() const;

private:
    QString m_path;
    QList<AssetTrack> m_tracks;
    MediaTime m_duration;
};

} // namespace corvelle
