/*
 * Builds an Asset from a media file and answers questions about its tracks. Asset::open probes the
 * file, turns each usable video or audio stream into an AssetTrack and takes the longest track as
 * the asset's duration. The format context is closed when open returns, so later queries read only
 * the stored tracks, in stream order.
 */
#include "core/media/media_asset.h"

#include "core/media/ffmpeg_util.h"

#include <QFileInfo>

extern "C" {
#include <libavformat/avformat.h>
}

namespace corvelle {

namespace {

MediaTime streamTime(int64_t value, AVRational base)
{
    // A base of 1/n carries over exactly: 180000 at 1/90000 stays 180000 at scale 90000, two
    // seconds. Other bases go through a double: 30 at 1001/30000 is 1.001 s, or 600600 at scale
    // 600000.
    if (base.num == 1 && base.den > 0)
        return MediaTime(value, base.den);
    const MediaTime seconds = MediaTime::fromSeconds(double(value) * av_q2d(base), 600000);
    return seconds;
}

} // namespace

std::shared_ptr<const Asset> Asset::open(const QString &path)
{
    ffmpeg::FormatContextPtr format = ffmpeg::openInput(path);
    auto asset = std::make_shared<Asset>();
    asset->m_path = QFileInfo(path).absoluteFilePath();
    MediaTime longest = MediaTime::zero();
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream *stream = format->streams[i];
        const AVCodecParameters *codec = stream->codecpar;
        if (codec->codec_type != AVMEDIA_TYPE_VIDEO && codec->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        // Cover art shows up as a video stream; kept, it could become the first video track and
        // set the asset's size and frame rate.
        if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC)
            continue;
        AssetTrack track;
        track.path = asset->m_path;
        track.streamIndex = int(i);
        // IDs follow the stream index, so skipped streams leave gaps: video at 0 and audio at 2
        // get IDs 1 and 3.
        track.trackID = int(i) + 1;
        track.type = codec->codec_type == AVMEDIA_TYPE_VIDEO ? MediaType::video : MediaType::audio;
        MediaTime duration;
        // The stream's own length comes first, then the container's, which counts in AV_TIME_BASE
        // units, and zero when neither is known.
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
            duration = streamTime(stream->duration, stream->time_base);
        } else if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
            duration = MediaTime(format->duration, AV_TIME_BASE);
        } else {
            duration = MediaTime(0, MediaTime::defaultTimeScale);
        }
        track.timeRange = MediaTimeRange(MediaTime(0, duration.timeScale), duration);
        if (track.type == MediaType::video) {
            track.naturalSize = QSize(codec->width, codec->height);
            // The average rate wins over r_frame_rate; a rate without a positive numerator and
            // denominator is stored as 0.
            AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
            track.nominalFrameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
        } else {
            track.sampleRate = codec->sample_rate;
            track.channels = codec->ch_layout.nb_channels;
        }
        longest = max(longest, track.timeRange.end());
        asset->m_tracks.append(track);
    }
    if (longest.isZero() && format->duration != AV_NOPTS_VALUE && format->duration > 0)
        longest = MediaTime(format->duration, AV_TIME_BASE);
    asset->m_duration = longest;
    return asset;
}

QList<AssetTrack> Asset::tracks(MediaType type) const
{
    QList<AssetTrack> result;
    for (const AssetTrack &track : m_tracks) {
        if (track.type == type)
            result.append(track);
    }
    return result;
}

// The pointer leads into the asset's own track list, so it must not outlive the asset; null means
// no track of that type.
const AssetTrack *Asset::firstTrack(MediaType type) const
{
    for (const AssetTrack &track : m_tracks) {
        if (track.type == type)
            return &track;
    }
    return nullptr;
}

QSize Asset::naturalSize() const
{
    const AssetTrack *track = firstTrack(MediaType::video);
    return track ? track->naturalSize : QSize();
}

double Asset::frameRate() const
{
    const AssetTrack *track = firstTrack(MediaType::video);
    return track ? track->nominalFrameRate : 0;
}

} // namespace corvelle
