#include "app/recording/track_writer.h"

#include "app/platform/system_log.h"
#include "core/media/bgra_to_yuv.h"
#include "core/media/ffmpeg_util.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <mutex>

namespace corvelle {

namespace {

constexpr int videoTimeScale = 60000;
constexpr int audioRate = 48000;
constexpr double keyFrameInterval = 2.0;
// A buffer further than this from where the stream has got to is joined by silence or trimmed.
constexpr double audioJoinTolerance = 0.010;
// Pictures waiting for the encoder: at least this many, more as the budget allows (pictureQueueBudget).
constexpr int videoQueueLeast = 16;
// Grabs waiting for conversion: the capture has eight buffers, the camera's frames are images.
constexpr int convertQueueLimit = 8;
constexpr int audioQueueLimit = 500;
// A killed take loses what the encoder and the open fragment hold. Both are bounded in wall time, not
// in frames (a still screen is written only ten times a second): a picture held longer than this is
// pushed out by repeats of the last one, and the open fragment is written after `flushInterval`.
constexpr std::chrono::milliseconds encoderHoldLimit{250};
constexpr std::chrono::milliseconds flushInterval{250};
constexpr std::chrono::milliseconds upkeepInterval{50};
// Above a quarter-second stall and its catching up; with the hold limit and the flush interval, still
// under a second a kill can lose.
constexpr std::chrono::milliseconds queueAgeLimit{400};
constexpr qint64 pixelsPerSlice = 600'000;
constexpr unsigned sliceThreadLimit = 8;
constexpr int pictureAlign = 64;

// The status numbers the finish log reports: writing, completed, failed.
enum WriterStatus { statusWriting = 1, statusCompleted = 2, statusFailed = 3 };

} // namespace

struct TrackWriter::Encoder {
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    AVStream *stream = nullptr;
    AVFrame *frame = nullptr;     // video: the last picture; audio: one encoder frame
    AVPacket *packet = nullptr;
    int status = statusWriting;
    QString error;

    // video
    double nextKeyTime = 0;
    bool haveLastFrame = false;
    qint64 lastTick = -1; // the last presentation time sent, repeats included
    // When each frame still inside the encoder was sent; nothing for a repeat, which need not come out.
    std::deque<std::optional<std::chrono::steady_clock::time_point>> held;

    // Packets written since the last fragment flush.
    bool unflushed = false;
    bool headerFlushed = false;
    std::chrono::steady_clock::time_point lastFlush = std::chrono::steady_clock::now();

    // audio: planar samples waiting for a full encoder frame; positions in samples at 48 kHz
    std::vector<std::vector<float>> pending;
    int channels = 0;
    qint64 streamStart = 0;  // first sample's place on the time line
    qint64 written = 0;      // samples handed on since streamStart, silence included
    qint64 encoded = 0;      // samples sent to the encoder

    ~Encoder()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // Sends a frame (nullptr flushes) and writes the packets that come out. Returns an error text.
    std::optional<QString> encode(AVFrame *input)
    {
        int rc = avcodec_send_frame(codec, input);
        if (rc < 0 && rc != AVERROR_EOF)
            return ffmpeg::errorText(rc);
        for (;;) {
            rc = avcodec_receive_packet(codec, packet);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return std::nullopt;
            if (rc < 0)
                return ffmpeg::errorText(rc);
            if (!held.empty())
                held.pop_front();
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            rc = av_interleaved_write_frame(format, packet);
            if (rc < 0)
                return ffmpeg::errorText(rc);
            unflushed = true;
        }
    }

    // Sends the converted picture in `frame` at `tick`.
    std::optional<QString> sendPicture(qint64 tick, bool repeat)
    {
        frame->pts = tick;
        lastTick = tick;
        if (codec->codec_type == AVMEDIA_TYPE_VIDEO)
            held.push_back(repeat ? std::nullopt : std::optional(std::chrono::steady_clock::now()));
        return encode(frame);
    }

    bool holdsOldPicture(std::chrono::steady_clock::time_point now) const
    {
        return std::any_of(held.begin(), held.end(), [now](const auto &sent) { return sent && now - *sent > encoderHoldLimit; });
    }

    // Puts `count` pending samples from `offset` into `frame` as the next audio frame; false when the
    // frame gets no buffer.
    bool fillAudioFrame(size_t offset, int count)
    {
        av_frame_unref(frame);
        frame->nb_samples = count;
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = audioRate;
        av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
        if (av_frame_get_buffer(frame, 0) < 0)
            return false;
        for (int c = 0; c < channels; ++c)
            std::copy_n(pending[c].data() + offset, count, reinterpret_cast<float *>(frame->data[c]));
        frame->pts = streamStart + encoded;
        encoded += count;
        return true;
    }
};

// BGRA to the encoder's 4:2:0 at the file's size, which the first picture sets (cut to even numbers);
// a picture of another size (a window that was resized) is stretched to it. Pictures come from a pool,
// so a take does not fault in fresh pages for every frame.
struct TrackWriter::Converter {
    SwsContext *sws = nullptr;
    int sourceWidth = 0, sourceHeight = 0;
    int width = 0, height = 0;
    AVBufferPool *pool = nullptr;
    int threads = 1;

    ~Converter()
    {
        sws_freeContext(sws);
        av_buffer_pool_uninit(&pool);
    }

    static qint64 pictureBytes(int width, int height)
    {
        return av_image_get_buffer_size(AV_PIX_FMT_YUV420P, width, height, pictureAlign);
    }

    AVFrame *convert(const VideoSample &sample)
    {
        if (!pool) {
            width = sample.width & ~1;
            height = sample.height & ~1;
            pool = av_buffer_pool_init(size_t(pictureBytes(width, height)), nullptr);
            if (!pool)
                return nullptr;
        }
        // A picture of the file's size (an odd edge cut off) takes the direct conversion; only a resized
        // window's pictures go through libswscale to be stretched.
        const bool direct = (sample.width & ~1) == width && (sample.height & ~1) == height;
        if (!direct && (!sws || sourceWidth != sample.width || sourceHeight != sample.height)) {
            sws_freeContext(sws);
            // Stretching a large picture would take most of a 60 fps frame's time on one core; libswscale
            // slices it over a few threads of its own.
            sws = sws_alloc_context();
            if (sws) {
                av_opt_set_int(sws, "srcw", sample.width, 0);
                av_opt_set_int(sws, "srch", sample.height, 0);
                av_opt_set_int(sws, "src_format", AV_PIX_FMT_BGRA, 0);
                av_opt_set_int(sws, "dstw", width, 0);
                av_opt_set_int(sws, "dsth", height, 0);
                av_opt_set_int(sws, "dst_format", AV_PIX_FMT_YUV420P, 0);
                av_opt_set_int(sws, "sws_flags", SWS_BILINEAR, 0);
                av_opt_set_int(sws, "threads", threads, 0);
                if (sws_init_context(sws, nullptr, nullptr) < 0) {
                    sws_freeContext(sws);
                    sws = nullptr;
                }
            }
            const int *coefficients = sws_getCoefficients(SWS_CS_ITU709);
            if (sws)
                sws_setColorspaceDetails(sws, coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
            sourceWidth = sample.width;
            sourceHeight = sample.height;
        }
        if (!direct && !sws)
            return nullptr;
        AVFrame *picture = av_frame_alloc();
        AVFrame *source = av_frame_alloc();
        bool done = false;
        if (picture && source) {
            picture->buf[0] = av_buffer_pool_get(pool);
            if (picture->buf[0]) {
                picture->format = AV_PIX_FMT_YUV420P;
                picture->width = width;
                picture->height = height;
                picture->color_primaries = AVCOL_PRI_BT709;
                picture->color_trc = AVCOL_TRC_BT709;
                picture->colorspace = AVCOL_SPC_BT709;
                picture->color_range = AVCOL_RANGE_MPEG;
                av_image_fill_arrays(picture->data, picture->linesize, picture->buf[0]->data, AV_PIX_FMT_YUV420P, width,
                                     height, pictureAlign);
                if (direct) {
                    convertBgraToYuv420(sample.bgra, sample.stride, width, height, picture->data, picture->linesize);
                    done = true;
                } else {
                    source->format = AV_PIX_FMT_BGRA;
                    source->width = sample.width;
                    source->height = sample.height;
                    source->data[0] = const_cast<uint8_t *>(sample.bgra);
                    source->linesize[0] = sample.stride;
                    done = sws_scale_frame(sws, picture, source) >= 0;
                }
            }
        }
        av_frame_free(&source);
        if (!done)
            av_frame_free(&picture);
        return picture;
    }
};

TrackWriter::TrackWriter(QString path, Kind kind, std::shared_ptr<RecordingClock> clock)
    : m_path(std::move(path))
    , m_kind(kind)
    , m_clock(std::move(clock))
    , m_videoQueueLimit(videoQueueLeast)
{
    // The encoders' and muxer's informational chatter would land in the system log; failures come back
    // as errors.
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        if (av_log_get_level() > AV_LOG_ERROR)
            av_log_set_level(AV_LOG_ERROR);
    });
    m_thread = std::thread([this] { run(); });
    const QByteArray name = ("corvelle.writer." + fileName()).left(15).toUtf8();
    pthread_setname_np(m_thread.native_handle(), name.constData());
    if (m_kind != Kind::audio) {
        m_converter = std::make_unique<Converter>();
        m_converter->threads = m_kind == Kind::camera ? 1 : 4;
        m_convertThread = std::thread([this] { runConverter(); });
        const QByteArray convertName = ("corvelle.yuv." + fileName()).left(15).toUtf8();
        pthread_setname_np(m_convertThread.native_handle(), convertName.constData());
    }
}

TrackWriter::~TrackWriter()
{
    // The converter first: it hands its pictures on to the writer's queue.
    if (m_convertThread.joinable()) {
        {
            std::lock_guard guard(m_convertLock);
            m_convertStopping = true;
        }
        m_convertReady.notify_all();
        m_convertThread.join();
    }
    {
        std::lock_guard guard(m_queueLock);
        m_stopping = true;
    }
    m_queueReady.notify_all();
    m_thread.join();
}

QString TrackWriter::fileName() const
{
    return QFileInfo(m_path).fileName();
}

std::optional<QString> TrackWriter::failure() const
{
    std::lock_guard guard(m_stateLock);
    return m_failure;
}

Size TrackWriter::pixelSize() const
{
    std::lock_guard guard(m_stateLock);
    return m_pixelSize;
}

void TrackWriter::setErrorHandler(std::function<void(const QString &)> handler)
{
    std::lock_guard guard(m_stateLock);
    m_errorHandler = std::move(handler);
}

qint64 TrackWriter::videoBitRate(Kind kind, int width, int height)
{
    const double pixels = double(width) * height;
    if (kind == Kind::camera)
        return std::max<qint64>(6'000'000, qint64(pixels * 30 * 0.12));
    return std::max<qint64>(12'000'000, qint64(pixels * 60 * 0.1));
}

bool TrackWriter::enqueue(Job job, bool bounded)
{
    {
        std::lock_guard guard(m_queueLock);
        if (bounded) {
            const int limit = m_kind == Kind::audio ? audioQueueLimit : m_videoQueueLimit.load();
            if (m_boundedPending >= limit) {
                ++m_dropped;
                return false;
            }
            ++m_boundedPending;
            auto inner = std::move(job);
            job = [this, inner = std::move(inner)] {
                {
                    std::lock_guard guard(m_queueLock);
                    --m_boundedPending;
                }
                inner();
            };
        }
        m_queue.push_back(std::move(job));
    }
    m_queueReady.notify_one();
    return true;
}

bool TrackWriter::convertThen(Job job, bool bounded)
{
    {
        std::lock_guard guard(m_convertLock);
        if (bounded) {
            if (m_convertPending >= convertQueueLimit) {
                ++m_dropped;
                return false;
            }
            ++m_convertPending;
        }
        m_convertQueue.push_back([this, bounded, job = std::move(job)] {
            if (bounded) {
                std::lock_guard guard(m_convertLock);
                --m_convertPending;
            }
            job();
        });
    }
    m_convertReady.notify_one();
    return true;
}

void TrackWriter::runConverter()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_convertLock);
            m_convertReady.wait(lock, [this] { return m_convertStopping || !m_convertQueue.empty(); });
            if (m_convertQueue.empty())
                break;
            job = std::move(m_convertQueue.front());
            m_convertQueue.pop_front();
        }
        job();
    }
    m_converter.reset();
}

void TrackWriter::stallEncoder(std::chrono::milliseconds duration)
{
    enqueue([duration] { std::this_thread::sleep_for(duration); }, false);
}

void TrackWriter::run()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_queueLock);
            m_queueReady.wait_for(lock, upkeepInterval, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty() && m_stopping)
                break;
            if (!m_queue.empty()) {
                job = std::move(m_queue.front());
                m_queue.pop_front();
            }
        }
        if (job)
            job();
        // Repeats only while nothing waits (a queued frame or finish moves the encoder on anyway); the
        // fragment is written on time also while frames queue up.
        bool idle = false;
        {
            std::lock_guard guard(m_queueLock);
            idle = m_queue.empty();
        }
        upkeep(idle);
    }
    // A writer dropped without finish (a crash path or a discarded take) leaves its fragments as they are.
    m_encoder.reset();
}

double TrackWriter::endTime() const
{
    return std::min(m_endTime.load(), m_clock->endTime().value_or(std::numeric_limits<double>::infinity()));
}

void TrackWriter::upkeep(bool idle)
{
    if (m_finished || !m_encoder || m_encoder->status != statusWriting)
        return;
    Encoder &e = *m_encoder;
    const auto now = std::chrono::steady_clock::now();
    // Repeats of the last picture, a tick apart, push out the pictures the encoder has held too long.
    for (int repeats = 0; idle && e.haveLastFrame && e.holdsOldPicture(now) && repeats < 64; ++repeats) {
        e.frame->pict_type = AV_PICTURE_TYPE_NONE;
        if (auto error = e.sendPicture(e.lastTick + 1, true)) {
            systemLog(QStringLiteral("[TrackWriter] %1 append failed: %2").arg(fileName(), *error));
            fail(*error, true);
            return;
        }
    }
    if (e.unflushed && now - e.lastFlush >= flushInterval) {
        // A null packet makes the muxer write the open fragment now; the first one writes only the
        // delayed header, so it is sent twice.
        int rc = av_write_frame(e.format, nullptr);
        if (rc >= 0 && !e.headerFlushed)
            rc = av_write_frame(e.format, nullptr);
        e.headerFlushed = true;
        e.unflushed = false;
        e.lastFlush = now;
        if (rc < 0) {
            const QString error = ffmpeg::errorText(rc);
            systemLog(QStringLiteral("[TrackWriter] %1 append failed: %2").arg(fileName(), error));
            fail(error, true);
        }
    }
}

void TrackWriter::appendVideo(VideoSample sample, double hostTime)
{
    if (m_kind == Kind::audio || sample.width < 2 || sample.height < 2 || !sample.bgra)
        return;
    const auto queued = std::chrono::steady_clock::now();
    convertThen(
        [this, sample = std::move(sample), hostTime, queued]() mutable {
            if (failure())
                return;
            AVFrame *converted = m_converter->convert(sample);
            sample = {}; // the capture's buffer goes back before the picture waits for the encoder
            if (!converted)
                return;
            m_videoQueueLimit = int(std::max<qint64>(
                videoQueueLeast, pictureQueueBudget / Converter::pictureBytes(converted->width, converted->height)));
            auto picture = std::shared_ptr<AVFrame>(converted, [](AVFrame *f) { av_frame_free(&f); });
            enqueue(
                [this, picture, hostTime, queued] {
                    // An encoder that falls behind (a loaded machine) would let the queue's frames age by
                    // seconds, all of which a kill loses: a frame that waited too long gives way to the
                    // newer one behind it, a counted drop.
                    bool newerWaits = false;
                    {
                        std::lock_guard guard(m_queueLock);
                        newerWaits = m_boundedPending > 0;
                    }
                    if (newerWaits && m_sampleCount.load() > 0 && std::chrono::steady_clock::now() - queued > queueAgeLimit) {
                        ++m_dropped;
                        return;
                    }
                    handleVideo(picture.get(), hostTime);
                },
                true);
        },
        true);
}

void TrackWriter::appendImage(const QImage &image, double hostTime)
{
    // Camera frames are RGB32, whose bytes already read as BGRA (the converter ignores alpha): they are
    // shared as they are rather than copied into ARGB32 every frame.
    const bool bgra = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32;
    auto owned = std::make_shared<QImage>(bgra ? image : image.convertToFormat(QImage::Format_ARGB32));
    VideoSample sample{owned->width(), owned->height(), int(owned->bytesPerLine()), owned->constBits(), owned};
    appendVideo(std::move(sample), hostTime);
}

void TrackWriter::appendAudio(AudioSample sample, double hostTime)
{
    enqueue([this, sample = std::move(sample), hostTime] { handleAudio(sample, hostTime); }, true);
}

void TrackWriter::fail(const QString &message, bool afterStart)
{
    std::function<void(const QString &)> handler;
    {
        std::lock_guard guard(m_stateLock);
        if (m_failure)
            return;
        m_failure = message;
        if (afterStart)
            handler = m_errorHandler;
    }
    if (m_encoder)
        m_encoder->status = statusFailed;
    if (handler)
        handler(message);
}

namespace {

AVFormatContext *openContainer(const QString &path, bool audio, QString *error)
{
    AVFormatContext *format = nullptr;
    const QByteArray file = QFile::encodeName(path);
    int rc = avformat_alloc_output_context2(&format, nullptr, audio ? "ipod" : "mov", file.constData());
    if (rc < 0 || !format) {
        *error = ffmpeg::errorText(rc);
        return nullptr;
    }
    rc = avio_open(&format->pb, file.constData(), AVIO_FLAG_WRITE);
    if (rc < 0) {
        *error = ffmpeg::errorText(rc);
        avformat_free_context(format);
        return nullptr;
    }
    return format;
}

bool writeHeader(AVFormatContext *format, QString *error)
{
    // One-second fragments, the index of each written with it, so a kill keeps what was complete.
    // delay_moov (not empty_moov) keeps a late first audio sample at its time.
    AVDictionary *options = nullptr;
    av_dict_set(&options, "movflags", "delay_moov+default_base_moof", 0);
    av_dict_set(&options, "frag_duration", "1000000", 0);
    av_dict_set(&options, "flush_packets", "1", 0);
    const int rc = avformat_write_header(format, &options);
    av_dict_free(&options);
    if (rc < 0) {
        *error = ffmpeg::errorText(rc);
        return false;
    }
    return true;
}

} // namespace

void TrackWriter::handleVideo(AVFrame *picture, double hostTime)
{
    if (m_finished || failure())
        return;
    std::optional<double> mapped = m_clock->mediaTime(hostTime);
    if (!mapped)
        return;
    double t = m_sampleCount.load() == 0 ? 0.0 : *mapped;
    // A frame grabbed after the end time (capture stops only after it is taken) would run past the clip.
    if (m_sampleCount.load() > 0 && t >= endTime())
        return;

    if (!m_encoder) {
        QFile::remove(m_path);
        auto encoder = std::make_unique<Encoder>();
        const int width = picture->width;
        const int height = picture->height;
        QString error;
        encoder->format = openContainer(m_path, false, &error);
        if (!encoder->format) {
            fail(error, false);
            return;
        }
        const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
        encoder->codec = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (!encoder->codec) {
            fail(QStringLiteral("no video encoder"), false);
            return;
        }
        AVCodecContext *ctx = encoder->codec;
        const int fps = m_kind == Kind::camera ? 30 : 60;
        ctx->width = width;
        ctx->height = height;
        ctx->pix_fmt = AV_PIX_FMT_YUV420P;
        ctx->time_base = AVRational{1, videoTimeScale};
        ctx->framerate = AVRational{fps, 1};
        ctx->bit_rate = videoBitRate(m_kind, width, height);
        ctx->max_b_frames = 0;
        ctx->gop_size = fps * 20; // key frames are forced every 2 s of recording time
        ctx->color_primaries = AVCOL_PRI_BT709;
        ctx->color_trc = AVCOL_TRC_BT709;
        ctx->colorspace = AVCOL_SPC_BT709;
        ctx->color_range = AVCOL_RANGE_MPEG;
        ctx->sample_aspect_ratio = AVRational{1, 1};
        // libavcodec's default of one thread cannot keep 60 fps at these sizes. The threads must not add
        // frames of delay (see encoderHoldLimit): slice threads, which hold no frame (frame threads
        // would each hold one, and a still screen would need repeats to push them out). One slice per
        // `pixelsPerSlice` keeps a picture well inside its frame time; more only cost CPU in waiting.
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const auto slices = std::clamp(unsigned(qint64(width) * height / pixelsPerSlice), 2u, sliceThreadLimit);
        ctx->thread_count = int(std::min(cores, slices));
        ctx->thread_type = FF_THREAD_SLICE;
        if (encoder->format->oformat->flags & AVFMT_GLOBALHEADER)
            ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary *options = nullptr;
        av_dict_set(&options, "preset", videoPreset, 0);
        // A forced key frame is an IDR, one seeking can start from.
        av_dict_set(&options, "forced-idr", "1", 0);
        int rc = avcodec_open2(ctx, codec, &options);
        av_dict_free(&options);
        if (rc < 0) {
            fail(ffmpeg::errorText(rc), false);
            return;
        }
        encoder->stream = avformat_new_stream(encoder->format, nullptr);
        if (!encoder->stream || avcodec_parameters_from_context(encoder->stream->codecpar, ctx) < 0) {
            systemLog(QStringLiteral("[TrackWriter] %1 can't add input (null)").arg(fileName()));
            fail(QStringLiteral("The track could not be added."), false);
            return;
        }
        encoder->stream->time_base = AVRational{1, videoTimeScale};
        if (!writeHeader(encoder->format, &error)) {
            systemLog(QStringLiteral("[TrackWriter] %1 startWriting failed: %2").arg(fileName(), error));
            fail(error, false);
            return;
        }
        encoder->frame = av_frame_alloc();
        encoder->packet = av_packet_alloc();
        m_encoder = std::move(encoder);
        std::lock_guard guard(m_stateLock);
        m_pixelSize = Size{double(width), double(height)};
    }
    Encoder &e = *m_encoder;
    if (e.status != statusWriting)
        return;
    if (m_sampleCount.load() > 0 && t <= m_lastPts)
        return;
    // The encoder's frame keeps the last picture for repeats; the queued one is not needed again.
    av_frame_unref(e.frame);
    av_frame_move_ref(e.frame, picture);

    const qint64 tick = std::max(std::llround(t * videoTimeScale), e.lastTick + 1);
    // Compared in ticks, so a frame stamped a hair before a mark still opens its two seconds.
    if (tick >= std::llround(e.nextKeyTime * videoTimeScale)) {
        e.frame->pict_type = AV_PICTURE_TYPE_I;
        e.nextKeyTime = (std::floor(t / keyFrameInterval) + 1) * keyFrameInterval;
    } else {
        e.frame->pict_type = AV_PICTURE_TYPE_NONE;
    }
    if (auto error = e.sendPicture(tick, false)) {
        systemLog(QStringLiteral("[TrackWriter] %1 append failed: %2").arg(fileName(), *error));
        fail(*error, true);
        return;
    }
    e.haveLastFrame = true;
    m_lastPts = t;
    ++m_sampleCount;
}

void TrackWriter::handleAudio(const AudioSample &sample, double hostTime)
{
    if (m_finished || failure())
        return;
    if (sample.channels <= 0 || sample.samples.empty())
        return;
    const int sourceChannels = sample.channels;
    qint64 frames = qint64(sample.samples.size()) / sourceChannels;
    std::optional<double> mapped = m_clock->mediaTime(hostTime);
    qint64 lead = 0; // samples from before the take's start
    if (!mapped) {
        // A buffer that began before the start keeps the part after it.
        const std::optional<double> start = m_clock->startHostTime();
        if (!start || hostTime >= *start || hostTime + double(frames) / audioRate <= *start)
            return;
        lead = std::llround((*start - hostTime) * audioRate);
        mapped = m_clock->mediaTime(*start);
        if (!mapped || lead >= frames)
            return;
    }
    // Sound after the end time is cut off, so the track ends with the clip.
    if (const double end = endTime(); std::isfinite(end)) {
        frames = std::min(frames, lead + std::llround(end * audioRate) - std::llround(*mapped * audioRate));
        if (frames <= lead)
            return;
    }

    if (!m_encoder) {
        QFile::remove(m_path);
        auto encoder = std::make_unique<Encoder>();
        const int channels = std::clamp(sourceChannels, 1, 2);
        QString error;
        encoder->format = openContainer(m_path, true, &error);
        if (!encoder->format) {
            fail(error, false);
            return;
        }
        const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        encoder->codec = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (!encoder->codec) {
            fail(QStringLiteral("no audio encoder"), false);
            return;
        }
        AVCodecContext *ctx = encoder->codec;
        ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
        ctx->sample_rate = audioRate;
        av_channel_layout_default(&ctx->ch_layout, channels);
        ctx->bit_rate = channels < 2 ? 96'000 : 192'000;
        ctx->time_base = AVRational{1, audioRate};
        if (encoder->format->oformat->flags & AVFMT_GLOBALHEADER)
            ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int rc = avcodec_open2(ctx, codec, nullptr);
        if (rc < 0) {
            fail(ffmpeg::errorText(rc), false);
            return;
        }
        encoder->stream = avformat_new_stream(encoder->format, nullptr);
        if (!encoder->stream || avcodec_parameters_from_context(encoder->stream->codecpar, ctx) < 0) {
            systemLog(QStringLiteral("[TrackWriter] %1 can't add input channels=%2").arg(fileName()).arg(channels));
            fail(QStringLiteral("The track could not be added."), false);
            return;
        }
        encoder->stream->time_base = AVRational{1, audioRate};
        if (!writeHeader(encoder->format, &error)) {
            systemLog(QStringLiteral("[TrackWriter] %1 startWriting failed: %2").arg(fileName(), error));
            fail(error, false);
            return;
        }
        encoder->frame = av_frame_alloc();
        encoder->packet = av_packet_alloc();
        encoder->channels = channels;
        encoder->pending.assign(channels, {});
        // Audio is not pulled to zero: the stream begins where its first buffer lies, or at the start
        // with silence before it.
        encoder->streamStart = m_startsWithTake.load() ? 0 : std::llround(*mapped * audioRate);
        m_encoder = std::move(encoder);
    }
    Encoder &e = *m_encoder;
    if (e.status != statusWriting)
        return;

    // One continuous stream: a buffer that lands more than 10 ms from where the stream has got to is
    // joined by silence (a gap) or loses its overlap, so the samples never drift from the clock.
    const qint64 expected = e.streamStart + e.written;
    const qint64 start = std::llround(*mapped * audioRate); // where sample `lead` lies
    qint64 skip = lead;
    if (start - expected > qint64(audioJoinTolerance * audioRate)) {
        const qint64 silence = start - expected;
        for (auto &channel : e.pending)
            channel.insert(channel.end(), size_t(silence), 0.0f);
        e.written += silence;
    } else if (expected - start > qint64(audioJoinTolerance * audioRate)) {
        skip = lead + expected - start;
        if (skip >= frames)
            return;
    }
    for (qint64 i = skip; i < frames; ++i) {
        const float *frame = sample.samples.data() + i * sourceChannels;
        if (e.channels == 1) {
            float sum = 0;
            for (int c = 0; c < sourceChannels; ++c)
                sum += frame[c];
            e.pending[0].push_back(sum / sourceChannels);
        } else {
            e.pending[0].push_back(frame[0]);
            e.pending[1].push_back(frame[sourceChannels > 1 ? 1 : 0]);
        }
    }
    e.written += frames - skip;

    const int frameSize = e.codec->frame_size > 0 ? e.codec->frame_size : 1024;
    size_t offset = 0;
    while (e.pending[0].size() - offset >= size_t(frameSize)) {
        if (!e.fillAudioFrame(offset, frameSize))
            break;
        offset += size_t(frameSize);
        if (auto error = e.encode(e.frame)) {
            systemLog(QStringLiteral("[TrackWriter] %1 append failed: %2").arg(fileName(), *error));
            fail(*error, true);
            return;
        }
    }
    for (auto &channel : e.pending)
        channel.erase(channel.begin(), channel.begin() + qint64(offset));
    m_lastPts = double(e.streamStart + e.written) / audioRate;
    ++m_sampleCount;
}

void TrackWriter::handleFinish(double endTime)
{
    m_finished = true;
    if (!m_encoder || m_encoder->status != statusWriting) {
        const auto failed = failure();
        systemLog(QStringLiteral("[TrackWriter] %1 finish skipped: writer=%2 status=%3 failed=%4")
                      .arg(fileName(), m_encoder ? "set" : "nil")
                      .arg(m_encoder ? m_encoder->status : -1)
                      .arg(failed.value_or(QStringLiteral("(null)"))));
        // A failed file is closed before the take measures it: bytes still buffered would otherwise reach
        // the disk when the writer goes, once the reserve is freed, and the movie would outlast its clip.
        if (m_encoder && m_encoder->format && m_encoder->format->pb)
            avio_closep(&m_encoder->format->pb);
        return;
    }
    Encoder &e = *m_encoder;
    std::optional<QString> error;
    if (m_kind != Kind::audio) {
        // The last picture is held to the end of the take.
        const qint64 endTick = std::llround(endTime * videoTimeScale);
        if (e.haveLastFrame && endTime > m_lastPts + 0.01 && endTick > e.lastTick) {
            e.frame->pict_type = AV_PICTURE_TYPE_NONE;
            error = e.sendPicture(endTick, true);
        }
    } else if (!e.pending[0].empty() && e.fillAudioFrame(0, int(e.pending[0].size()))) {
        error = e.encode(e.frame);
    }
    if (!error)
        error = e.encode(nullptr);
    if (!error) {
        const int rc = av_write_trailer(e.format);
        if (rc < 0)
            error = ffmpeg::errorText(rc);
    }
    if (!error && e.format->pb) {
        const int rc = avio_closep(&e.format->pb);
        if (rc < 0)
            error = ffmpeg::errorText(rc);
    }
    e.status = error ? statusFailed : statusCompleted;
    if (error)
        fail(*error, true);
    systemLog(QStringLiteral("[TrackWriter] %1 finished: status=%2 samples=%3 lastPTS=%4 error=%5")
                  .arg(fileName())
                  .arg(e.status)
                  .arg(m_sampleCount.load())
                  .arg(m_lastPts, 0, 'f', 6)
                  .arg(error.value_or(QStringLiteral("(null)"))));
}

void TrackWriter::finish(double endTime, std::function<void(bool)> done)
{
    // Samples already queued but stamped later are dropped as they are handled.
    m_endTime.store(std::min(m_endTime.load(), endTime));
    Job job = [this, endTime, done = std::move(done)] {
        if (!m_finished)
            handleFinish(endTime);
        if (done)
            done(hasSamples());
    };
    // Video goes through the converter, so the pictures appended before come first.
    if (m_kind == Kind::audio)
        enqueue(std::move(job), false);
    else
        convertThen([this, job = std::move(job)] { enqueue(job, false); }, false);
}

bool TrackWriter::finishAndWait(double endTime)
{
    std::promise<bool> promise;
    auto result = promise.get_future();
    finish(endTime, [&promise](bool has) { promise.set_value(has); });
    return result.get();
}

} // namespace corvelle
