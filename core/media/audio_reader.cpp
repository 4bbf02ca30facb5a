/*
 * Decodes the first audio stream of a media file into interleaved floats at a chosen rate and
 * channel count, and offers the same conversion for samples already in memory. read() copies from
 * a pending buffer; when that is empty, fill() takes a frame from the decoder and converts it, and
 * feedPacket() gives the decoder its next packet when it has no frame to offer. At the end the
 * decoder is emptied first and the converter second. seek() resets all of this state together,
 * after which frames before the target are cut away.
 */
#include "core/media/audio_reader.h"

#include "core/media/ffmpeg_util.h"

#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <mutex>

namespace corvelle {

namespace {

QString avErrorText(int code)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

// Just the file name, so messages don't show the directories.
QString quotedName(const QString &path)
{
    return QStringLiteral("\u201C") + QFileInfo(path).fileName() + QStringLiteral("\u201D");
}

// A decoder that never yields a frame for this many audio packets in a row is stuck, not slow.
constexpr int kMaxPacketsWithoutOutput = 4096;

// avformat_close_input() closes the file as well as freeing the context. Like the free functions
// below it wants the address of a pointer, here that of the parameter.
struct FormatContextDeleter {
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
struct CodecContextDeleter {
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct SwrDeleter {
    void operator()(SwrContext *context) const { swr_free(&context); }
};
struct FrameDeleter {
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};

using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextDeleter>;

FormatContextPtr openInput(const QString &path)
{
    // The core logs nothing: FFmpeg's own notes ("Estimating duration from bitrate") stay quiet too.
    static std::once_flag quiet;
    // The log level holds for the whole process, so setting it once is enough, and it covers other
    // uses of FFmpeg as well.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    // FFmpeg would wait for ever on a FIFO, or read a device without end.
    if (ffmpeg::isFifoOrDevice(path))
        throw AudioReadError(AudioReadError::Reason::openFailed,
                             QStringLiteral("Couldn't open %1: %2").arg(quotedName(path), ffmpeg::notRegularFileText()),
                             ffmpeg::notRegularFileText());
    AVFormatContext *raw = nullptr;
    // An absolute path, because FFmpeg could take the part before a colon in a relative name such
    // as take:1.wav for a protocol.
    const QByteArray encoded = QFileInfo(path).absoluteFilePath().toUtf8();
    int status = avformat_open_input(&raw, encoded.constData(), nullptr, nullptr);
    if (status < 0)
        throw AudioReadError(AudioReadError::Reason::openFailed,
                             QStringLiteral("Couldn't open %1: %2").arg(quotedName(path), avErrorText(status)),
                             avErrorText(status));
    // Wrapped only now: when opening fails, avformat_open_input() frees the context itself.
    FormatContextPtr context(raw);
    status = avformat_find_stream_info(context.get(), nullptr);
    if (status < 0)
        throw AudioReadError(AudioReadError::Reason::openFailed,
                             QStringLiteral("Couldn't open %1: %2").arg(quotedName(path), avErrorText(status)),
                             avErrorText(status));
    return context;
}

// The first audio stream in the file's own order, as the media asset lists its tracks; -1 for none.
// (FFmpeg's "best" stream would prefer a default-marked or higher-bit-rate later one.)
int firstAudioStream(const AVFormatContext *format)
{
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            return int(i);
    }
    return -1;
}

// A channel count without a standard layout gets one of unspecified order.
AVChannelLayout defaultLayout(int channels)
{
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    return layout;
}

// One swr context converting `from` (any sample format) to interleaved float at `to`.
std::unique_ptr<SwrContext, SwrDeleter> makeSwr(const AVChannelLayout &fromLayout, AVSampleFormat fromFormat,
                                                int fromRate, int toChannels, int toRate)
{
    // Returns null instead of throwing, because its callers differ: the reader drops the frame,
    // the resampler throws.
    SwrContext *raw = nullptr;
    AVChannelLayout toLayout = defaultLayout(toChannels);
    int status = swr_alloc_set_opts2(&raw, &toLayout, AV_SAMPLE_FMT_FLT, toRate, const_cast<AVChannelLayout *>(&fromLayout), fromFormat,
                                     fromRate, 0, nullptr);
    // The converter has its own copy of the layout by now.
    av_channel_layout_uninit(&toLayout);
    std::unique_ptr<SwrContext, SwrDeleter> swr(raw);
    // A downmix scales so that the mix cannot clip: stereo to mono becomes the channels' mean.
    if (swr)
        av_opt_set_double(swr.get(), "rematrix_maxval", 1.0, 0);
    // swr_init() comes last, since it builds the mixing matrix from the options set before it.
    if (status < 0 || !swr || swr_init(swr.get()) < 0)
        return nullptr;
    return swr;
}

} // namespace

// The decode state of one reader. Samples go from format through codec and swr into pending, and
// pendingOffset marks how much of pending has been delivered.
struct AudioReader::Impl {
    QString path;
    FormatContextPtr format;
    std::unique_ptr<AVCodecContext, CodecContextDeleter> codec;
    std::unique_ptr<SwrContext, SwrDeleter> swr;
    std::unique_ptr<AVFrame, FrameDeleter> frame{av_frame_alloc()};
    std::unique_ptr<AVPacket, PacketDeleter> packet{av_packet_alloc()};
    int streamIndex = -1;
    // As found when opening. Later frames may differ, which ensureSwr() handles, while output
    // stays fixed for the reader's life.
    AudioFormat source;
    AudioFormat output;

    // What the converter last saw; a change mid-stream rebuilds it.
    AVChannelLayout swrLayout{};
    AVSampleFormat swrFormat = AV_SAMPLE_FMT_NONE;
    int swrRate = 0;

    std::vector<float> pending; // converted, not yet delivered
    size_t pendingOffset = 0;   // in floats
    int64_t position = 0;       // frames delivered
    int64_t skipUntil = -1;     // after a seek: output frames before this are dropped
    // These three turn true in this order: file ended and flush sent, decoder empty, converter
    // emptied. seek() sets them back, so reading can go on after the end.
    bool sentFlush = false;
    bool decoderDone = false;
    bool swrFlushed = false;
    // Packets sent since the last frame that could be converted.
    int packetsWithoutOutput = 0;

    // The layout is a plain struct that may own memory, unlike the members that free themselves.
    ~Impl() { av_channel_layout_uninit(&swrLayout); }

    [[noreturn]] void fail(int status) const
    {
        fail(avErrorText(status));
    }

    [[noreturn]] void fail(const QString &detail) const
    {
        throw AudioReadError(AudioReadError::Reason::decodeFailed,
                             QStringLiteral("Couldn't decode the audio of %1: %2").arg(quotedName(path), detail),
                             detail);
    }

    // The constructor rejects a channel count of 0, so the division holds.
    size_t pendingFrames() const { return (pending.size() - pendingOffset) / size_t(output.channels); }

    // Sets up the converter for this frame's format; false for a frame that cannot be converted
    // (what a damaged packet decodes to), which is then dropped.
    bool ensureSwr(const AVFrame *decoded)
    {
        // The usual case: the frame looks like the one before, and the converter with its filter
        // state carries on.
        if (swr && swrFormat == decoded->format && swrRate == decoded->sample_rate
            && av_channel_layout_compare(&swrLayout, &decoded->ch_layout) == 0)
            return true;
        if (decoded->sample_rate <= 0 || decoded->nb_samples <= 0)
            return false;
        AVChannelLayout layout{};
        // A frame without a usable layout gets a default one, as the converter can't be set up
        // without channels.
        if (decoded->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || decoded->ch_layout.nb_channels <= 0)
            layout = defaultLayout(std::max(decoded->ch_layout.nb_channels, source.channels));
        else
            av_channel_layout_copy(&layout, &decoded->ch_layout);
        // Built before the old converter is touched, so if this fails only the frame is lost and
        // the old one carries on.
        auto next = makeSwr(layout, AVSampleFormat(decoded->format), decoded->sample_rate, output.channels,
                            output.sampleRate);
        av_channel_layout_uninit(&layout);
        if (!next)
            return false;
        if (swr) // keep what the old converter still holds
            drainSwr();
        // Only after draining, because drainSwr() works on the converter held in swr.
        swr = std::move(next);
        av_channel_layout_uninit(&swrLayout);
        // Keeps the frame's own layout, not the default that may have replaced it above; otherwise
        // the next frame with an unspecified layout would not match and would rebuild the
        // converter.
        av_channel_layout_copy(&swrLayout, &decoded->ch_layout);
        swrFormat = AVSampleFormat(decoded->format);
        swrRate = decoded->sample_rate;
        return true;
    }

    // Grows pending by the most that can come out, converts straight into it and cuts it back to
    // what was produced. Null input with 0 frames empties the converter.
    void appendConverted(const uint8_t **input, int inputFrames)
    {
        // An upper bound that includes samples still held inside: 1024 frames from 44100 to 48000
        // Hz come to about 1115, plus what was held.
        const int capacity = swr_get_out_samples(swr.get(), inputFrames);
        if (capacity <= 0)
            return;
        const size_t start = pending.size();
        pending.resize(start + size_t(capacity) * size_t(output.channels));
        // Taken after the resize, which may have moved the buffer.
        uint8_t *out = reinterpret_cast<uint8_t *>(pending.data() + start);
        const int produced = swr_convert(swr.get(), &out, capacity, input, inputFrames);
        if (produced < 0)
            fail(produced);
        pending.resize(start + size_t(produced) * size_t(output.channels));
    }

    void drainSwr()
    {
        if (swr)
            appendConverted(nullptr, 0);
    }

    // Output frame index that a decoded frame starts at, from its timestamp (used only after a seek).
    int64_t outputIndexOf(const AVFrame *decoded) const
    {
        // With a time base of 1/44100, a start time of 0 and 48000 Hz output, timestamp 88200
        // gives frame 96000. The stream's start time is subtracted so that its first sample is
        // frame 0.
        const int64_t pts = decoded->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE)
            return -1;
        const AVStream *stream = format->streams[streamIndex];
        int64_t startTime = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
        return av_rescale_q(pts - startTime, stream->time_base, AVRational{1, output.sampleRate});
    }

    // Decodes until something is pending or the audio has ended. Returns false at the end.
    bool fill()
    {
        while (pendingFrames() == 0) {
            if (decoderDone) {
                if (!swrFlushed) {
                    // Set before draining, so if nothing comes out the next round returns false
                    // instead of draining again.
                    swrFlushed = true;
                    drainSwr();
                    continue;
                }
                return false;
            }
            // Frames are asked for before packets, because one packet can yield several and the
            // decoder should be emptied first.
            int status = avcodec_receive_frame(codec.get(), frame.get());
            if (status == 0 && !ensureSwr(frame.get())) {
                // The packet count is not reset here, so a decoder that gives nothing but unusable
                // frames still counts as stuck.
                av_frame_unref(frame.get());
                continue;
            }
            if (status == 0) {
                packetsWithoutOutput = 0;
                // Marks where this frame's samples begin, so the cut after a seek leaves earlier
                // ones alone, such as the drained rest of an old converter.
                const size_t before = pending.size();
                appendConverted(const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
                if (skipUntil >= 0) {
                    const int64_t at = outputIndexOf(frame.get());
                    const int64_t produced = int64_t(pending.size() - before) / output.channels;
                    if (at >= 0) {
                        // With skipUntil at 96000, a frame that starts at 95500 and gives 1024
                        // loses 500 and ends the skipping. One that starts at 94000 is dropped
                        // whole and skipping goes on, as it ends at 95024.
                        const int64_t drop = std::clamp<int64_t>(skipUntil - at, 0, produced);
                        pending.erase(pending.begin() + std::ptrdiff_t(before),
                                      pending.begin() + std::ptrdiff_t(before + size_t(drop) * size_t(output.channels)));
                        if (drop < produced || at + produced >= skipUntil)
                            skipUntil = -1;
                    }
                }
                av_frame_unref(frame.get());
                continue;
            }
            if (status == AVERROR_EOF) {
                // The loop goes on to empty the converter, which may still hold the last samples.
                decoderDone = true;
                continue;
            }
            // Any other error is a damaged packet, already dropped by the decoder: go on with the next,
            // as players do. feedPacket() counts it, so a decoder that never recovers still ends.
            if (status == AVERROR(ENOMEM))
                fail(status);
            // Also the normal path: EAGAIN just means that the decoder wants another packet.
            feedPacket();
        }
        return true;
    }

    // Sends one packet of the chosen stream, or the flush once the file has ended; fill() then
    // asks for frames again.
    void feedPacket()
    {
        if (sentFlush) { // the decoder asked for input after its flush: nothing more will come
            decoderDone = true;
            return;
        }
        for (;;) {
            const int status = av_read_frame(format.get(), packet.get());
            if (status == AVERROR(EAGAIN))
                continue;
            if (status < 0) {
                // The end, or a file cut short: what was decoded stands. Anything else is a failure.
                const bool atEnd = status == AVERROR_EOF || status == AVERROR_INVALIDDATA
                    || (format->pb && format->pb->eof_reached);
                if (!atEnd)
                    fail(status);
                // A null packet starts the draining: the decoder gives out the frames it holds and
                // then reports the end.
                avcodec_send_packet(codec.get(), nullptr);
                sentFlush = true;
                return;
            }
            // Marking the other streams as discarded is a request to the demuxer, so their packets
            // are still filtered out here.
            if (packet->stream_index != streamIndex) {
                av_packet_unref(packet.get());
                continue;
            }
            const int sent = avcodec_send_packet(codec.get(), packet.get());
            // The decoder keeps its own reference to the data, so the packet can be reused at
            // once.
            av_packet_unref(packet.get());
            if (sent == AVERROR(ENOMEM))
                fail(sent);
            // A damaged packet is skipped; a decoder that never recovers is stuck, not slow.
            if (++packetsWithoutOutput > kMaxPacketsWithoutOutput)
                fail(QStringLiteral("the decoder makes no progress"));
            return;
        }
    }
};

// Throws unless the reader is ready to decode; m_impl then frees whatever was opened so far.
AudioReader::AudioReader(const QString &path, Options options)
    : m_impl(std::make_unique<Impl>())
{
    Impl &d = *m_impl;
    d.path = path;
    d.format = openInput(path);
    d.streamIndex = firstAudioStream(d.format.get());
    if (d.streamIndex < 0)
        throw AudioReadError(AudioReadError::Reason::noAudio,
                             QStringLiteral("Couldn't find an audio track in %1.").arg(quotedName(path)),
                             QStringLiteral("the file has no audio track"));
    // Lets the demuxer skip the other streams, which saves work when the file also holds video.
    for (unsigned i = 0; i < d.format->nb_streams; ++i)
        d.format->streams[i]->discard = int(i) == d.streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    const AVCodecParameters *parameters = d.format->streams[d.streamIndex]->codecpar;
    const AVCodec *decoder = avcodec_find_decoder(parameters->codec_id);
    if (!decoder)
        throw AudioReadError(AudioReadError::Reason::openFailed,
                             QStringLiteral("Couldn't open %1: no decoder for its audio").arg(quotedName(path)),
                             QStringLiteral("no decoder for its audio"));
    d.codec.reset(avcodec_alloc_context3(decoder));
    // Each step runs only if the one before worked, and a failed allocation counts as ENOMEM, so
    // one check reports them all.
    int status = d.codec ? avcodec_parameters_to_context(d.codec.get(), parameters) : AVERROR(ENOMEM);
    if (status >= 0)
        status = avcodec_open2(d.codec.get(), decoder, nullptr);
    if (status < 0)
        throw AudioReadError(AudioReadError::Reason::openFailed,
                             QStringLiteral("Couldn't open %1: %2").arg(quotedName(path), avErrorText(status)),
                             avErrorText(status));
    if (!d.frame || !d.packet)
        throw AudioReadError(AudioReadError::Reason::openFailed,
                             QStringLiteral("Couldn't open %1: out of memory").arg(quotedName(path)),
                             QStringLiteral("out of memory"));

    // Some codecs know their rate or channels only after the first frame, hence the fallbacks of
    // 48000 Hz and mono. The conversion itself uses the rate that each frame carries.
    d.source.sampleRate = d.codec->sample_rate > 0 ? d.codec->sample_rate : 48000;
    d.source.channels = d.codec->ch_layout.nb_channels > 0 ? d.codec->ch_layout.nb_channels : 1;
    d.output.sampleRate = options.sampleRate.value_or(d.source.sampleRate);
    d.output.channels = options.channels.value_or(d.source.channels);
    // Checked here because the channel count is later a divisor and a factor in buffer sizes.
    if (d.output.sampleRate <= 0 || d.output.channels <= 0 || d.output.channels > 64)
        throw AudioReadError(AudioReadError::Reason::openFailed,
                             QStringLiteral("Couldn't open %1: unsupported output format").arg(quotedName(path)),
                             QStringLiteral("unsupported output format"));
}

// Defined here, where Impl is complete; the unique_ptr could not delete it from the header.
AudioReader::~AudioReader() = default;

// Looks for a stream without opening a decoder, so true doesn't promise that the audio can be
// decoded. A file that can't be opened throws rather than giving false.
bool AudioReader::hasAudio(const QString &path)
{
    FormatContextPtr context = openInput(path);
    return firstAudioStream(context.get()) >= 0;
}

AudioFormat AudioReader::sourceFormat() const
{
    return m_impl->source;
}

AudioFormat AudioReader::format() const
{
    return m_impl->output;
}

// Prefers the stream's own duration, as the container's also spans the other streams. Returns 0
// when neither is known.
double AudioReader::durationSeconds() const
{
    const AVStream *stream = m_impl->format->streams[m_impl->streamIndex];
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        return double(stream->duration) * av_q2d(stream->time_base);
    if (m_impl->format->duration != AV_NOPTS_VALUE && m_impl->format->duration > 0)
        return double(m_impl->format->duration) / AV_TIME_BASE;
    return 0;
}

// Rounded to the nearest frame: 2.5 s at 44100 Hz gives 110250. It rests on the file's stated
// duration, so the real count may differ; 0 means unknown.
int64_t AudioReader::estimatedFrames() const
{
    return int64_t(durationSeconds() * m_impl->output.sampleRate + 0.5);
}

// dst must hold maxFrames times the channel count in floats. It goes on until that is full or the
// audio ends, so a short count means the end, and further calls return 0 until a seek.
int64_t AudioReader::read(float *dst, int64_t maxFrames)
{
    Impl &d = *m_impl;
    int64_t written = 0;
    const size_t channels = size_t(d.output.channels);
    while (written < maxFrames && d.fill()) {
        const size_t take = std::min<size_t>(d.pendingFrames(), size_t(maxFrames - written));
        std::memcpy(dst + size_t(written) * channels, d.pending.data() + d.pendingOffset,
                    take * channels * sizeof(float));
        // Moves an offset instead of erasing from the front, which would shift the remaining
        // samples at every read.
        d.pendingOffset += take * channels;
        written += int64_t(take);
        if (d.pendingOffset == d.pending.size()) {
            d.pending.clear();
            d.pendingOffset = 0;
        }
    }
    d.position += written;
    return written;
}

// Reads from the current position, not from the start. The result stays in memory whole: a minute
// of 48 kHz stereo takes about 23 MB.
std::vector<float> AudioReader::readAll()
{
    std::vector<float> all;
    const size_t channels = size_t(m_impl->output.channels);
    std::vector<float> block(size_t(16384) * channels);
    while (const int64_t frames = read(block.data(), 16384))
        all.insert(all.end(), block.begin(), block.begin() + std::ptrdiff_t(size_t(frames) * channels));
    return all;
}

// Jumps to a point at or before the target and leaves the exact cut to fill(), which drops frames
// until skipUntil is reached. Negative times count as 0.
void AudioReader::seek(double seconds)
{
    Impl &d = *m_impl;
    const AVStream *stream = d.format->streams[d.streamIndex];
    const int64_t target = std::max<int64_t>(0, int64_t(seconds * d.output.sampleRate + 0.5));
    const int64_t startTime = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    // The reverse of outputIndexOf(): frame 96000 at 48000 Hz becomes 88200 in a time base of
    // 1/44100, plus the stream's start time.
    const int64_t timestamp = startTime + av_rescale_q(target, AVRational{1, d.output.sampleRate}, stream->time_base);
    // BACKWARD asks for a point not after the target; audio before it can be cut, but audio missed
    // after it could not be brought back.
    const int status = av_seek_frame(d.format.get(), d.streamIndex, timestamp, AVSEEK_FLAG_BACKWARD);
    if (status < 0)
        d.fail(status);
    // Drops frames from the old place and lets a decoder that was already drained take packets
    // again.
    avcodec_flush_buffers(d.codec.get());
    // The converter holds samples from the old place; ensureSwr() builds a new one at the next
    // frame.
    d.swr.reset();
    d.pending.clear();
    d.pendingOffset = 0;
    d.sentFlush = d.decoderDone = d.swrFlushed = false;
    d.packetsWithoutOutput = 0;
    d.skipUntil = target;
    d.position = target;
}

int64_t AudioReader::position() const
{
    return m_impl->position;
}

struct AudioResampler::Impl {
    std::unique_ptr<SwrContext, SwrDeleter> swr;
    AudioFormat to;
};

// Throws when the conversion can't be set up, so process() can count on having a converter.
AudioResampler::AudioResampler(AudioFormat from, AudioFormat to)
    : m_impl(std::make_unique<Impl>())
{
    AVChannelLayout layout = defaultLayout(from.channels);
    m_impl->swr = makeSwr(layout, AV_SAMPLE_FMT_FLT, from.sampleRate, to.channels, to.sampleRate);
    av_channel_layout_uninit(&layout);
    m_impl->to = to;
    if (!m_impl->swr)
        throw AudioReadError(AudioReadError::Reason::decodeFailed,
                             QStringLiteral("Couldn't convert audio from %1 Hz to %2 Hz.")
                                 .arg(from.sampleRate)
                                 .arg(to.sampleRate),
                             QStringLiteral("unsupported conversion"));
}

AudioResampler::~AudioResampler() = default;

// Appends to out. The converter holds some samples back for its filter, so one call can give fewer
// frames than the ratio of the rates suggests; flush() brings the rest.
void AudioResampler::process(const float *in, int64_t frames, std::vector<float> &out)
{
    SwrContext *swr = m_impl->swr.get();
    const int capacity = swr_get_out_samples(swr, int(frames));
    if (capacity <= 0)
        return;
    const size_t start = out.size();
    out.resize(start + size_t(capacity) * size_t(m_impl->to.channels));
    uint8_t *output = reinterpret_cast<uint8_t *>(out.data() + start);
    const uint8_t *input = reinterpret_cast<const uint8_t *>(in);
    // Null input is what tells swr_convert() to give out the samples it holds.
    const int produced = swr_convert(swr, &output, capacity, in ? &input : nullptr, int(frames));
    // Cuts off the unused room; an error counts as 0 frames, so out returns to its earlier length.
    out.resize(start + size_t(std::max(produced, 0)) * size_t(m_impl->to.channels));
}

void AudioResampler::flush(std::vector<float> &out)
{
    process(nullptr, 0, out);
}

} // namespace corvelle
