/*
 * Turns raw pictures and float samples into one MP4 or MOV file through FFmpeg. The constructor
 * checks the settings, opens a template video encoder, sets up the streams and writes the
 * container header. Each picture goes through encoderFor(), which picks or opens its segment's
 * encoder, and send(), whose packets stay in memory until endSegment() flushes that encoder and
 * muxReadySegments() writes finished segments in index order. Audio passes through a sample queue
 * to the muxer. One mutex guards the segment tables, a second one the packets entering the muxer;
 * finish() comes last.
 */
#include "core/media/video_writer.h"

#include "core/media/yuv_frame.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace corvelle {

namespace {

constexpr int kAudioRate = 48000;

QString ffmpegError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

[[noreturn]] void fail(const QString &what, int code)
{
    throw VideoWriterError(what + QStringLiteral(" (") + ffmpegError(code) + QLatin1Char(')'));
}

// The free functions take a pointer to the pointer so they can null it; here that nulls just the
// parameter, which is enough because unique_ptr drops its own copy.
struct PacketDeleter {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

struct CodecContextDeleter {
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;

struct FrameDeleter {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// The template encoder and the segments' encoders are all opened here from the same settings,
// which is what lets encoderFor() compare their parameter sets byte for byte.
CodecContextPtr openVideoEncoder(const VideoWriterSettings &s, bool globalHeader)
{
    const bool hevc = s.codec == VideoCodec::hevc;
    const AVCodec *codec = avcodec_find_encoder_by_name(hevc ? "libx265" : "libx264");
    if (!codec)
        throw VideoWriterError(hevc ? QStringLiteral("the HEVC encoder is not available")
                                    : QStringLiteral("the H.264 encoder is not available"));
    CodecContextPtr ctx(avcodec_alloc_context3(codec));
    ctx->width = s.width;
    ctx->height = s.height;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one frame, so a frame's index serves as its pts: at 60 fps frame 120 is shown at
    // 120/60 = 2 seconds.
    ctx->time_base = AVRational{1, s.fps};
    ctx->framerate = AVRational{s.fps, 1};
    ctx->bit_rate = s.videoBitrate;
    // As long as a segment, so no periodic key frame falls inside one.
    ctx->gop_size = s.keyFrameInterval;
    ctx->max_b_frames = 2;
    ctx->thread_count = s.encoderThreads;
    ctx->color_primaries = AVCOL_PRI_BT709;
    ctx->color_trc = AVCOL_TRC_BT709;
    ctx->colorspace = AVCOL_SPC_BT709;
    ctx->color_range = AVCOL_RANGE_MPEG;
    ctx->sample_aspect_ratio = AVRational{1, 1};
    // Puts the parameter sets into extradata, where the constructor and encoderFor() read them.
    if (globalHeader)
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary *options = nullptr;
    av_dict_set(&options, "preset", s.preset.toUtf8().constData(), 0);
    if (hevc) {
        av_dict_set(&options, "profile", "main", 0);
        // Closed GOPs keep every segment decodable on its own; pools bound the thread pool per instance.
        QByteArray params = "log-level=error:open-gop=0:repeat-headers=0";
        if (s.encoderThreads > 0)
            params += ":pools=" + QByteArray::number(s.encoderThreads);
        av_dict_set(&options, "x265-params", params.constData(), 0);
    } else {
        av_dict_set(&options, "profile", "high", 0);
        av_dict_set(&options, "coder", "cabac", 0);
        av_dict_set(&options, "x264-params", "open-gop=0", 0);
    }
    const int rc = avcodec_open2(ctx.get(), codec, &options);
    // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed on both
    // outcomes, ahead of the throw.
    av_dict_free(&options);
    if (rc < 0)
        fail(QStringLiteral("could not open the video encoder"), rc);
    return ctx;
}

// One closed GOP's encoder with its colour converter. Used by one thread at a time.
struct SegmentEncoder {
    CodecContextPtr ctx;
    // Null until the first BGRA frame, as `frame` is; a segment fed only with YuvFrames creates
    // neither, and sws_freeContext accepts null.
    SwsContext *sws = nullptr;
    FramePtr frame;
    // In decode order, with times still counted in frames; muxReadySegments() rescales them.
    std::vector<PacketPtr> packets;

    ~SegmentEncoder() { sws_freeContext(sws); }

    // Collects whatever the encoder has ready. EAGAIN means it wants more input, which is usual
    // for the first frames while B-frames are held back; EOF comes once it has been flushed.
    // Running this after each frame empties the output, so the next avcodec_send_frame is not
    // refused with EAGAIN.
    void drain()
    {
        for (;;) {
            PacketPtr packet(av_packet_alloc());
            const int rc = avcodec_receive_packet(ctx.get(), packet.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return;
            if (rc < 0)
                fail(QStringLiteral("video encoding failed"), rc);
            packets.push_back(std::move(packet));
        }
    }
};

} // namespace

struct VideoWriter::Impl {
    VideoWriterSettings s;
    AVFormatContext *format = nullptr;
    AVStream *videoStream = nullptr;
    AVStream *audioStream = nullptr;
    // The template's parameter sets, which the container stores once for the whole stream; a
    // segment encoded with different ones could not be decoded from them.
    QByteArray extradata;
    bool headerWritten = false;
    bool finished = false;

    // Guards the segment tables and counters down to lastVideoDts. muxMutex may be taken while
    // this one is held, not the other way round, or two threads could deadlock.
    std::mutex segmentsMutex;
    // Segments still receiving frames, by index. The unique_ptr keeps an encoder at its address
    // while other threads add or remove segments.
    std::map<qint64, std::unique_ptr<SegmentEncoder>> active;
    // Packets of ended segments that still wait for an earlier one.
    std::map<qint64, std::vector<PacketPtr>> done;
    qint64 nextToMux = 0;
    // Highest segment begun or ended. Starting at -1 lets a writer without any video pass the
    // check in finish(), since 0 equals -1 + 1.
    qint64 highestSegment = -1;
    // Starts at the minimum because reordering for B-frames can make the first decode times
    // negative. With a delay of two frames, a 120-frame segment 0 ends at decode time 117 and
    // segment 1 starts at 118.
    int64_t lastVideoDts = INT64_MIN;

    // Serialises packets from the audio thread with those from threads ending segments, as one
    // format context cannot be written to concurrently.
    std::mutex muxMutex;

    CodecContextPtr audio;
    AVAudioFifo *fifo = nullptr;
    FramePtr audioFrame;
    // Samples sent so far, which is also the next frame's pts in the 1/48000 time base.
    int64_t audioPts = 0;

    // After a successful finish() `pb` is already null and only memory is released; otherwise the
    // file is still open and is closed here without a trailer.
    ~Impl()
    {
        if (fifo)
            av_audio_fifo_free(fifo);
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // The muxer takes over the packet's reference and leaves the packet blank, so callers must
    // read its fields, such as the dts, before this call.
    void writePacket(AVPacket *packet)
    {
        std::lock_guard lock(muxMutex);
        const int rc = av_interleaved_write_frame(format, packet);
        if (rc < 0)
            fail(QStringLiteral("could not write to the file"), rc);
    }

    // Called with segmentsMutex held: writes the completed segments that follow the muxed ones.
    void muxReadySegments()
    {
        // Stops at the first gap. If segment 1 ends before segment 0 it stays in `done`; once 0
        // ends, both are written and nextToMux becomes 2. A segment without packets just moves the
        // counter on.
        for (auto it = done.find(nextToMux); it != done.end(); it = done.find(nextToMux)) {
            for (PacketPtr &packet : it->second) {
                // The stream's time base is read at this point because avformat_write_header may
                // replace the one asked for. With a 1/60000 base at 60 fps, tick 120 becomes
                // 120000.
                av_packet_rescale_ts(packet.get(), AVRational{1, s.fps}, videoStream->time_base);
                // Each instance starts its decode times the same reorder delay before its first frame;
                // guard the join anyway so a muxer never sees time run backwards.
                if (packet->dts != AV_NOPTS_VALUE && packet->dts <= lastVideoDts)
                    throw VideoWriterError(QStringLiteral("video segments do not join"));
                lastVideoDts = packet->dts;
                packet->stream_index = videoStream->index;
                writePacket(packet.get());
            }
            done.erase(it);
            ++nextToMux;
        }
    }

    // The segment's encoder of a frame, opened on its first frame.
    SegmentEncoder &encoderFor(qint64 frameIndex);
    void send(SegmentEncoder &encoder, AVFrame *frame, qint64 frameIndex);

    // Sends the queue to the encoder in whole frames and keeps the rest for the next call. With
    // 1024-sample frames, 2500 queued samples give two frames and leave 452. Only a flush sends
    // those 452 as a short frame, which the encoder accepts just as its last one.
    void encodeAudioFrames(bool flush)
    {
        const int frameSize = audio->frame_size > 0 ? audio->frame_size : 1024;
        while (av_audio_fifo_size(fifo) >= frameSize || (flush && av_audio_fifo_size(fifo) > 0)) {
            const int n = std::min(frameSize, av_audio_fifo_size(fifo));
            // The encoder may still hold the previous buffer, so the frame lets go of it and gets
            // a new one; unref also clears the fields, which is why they are set again each time.
            av_frame_unref(audioFrame.get());
            audioFrame->nb_samples = n;
            audioFrame->format = audio->sample_fmt;
            audioFrame->sample_rate = kAudioRate;
            av_channel_layout_copy(&audioFrame->ch_layout, &audio->ch_layout);
            int rc = av_frame_get_buffer(audioFrame.get(), 0);
            if (rc < 0)
                fail(QStringLiteral("out of memory for audio"), rc);
            av_audio_fifo_read(fifo, reinterpret_cast<void **>(audioFrame->data), n);
            audioFrame->pts = audioPts;
            audioPts += n;
            sendAudio(audioFrame.get());
        }
        // A null frame puts the encoder into draining mode, so the packets it held back come out;
        // it takes no more samples afterwards.
        if (flush)
            sendAudio(nullptr);
    }

    void sendAudio(AVFrame *frame)
    {
        int rc = avcodec_send_frame(audio.get(), frame);
        if (rc < 0)
            fail(QStringLiteral("audio encoding failed"), rc);
        for (;;) {
            PacketPtr packet(av_packet_alloc());
            rc = avcodec_receive_packet(audio.get(), packet.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return;
            if (rc < 0)
                fail(QStringLiteral("audio encoding failed"), rc);
            av_packet_rescale_ts(packet.get(), audio->time_base, audioStream->time_base);
            packet->stream_index = audioStream->index;
            writePacket(packet.get());
        }
    }
};

// A throw anywhere below still destroys Impl, which `m` already owns, so the container, the
// encoders and an open file are released.
VideoWriter::VideoWriter(const VideoWriterSettings &settings)
    : m(std::make_unique<Impl>())
{
    // The encoders' informational chatter would land on the user's terminal; failures come back as errors.
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        if (av_log_get_level() > AV_LOG_ERROR)
            av_log_set_level(AV_LOG_ERROR);
    });
    m->s = settings;
    VideoWriterSettings &s = m->s;
    // 4:2:0 stores one chroma sample for each 2 x 2 pixels, so both sides must be even: 1920 x
    // 1080 passes, 1921 x 1080 does not.
    if (s.width <= 0 || s.height <= 0 || s.width % 2 || s.height % 2 || s.width > 8192 || s.height > 8192)
        throw VideoWriterError(QStringLiteral("unsupported frame size %1 x %2").arg(s.width).arg(s.height));
    if (s.fps < 1 || s.fps > 240)
        throw VideoWriterError(QStringLiteral("unsupported frame rate %1").arg(s.fps));
    // An interval of 0 would make encoderFor() divide by zero. The clamp changes the stored copy,
    // so framesPerSegment() and the encoders see the same value.
    s.keyFrameInterval = std::max(1, s.keyFrameInterval);

    const bool mov = s.container == VideoContainer::mov;
    const QByteArray path = s.path.toUtf8();
    int rc = avformat_alloc_output_context2(&m->format, nullptr, mov ? "mov" : "mp4", path.constData());
    if (rc < 0 || !m->format)
        fail(QStringLiteral("could not set up the container"), rc);

    // A template encoder gives the stream its parameter sets; every segment's instance must match them.
    CodecContextPtr templ = openVideoEncoder(s, true);
    m->extradata = QByteArray(reinterpret_cast<const char *>(templ->extradata), templ->extradata_size);
    m->videoStream = avformat_new_stream(m->format, nullptr);
    avcodec_parameters_from_context(m->videoStream->codecpar, templ.get());
    m->videoStream->time_base = s.codec == VideoCodec::hevc ? AVRational{1, 60000} : AVRational{1, s.fps};
    m->videoStream->avg_frame_rate = AVRational{s.fps, 1};
    m->videoStream->r_frame_rate = AVRational{s.fps, 1};
    // The hvc1 tag says the parameter sets are in the track's description and not in the packets,
    // which fits repeat-headers=0 above. Zero leaves the choice of tag to the muxer.
    if (s.codec == VideoCodec::hevc)
        m->videoStream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    else
        m->videoStream->codecpar->codec_tag = 0;

    if (s.hasAudio) {
        const AVCodec *aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!aac)
            throw VideoWriterError(QStringLiteral("the AAC encoder is not available"));
        m->audio.reset(avcodec_alloc_context3(aac));
        m->audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        m->audio->sample_rate = kAudioRate;
        m->audio->time_base = AVRational{1, kAudioRate};
        av_channel_layout_default(&m->audio->ch_layout, 2);
        m->audio->bit_rate = s.audioBitrate;
        m->audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        rc = avcodec_open2(m->audio.get(), aac, nullptr);
        if (rc < 0)
            fail(QStringLiteral("could not open the audio encoder"), rc);
        m->audioStream = avformat_new_stream(m->format, nullptr);
        avcodec_parameters_from_context(m->audioStream->codecpar, m->audio.get());
        m->audioStream->time_base = AVRational{1, kAudioRate};
        // Planar stereo, the layout the encoder takes. 4096 samples is just the starting size:
        // av_audio_fifo_write enlarges the queue when needed.
        m->fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 2, 4096);
        m->audioFrame.reset(av_frame_alloc());
    }

    // Opening for writing truncates an existing file, so it waits until the settings and encoders
    // have proved usable.
    rc = avio_open(&m->format->pb, path.constData(), AVIO_FLAG_WRITE);
    if (rc < 0)
        fail(QStringLiteral("could not open %1").arg(s.path), rc);
    AVDictionary *options = nullptr;
    // faststart moves the index ahead of the media when the trailer is written; write_colr stores
    // the colour tags in the container.
    av_dict_set(&options, "movflags", mov ? "+write_colr" : "+faststart+write_colr", 0);
    // Pins the track's time scale, in which frame lengths are whole at common rates: 1000 ticks at
    // 60 fps, 2500 at 24.
    if (s.codec == VideoCodec::hevc)
        av_dict_set(&options, "video_track_timescale", "60000", 0);
    // Wait for every stream before writing, so audio that runs ahead is still interleaved with video.
    m->format->max_interleave_delta = 0;
    rc = avformat_write_header(m->format, &options);
    av_dict_free(&options);
    if (rc < 0)
        fail(QStringLiteral("could not start the file"), rc);
    m->headerWritten = true;
}

VideoWriter::~VideoWriter() = default;

const VideoWriterSettings &VideoWriter::settings() const
{
    return m->s;
}

int VideoWriter::framesPerSegment() const
{
    return m->s.keyFrameInterval;
}

// Integer division gives the segment: with an interval of 120, frame 239 belongs to segment 1 and
// frame 240 to segment 2.
SegmentEncoder &VideoWriter::Impl::encoderFor(qint64 frameIndex)
{
    const qint64 segment = frameIndex / s.keyFrameInterval;
    SegmentEncoder *encoder = nullptr;
    {
        std::lock_guard lock(segmentsMutex);
        // An ended segment has lost its encoder; without this check a late frame would start a
        // second one under the same index.
        if (segment < nextToMux || done.contains(segment))
            throw VideoWriterError(QStringLiteral("a frame came after its segment ended"));
        auto &slot = active[segment];
        if (!slot) {
            slot = std::make_unique<SegmentEncoder>();
            highestSegment = std::max(highestSegment, segment);
        }
        encoder = slot.get();
    }
    // Opening an encoder is slow, so it happens outside the lock and other segments go on
    // meanwhile. This relies on a segment being fed by one thread at a time, as nothing else
    // protects `ctx`.
    if (!encoder->ctx) {
        encoder->ctx = openVideoEncoder(s, true);
        const QByteArray encoderExtradata(
            reinterpret_cast<const char *>(encoder->ctx->extradata), encoder->ctx->extradata_size);
        if (encoderExtradata != extradata)
            throw VideoWriterError(QStringLiteral("encoder instances disagree on their parameter sets"));
    }
    return *encoder;
}

// Both writeVideoFrame() overloads end here. The tags are set on every frame, so a decoded
// picture's own or missing tags never contradict the stream's. The encoder takes its own
// reference, and the caller keeps the frame.
void VideoWriter::Impl::send(SegmentEncoder &encoder, AVFrame *frame, qint64 frameIndex)
{
    frame->pts = frameIndex;
    frame->color_primaries = AVCOL_PRI_BT709;
    frame->color_trc = AVCOL_TRC_BT709;
    frame->colorspace = AVCOL_SPC_BT709;
    frame->color_range = AVCOL_RANGE_MPEG;
    const int rc = avcodec_send_frame(encoder.ctx.get(), frame);
    if (rc < 0)
        fail(QStringLiteral("video encoding failed"), rc);
    encoder.drain();
}

void VideoWriter::writeVideoFrame(qint64 frameIndex, const uchar *bgra, qsizetype bytesPerLine)
{
    const VideoWriterSettings &s = m->s;
    SegmentEncoder &encoder = m->encoderFor(frameIndex);
    if (!encoder.sws) {
        // The same conversion as the compositors' YuvConverter, so drawn frames match either way.
        encoder.sws = YuvConverter::newScaler(s.width, s.height);
        if (!encoder.sws)
            throw VideoWriterError(QStringLiteral("could not set up colour conversion"));
        encoder.frame.reset(av_frame_alloc());
        encoder.frame->format = AV_PIX_FMT_YUV420P;
        encoder.frame->width = s.width;
        encoder.frame->height = s.height;
        const int rc = av_frame_get_buffer(encoder.frame.get(), 0);
        if (rc < 0)
            fail(QStringLiteral("out of memory for video"), rc);
    }
    AVFrame *frame = encoder.frame.get();
    // The encoder may still be reading the last picture from these buffers, for example while
    // reordering B-frames. This allocates new ones in that case, so the conversion does not
    // overwrite a picture in use.
    const int rc = av_frame_make_writable(frame);
    if (rc < 0)
        fail(QStringLiteral("out of memory for video"), rc);
    const uint8_t *src[1] = {bgra};
    const int srcStride[1] = {static_cast<int>(bytesPerLine)};
    sws_scale(encoder.sws, src, srcStride, 0, s.height, frame->data, frame->linesize);
    m->send(encoder, frame, frameIndex);
}

void VideoWriter::writeVideoFrame(qint64 frameIndex, const YuvFrame &yuv)
{
    const VideoWriterSettings &s = m->s;
    // Checked before encoderFor(), so a misfit opens no encoder. The colours are not checked:
    // send() tags the frame BT.709 limited range whatever it holds, so the caller has to pass
    // pixels that already are, as YuvFrame::isEncodable() tests.
    if (yuv.size() != QSize(s.width, s.height) || yuv.frame()->format != AV_PIX_FMT_YUV420P)
        throw VideoWriterError(QStringLiteral("a frame of %1 x %2 does not fit the video")
                                   .arg(yuv.size().width())
                                   .arg(yuv.size().height()));
    SegmentEncoder &encoder = m->encoderFor(frameIndex);
    // A new reference: the picture is shared, its buffers are not written.
    FramePtr frame(av_frame_clone(yuv.frame()));
    if (!frame)
        throw VideoWriterError(QStringLiteral("out of memory for video"));
    // A decoded frame keeps its decoder's picture type, which the encoder would take as an order to
    // code it so; and nothing of its side data belongs in the new stream.
    frame->pict_type = AV_PICTURE_TYPE_NONE;
    frame->key_frame = 0;
    frame->interlaced_frame = 0;
    frame->top_field_first = 0;
    frame->repeat_pict = 0;
    frame->sample_aspect_ratio = AVRational{1, 1};
    // Removing one type shifts the remaining entries down, so the first entry is taken until none
    // is left.
    while (frame->nb_side_data > 0)
        av_frame_remove_side_data(frame.get(), frame->side_data[0]->type);
    m->send(encoder, frame.get(), frameIndex);
}

// Call it after the segment's last frame has been written. The encoder leaves `active` under the
// lock but is flushed without it, so other threads keep encoding. A segment that got no frames is
// recorded with no packets, so it does not hold up the later ones.
void VideoWriter::endSegment(qint64 segmentIndex)
{
    std::unique_ptr<SegmentEncoder> encoder;
    {
        std::lock_guard lock(m->segmentsMutex);
        auto it = m->active.find(segmentIndex);
        if (it != m->active.end()) {
            encoder = std::move(it->second);
            m->active.erase(it);
        }
    }
    std::vector<PacketPtr> packets;
    if (encoder && encoder->ctx) {
        // A null frame ends the stream, and drain() then receives the frames still held back, up
        // to EOF.
        const int rc = avcodec_send_frame(encoder->ctx.get(), nullptr);
        if (rc < 0)
            fail(QStringLiteral("video encoding failed"), rc);
        encoder->drain();
        packets = std::move(encoder->packets);
    }
    std::lock_guard lock(m->segmentsMutex);
    m->highestSegment = std::max(m->highestSegment, segmentIndex);
    m->done[segmentIndex] = std::move(packets);
    m->muxReadySegments();
}

// A frame here is one left and one right sample, so frame i sits at 2i and 2i + 1. The samples are
// split into two planes for the queue. Does nothing when the writer has no audio or the count is
// not positive.
void VideoWriter::writeAudio(const float *interleaved, qsizetype frameCount)
{
    if (!m->audio || frameCount <= 0)
        return;
    std::vector<float> left(static_cast<size_t>(frameCount)), right(static_cast<size_t>(frameCount));
    for (qsizetype i = 0; i < frameCount; ++i) {
        left[static_cast<size_t>(i)] = interleaved[2 * i];
        right[static_cast<size_t>(i)] = interleaved[2 * i + 1];
    }
    void *planes[2] = {left.data(), right.data()};
    if (av_audio_fifo_write(m->fifo, planes, static_cast<int>(frameCount)) < frameCount)
        throw VideoWriterError(QStringLiteral("out of memory for audio"));
    m->encodeAudioFrames(false);
}

// The last writes and the trailer go out without muxMutex, so all other threads must be done with
// the writer. A repeated call after success returns at once.
void VideoWriter::finish()
{
    if (m->finished)
        return;
    {
        std::lock_guard lock(m->segmentsMutex);
        // Finds gaps as well as open segments: with 0, 1 and 3 ended, nextToMux stays at 2 while
        // highestSegment + 1 is 4.
        if (!m->active.empty() || m->nextToMux != m->highestSegment + 1)
            throw VideoWriterError(QStringLiteral("video segments are missing"));
    }
    if (m->audio)
        m->encodeAudioFrames(true);
    // A null packet makes the muxer write out what it still holds for interleaving.
    int rc = av_interleaved_write_frame(m->format, nullptr);
    if (rc < 0)
        fail(QStringLiteral("could not write to the file"), rc);
    rc = av_write_trailer(m->format);
    if (rc < 0)
        fail(QStringLiteral("could not finish the file"), rc);
    // Closing flushes the last buffered bytes, so a write error can first show up here. It also
    // nulls `pb`, which keeps the destructor from closing the file again.
    rc = avio_closep(&m->format->pb);
    if (rc < 0)
        fail(QStringLiteral("could not close the file"), rc);
    m->finished = true;
}

} // namespace corvelle
