/*
 * Decodes one video stream and returns the picture shown at a given track time, either converted
 * to RGB or as the decoded frame. Requests go through position(), which decodes onward or seeks,
 * and keeps one frame of lookahead to know when the current frame stops being the one shown. Key
 * frame requests bypass it and leave the decoder drained, which forces a seek before normal
 * decoding resumes. Converted pictures are cached until the current frame changes. Nothing here
 * locks, so calls on one source must not overlap.
 */
#include "core/media/video_frame_source.h"

#include "core/media/ffmpeg_util.h"
#include "core/media/sws_image.h"
#include "core/media/yuv_frame.h"

#include <QFileInfo>

#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace corvelle {

struct VideoFrameSource::Impl {
    QString name;
    Options options;
    ffmpeg::FormatContextPtr format;
    ffmpeg::CodecContextPtr codec;
    AVStream *stream = nullptr;
    int streamIndex = -1;
    // The stream timestamp of track time 0: added when a track time becomes a timestamp,
    // subtracted on the way back.
    int64_t startPts = 0;
    ffmpeg::PacketPtr packet;
    ffmpeg::FramePtr current;
    ffmpeg::FramePtr next;
    bool haveCurrent = false;
    bool haveNext = false;
    bool positioned = false;
    bool flushing = false; // the file is read to its end; the decoder is being drained
    bool finished = false; // the decoder gave its last frame
    bool drained = false; // a lone key frame was decoded: the decoder must start over
    int seeks = 0;
    QImage currentImage; // the converted picture of `current`, null until asked for
    std::shared_ptr<const YuvFrame> currentYuv; // a reference to `current`, null until asked for
    ffmpeg::SwsPtr scaler;
    int scalerWidth = 0, scalerHeight = 0, scalerFormat = -1;

    [[noreturn]] void fail(int status) const
    {
        throw MediaError(QStringLiteral("Couldn't decode %1: %2").arg(name, ffmpeg::errorText(status)));
    }

    // A frame that carries no timestamp at all counts as lying at the start of the track.
    int64_t framePts(const AVFrame *frame) const
    {
        int64_t pts = frame->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE)
            pts = frame->pts;
        return pts == AV_NOPTS_VALUE ? startPts : pts;
    }

    // The largest stream timestamp at or before track time t.
    int64_t streamPts(const MediaTime &t) const
    {
        const AVRational tb = stream->time_base;
        const WideInt n = WideInt(t.value) * tb.den;
        const WideInt d = WideInt(t.timeScale) * tb.num;
        // Division truncates toward zero, so inexact negative quotients are lowered by one to get
        // the floor. In a 1/90000 time base, 1001/60000 s is 1501.5 and gives 1501, while -1/60000
        // s is -1.5 and gives -2.
        WideInt q = n / d;
        if (n % d != 0 && (n < 0) != (d < 0))
            --q;
        return startPts + int64_t(q);
    }

    // Moves to a key frame at or before the target, so that decoding forward can reach it. The
    // flush drops frames buffered from the old position and lets a drained decoder accept packets
    // again; the flags and cached pictures describe that old position and go with it.
    void seek(int64_t target)
    {
        ++seeks;
        av_seek_frame(format.get(), streamIndex, target, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(codec.get());
        haveCurrent = haveNext = false;
        flushing = finished = drained = false;
        currentImage = {};
        currentYuv = nullptr;
        positioned = true;
    }

    // Decodes the next frame into `next`; false at the end of the stream.
    bool decodeNext()
    {
        while (!finished) {
            // Asked on each round, so a long run of decoding towards a distant target can be
            // stopped; it ends as an exception.
            if (options.interrupted && options.interrupted())
                throw MediaError(QStringLiteral("Couldn't decode %1: stopped").arg(name));
            int status = avcodec_receive_frame(codec.get(), next.get());
            if (status == 0) {
                haveNext = true;
                return true;
            }
            if (status == AVERROR_EOF) {
                finished = true;
                break;
            }
            if (status != AVERROR(EAGAIN))
                fail(status);
            // No packets are left to feed, so a decoder asking for more input counts as finished;
            // otherwise this loop would not end.
            if (flushing) {
                finished = true;
                break;
            }
            for (;;) {
                status = av_read_frame(format.get(), packet.get());
                // Any read failure counts as the end of the file. The null packet tells the
                // decoder to give out the frames it still holds back.
                if (status < 0) {
                    flushing = true;
                    avcodec_send_packet(codec.get(), nullptr);
                    break;
                }
                if (packet->stream_index != streamIndex) {
                    av_packet_unref(packet.get());
                    continue;
                }
                status = avcodec_send_packet(codec.get(), packet.get());
                av_packet_unref(packet.get());
                // A damaged packet is skipped and decoding goes on with the following one; other
                // errors end it.
                if (status < 0 && status != AVERROR(EAGAIN) && status != AVERROR_INVALIDDATA)
                    fail(status);
                break;
            }
        }
        return false;
    }

    // Swapping keeps both AVFrame allocations in use; the unref then releases the old picture's
    // buffers. The caches belong to the frame just replaced, so they must be cleared here.
    void promoteNext()
    {
        std::swap(current, next);
        av_frame_unref(next.get());
        haveCurrent = true;
        haveNext = false;
        currentImage = {};
        currentYuv = nullptr;
    }

    // Decodes up to the frame shown at sourceTime and makes it `current`.
    void position(const MediaTime &sourceTime);

    QImage convert(const AVFrame *frame)
    {
        const int w = frame->width, h = frame->height;
        QSize out(w, h);
        const QSize &largest = options.largestPicture;
        // Shrinks to fit but does not enlarge: 3840x2160 limited to 1920x1920 becomes 1920x1080. A
        // very flat picture could round to zero rows, as 4000x1 within 100x100 does, hence the
        // minimum of one pixel.
        if (!largest.isEmpty() && (w > largest.width() || h > largest.height()))
            out = out.scaled(largest, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        // The output size follows from the input size and the fixed options, so it needs no check
        // of its own here.
        if (!scaler || scalerWidth != w || scalerHeight != h || scalerFormat != frame->format) {
            SwsContext *context = sws_alloc_context();
            av_opt_set_int(context, "srcw", w, 0);
            av_opt_set_int(context, "srch", h, 0);
            av_opt_set_int(context, "src_format", frame->format, 0);
            av_opt_set_int(context, "dstw", out.width(), 0);
            av_opt_set_int(context, "dsth", out.height(), 0);
            // BGRA is the byte order of Format_RGB32 on little-endian machines.
            av_opt_set_int(context, "dst_format", AV_PIX_FMT_BGRA, 0);
            // Area averaging where the picture shrinks, as bilinear sampling would alias.
            av_opt_set_int(context, "sws_flags", out == QSize(w, h) ? SWS_BILINEAR : SWS_AREA, 0);
            av_opt_set_int(context, "threads", std::max(1, options.scalerThreads), 0);
            if (sws_init_context(context, nullptr, nullptr) < 0) {
                // The scaler member does not own the context yet, so it has to be freed by hand.
                sws_freeContext(context);
                throw MediaError(QStringLiteral("Couldn't decode %1: unsupported picture format").arg(name));
            }
            // Unlabelled HD material is BT.709, as screen recorders write it.
            int space = frame->colorspace;
            if (space == AVCOL_SPC_UNSPECIFIED || space == AVCOL_SPC_RGB)
                space = h >= 720 ? AVCOL_SPC_BT709 : AVCOL_SPC_BT470BG;
            const int fullRange = frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
            // The output is full range whatever the source. Brightness 0 and 1 << 16, which is 1.0
            // in 16.16 fixed point, leave brightness, contrast and saturation unchanged.
            sws_setColorspaceDetails(context, sws_getCoefficients(space), fullRange,
                sws_getCoefficients(space), 1, 0, 1 << 16, 1 << 16);
            scaler.reset(context);
            scalerWidth = w;
            scalerHeight = h;
            scalerFormat = frame->format;
        }
        QImage image = newSwsImage(out.width(), out.height());
        if (image.isNull())
            throw std::bad_alloc();
        uint8_t *dst[4] = { image.bits(), nullptr, nullptr, nullptr };
        int dstStride[4] = { int(image.bytesPerLine()), 0, 0, 0 };
        sws_scale(scaler.get(), frame->data, frame->linesize, 0, h, dst, dstStride);
        return image;
    }
};

VideoFrameSource::VideoFrameSource(const QString &path, int streamIndex)
    : VideoFrameSource(path, streamIndex, Options {})
{
}

VideoFrameSource::VideoFrameSource(const QString &path, int streamIndex, Options options)
    : m_impl(std::make_unique<Impl>())
{
    Impl &d = *m_impl;
    d.name = QFileInfo(path).fileName();
    d.options = options;
    d.format = ffmpeg::openInput(path);
    if (streamIndex < 0 || unsigned(streamIndex) >= d.format->nb_streams
        || d.format->streams[streamIndex]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
        throw MediaError(QStringLiteral("Couldn't decode %1: no such video track").arg(d.name));
    d.streamIndex = streamIndex;
    d.stream = d.format->streams[streamIndex];
    // Lets the demuxer drop the packets of other streams early. The read loops still compare
    // stream indexes, since discarding is only a request to the demuxer.
    for (unsigned i = 0; i < d.format->nb_streams; ++i) {
        if (int(i) != streamIndex)
            d.format->streams[i]->discard = AVDISCARD_ALL;
    }
    d.startPts = d.stream->start_time != AV_NOPTS_VALUE ? d.stream->start_time : 0;
    const AVCodec *decoder = avcodec_find_decoder(d.stream->codecpar->codec_id);
    if (!decoder)
        throw MediaError(QStringLiteral("Couldn't decode %1: no decoder for its video").arg(d.name));
    d.codec.reset(avcodec_alloc_context3(decoder));
    avcodec_parameters_to_context(d.codec.get(), d.stream->codecpar);
    d.codec->thread_count = options.decoderThreads;
    d.codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    d.codec->pkt_timebase = d.stream->time_base;
    int status = avcodec_open2(d.codec.get(), decoder, nullptr);
    if (status < 0)
        d.fail(status);
    d.packet.reset(av_packet_alloc());
    d.current.reset(av_frame_alloc());
    d.next.reset(av_frame_alloc());
}

VideoFrameSource::~VideoFrameSource() = default;

// Converts only when the current frame has no cached picture, so several times within one frame's
// span share a single conversion.
QImage VideoFrameSource::frameAt(const MediaTime &sourceTime)
{
    Impl &d = *m_impl;
    d.position(sourceTime);
    if (d.currentImage.isNull())
        d.currentImage = d.convert(d.current.get());
    return d.currentImage;
}

// Null means the frame cannot be passed on as decoded. It stays current, so the caller can turn to
// frameAt() for the same time.
std::shared_ptr<const YuvFrame> VideoFrameSource::yuvFrameAt(const MediaTime &sourceTime)
{
    Impl &d = *m_impl;
    d.position(sourceTime);
    if (!YuvFrame::isEncodable(d.current.get()))
        return nullptr;
    if (!d.currentYuv) {
        try {
            d.currentYuv = std::make_shared<YuvFrame>(d.current.get());
        } catch (const std::bad_alloc &) {
            return nullptr; // the caller converts the picture instead
        }
    }
    return d.currentYuv;
}

void VideoFrameSource::Impl::position(const MediaTime &sourceTime)
{
    Impl &d = *this;
    const int64_t target = d.streamPts(sourceTime);
    // The threshold in stream ticks: 2 s in a 1/1024 time base is 2048.
    const int64_t threshold = int64_t(d.options.seekThresholdSeconds / av_q2d(d.stream->time_base));
    // A drained decoder takes no more packets until it is flushed, which seek() does.
    if (d.drained) {
        d.seek(target);
    } else if (!d.positioned) {
        // A fresh decoder starts at the file's beginning; only seek when the target lies further on.
        d.positioned = true;
        if (target > d.startPts + threshold)
            d.seek(target);
    } else if (d.haveCurrent) {
        const int64_t currentPts = d.framePts(d.current.get());
        // Going back needs a seek, as decoding only runs forward. A short step ahead is decoded
        // through, while a jump beyond the threshold is left to a seek.
        if (target < currentPts || target > currentPts + threshold)
            d.seek(target);
    } else if (!d.haveNext && d.finished) {
        d.seek(target);
    }
    // Advances until the lookahead frame starts after the target. With frames at 0, 512 and 1024
    // and target 600, 0 and 512 are promoted in turn and 1024 waits in `next`. The first frame is
    // accepted even if it starts after the target, so times before it show it; past the end, the
    // last frame stays.
    for (;;) {
        if (d.haveNext) {
            if (!d.haveCurrent || d.framePts(d.next.get()) <= target) {
                d.promoteNext();
                continue;
            }
            break;
        }
        if (!d.decodeNext())
            break;
    }
    if (!d.haveCurrent)
        throw MediaError(QStringLiteral("Couldn't decode %1: no picture").arg(d.name));
}

// Trades accuracy for speed: the picture may lie well before sourceTime, and lastFrameTime() tells
// where. Falls back to the exact frame when no key frame can be decoded directly.
QImage VideoFrameSource::keyFrameAt(const MediaTime &sourceTime)
{
    Impl &d = *m_impl;
    d.seek(d.streamPts(sourceTime));
    // Only the first packet after the seek is decoded, then the decoder is drained, so frame threads
    // do not decode the frames after it as well.
    for (;;) {
        const int status = av_read_frame(d.format.get(), d.packet.get());
        if (status < 0)
            break;
        if (d.packet->stream_index != d.streamIndex) {
            av_packet_unref(d.packet.get());
            continue;
        }
        if (!(d.packet->flags & AV_PKT_FLAG_KEY)) {
            av_packet_unref(d.packet.get());
            break; // no index to seek by: the exact frame is the only sure one
        }
        const int sent = avcodec_send_packet(d.codec.get(), d.packet.get());
        av_packet_unref(d.packet.get());
        if (sent < 0)
            break;
        // Ends the input at once, so the decoder releases this frame without waiting for later
        // packets.
        avcodec_send_packet(d.codec.get(), nullptr);
        d.drained = true;
        if (avcodec_receive_frame(d.codec.get(), d.current.get()) == 0) {
            d.haveCurrent = true;
            d.currentImage = d.convert(d.current.get());
            return d.currentImage;
        }
        break;
    }
    d.drained = true; // packets were taken from the reader: start over from a seek
    return frameAt(sourceTime);
}

// Returns a picture starting between sourceTime - before and sourceTime + after, trying the
// cheapest first: the key frame, then the first frame inside the window, then the exact frame. A
// tolerance of zero or less closes that side of the window.
QImage VideoFrameSource::frameNear(const MediaTime &sourceTime, const MediaTime &before, const MediaTime &after)
{
    Impl &d = *m_impl;
    if (before.value <= 0 && after.value <= 0)
        return frameAt(sourceTime);
    const MediaTime earliest = before.value > 0 ? sourceTime - before : sourceTime;
    const MediaTime latest = after.value > 0 ? sourceTime + after : sourceTime;
    QImage key = keyFrameAt(sourceTime);
    if (lastFrameTime() >= earliest && lastFrameTime() <= latest)
        return key;
    // The frame shown at `earliest` usually starts before it, which makes the lookahead frame the
    // first one inside the window. At 25 frames per second with a window of 0.90 to 1.00 s, this
    // shows the frame at 0.88 and leaves 0.92 in `next`, which is promoted.
    frameAt(earliest);
    if (lastFrameTime() < earliest && d.haveNext) {
        const int64_t ticks = d.framePts(d.next.get()) - d.startPts;
        const MediaTime nextTime = MediaTime::fromSeconds(double(ticks) * av_q2d(d.stream->time_base), 600000);
        if (nextTime <= latest) {
            d.promoteNext();
            d.currentImage = d.convert(d.current.get());
            return d.currentImage;
        }
    }
    // Reached when a frame starts exactly at `earliest`, for example; frameAt() above has already
    // filled currentImage.
    if (lastFrameTime() >= earliest)
        return d.currentImage;
    return frameAt(sourceTime);
}

MediaTime VideoFrameSource::lastFrameTime() const
{
    const Impl &d = *m_impl;
    if (!d.haveCurrent)
        return MediaTime::zero();
    const int64_t ticks = d.framePts(d.current.get()) - d.startPts;
    const AVRational tb = d.stream->time_base;
    // With a numerator of 1 the ticks carry over exactly. Other time bases, such as 1001/30000, go
    // through seconds and are rounded to 1/600000 s; one such tick becomes 20020.
    if (tb.num == 1)
        return MediaTime(ticks, tb.den);
    return MediaTime::fromSeconds(double(ticks) * av_q2d(tb), 600000);
}

// Includes the seek that keyFrameAt() makes on each call.
int VideoFrameSource::seekCount() const
{
    return m_impl->seeks;
}

} // namespace corvelle
