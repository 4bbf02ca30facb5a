/*
 * Renders a cleaned copy of an audio track as a chain of block stages: AudioReader delivers
 * interleaved floats, HighPass filters them in place, NoiseSuppressor appends its result to a
 * buffer, and AacFileWriter encodes that buffer into a temporary file that is renamed over the
 * target at the end. The stages carry state from block to block, so blocks must pass once and in
 * order. The suppressor can return audio later than it took it in, so process() counts frames read
 * and frames written and trims or pads until both agree. The suppressor must be finished before
 * the writer, because its tail still has to be encoded.
 */
#include "core/automation/voice_isolation.h"

#include "core/automation/cancelled_error.h"
#include "core/media/audio_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace corvelle::VoiceIsolation {

Failure::Failure(Kind kind, QString detail, QString message)
    : Error(std::move(message))
    , m_kind(kind)
    , m_detail(std::move(detail))
{
}

// Also used for suppression, encoding and rename errors, not just for reading. The bare detail
// stays available through detail(), apart from the sentence built here.
Failure Failure::readFailed(const QString &detail)
{
    return Failure(Kind::readFailed, detail, QStringLiteral("Couldn't process the mic track: ") + detail);
}

// Thrown when a noise suppression module can't be created or set up; detail() is empty then.
Failure Failure::unitUnavailable()
{
    return Failure(Kind::unitUnavailable, {}, QStringLiteral("Voice isolation isn't available on this computer."));
}

namespace {

// Also sets how often a cancel is noticed: 4096 frames are about 85 ms of audio at 48 kHz.
constexpr int64_t kBlockFrames = 4096;
constexpr double kHighPassHz = 80;
constexpr int64_t kBitRate = 128000;

QString avErrorText(int code)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

// Second-order Butterworth high-pass (Q = 1/sqrt 2), one state per channel, on interleaved samples.
class HighPass {
public:
    // Works out the coefficients once, already divided by a0, so process() needs no division. b0 +
    // b1 + b2 comes to 0, which is why a constant offset in the input is removed.
    HighPass(double cutoffHz, int sampleRate, int channels)
        : m_state(size_t(channels))
    {
        // The cap keeps w0 below pi, where the filter formulas hold. At 48000 Hz the cap is 21600
        // Hz, so the 80 Hz cutoff stands and w0 is about 0.0105.
        const double w0 = 2 * M_PI * std::min(cutoffHz, 0.45 * sampleRate) / sampleRate;
        const double alpha = std::sin(w0) / (2 * M_SQRT1_2);
        const double cosW0 = std::cos(w0);
        const double a0 = 1 + alpha;
        m_b0 = (1 + cosW0) / 2 / a0;
        m_b1 = -(1 + cosW0) / a0;
        m_b2 = m_b0;
        m_a1 = -2 * cosW0 / a0;
        m_a2 = (1 - alpha) / a0;
    }

    // Filters in place. The state outlives the call, so cutting the audio into blocks of other
    // sizes gives the same samples.
    void process(float *samples, int64_t frames)
    {
        const size_t channels = m_state.size();
        for (int64_t i = 0; i < frames; ++i) {
            for (size_t c = 0; c < channels; ++c) {
                State &s = m_state[c];
                float &x = samples[size_t(i) * channels + c];
                // Transposed direct form II: two state values per channel.
                const double y = m_b0 * x + s.z1;
                // z1 must be updated before z2, because it needs the z2 of the previous sample. x
                // is a reference into the buffer, so it is overwritten only after both states have
                // used the input value.
                s.z1 = m_b1 * x - m_a1 * y + s.z2;
                s.z2 = m_b2 * x - m_a2 * y;
                x = float(y);
            }
        }
    }

private:
    struct State {
        double z1 = 0;
        double z2 = 0;
    };
    std::vector<State> m_state;
    double m_b0, m_b1, m_b2, m_a1, m_a2;
};

// WebRTC noise suppression at its strongest, fed in 10 ms frames at a rate the module takes; other
// rates are converted there and back. One module per channel, so any channel count works.
class NoiseSuppressor {
public:
    // Leaves either both resamplers set or neither, and throws if a module can't be set up, so the
    // other methods can rely on one working module per channel.
    NoiseSuppressor(int sampleRate, int channels)
        : m_rate(sampleRate)
        , m_channels(channels)
    {
        static constexpr std::array kNativeRates{8000, 16000, 32000, 48000};
        // Takes the lowest native rate not below the input's, so nothing is lost on the way in:
        // 22050 becomes 32000, 44100 becomes 48000, and 16000 stays. Above 48000 no entry matches
        // and this default holds, which drops content over 24 kHz.
        m_processRate = 48000;
        for (int rate : kNativeRates) {
            if (rate >= sampleRate) {
                m_processRate = rate;
                break;
            }
        }
        if (m_processRate != m_rate) {
            m_toProcess = std::make_unique<AudioResampler>(AudioFormat{m_rate, channels}, AudioFormat{m_processRate, channels});
            m_fromProcess = std::make_unique<AudioResampler>(AudioFormat{m_processRate, channels}, AudioFormat{m_rate, channels});
        }
        // Frames per channel in 10 ms: 480 at 48000 Hz, 160 at 16000 Hz.
        m_frameSize = size_t(m_processRate / 100);
        for (int c = 0; c < channels; ++c) {
            std::unique_ptr<webrtc::AudioProcessing> module(webrtc::AudioProcessing::Create());
            if (!module || module->noise_suppression()->Enable(true) != webrtc::AudioProcessing::kNoError
                || module->noise_suppression()->set_level(webrtc::NoiseSuppression::kVeryHigh)
                    != webrtc::AudioProcessing::kNoError)
                throw Failure::unitUnavailable();
            m_modules.push_back(std::move(module));
        }
        // Sized once here; runFrame() writes by index and relies on it.
        m_planar.assign(size_t(channels), std::vector<float>(m_frameSize));
    }

    // Appends the cleaned audio of these frames to out (at the input rate, possibly lagging a little:
    // finish() delivers the rest).
    void process(const float *in, int64_t frames, std::vector<float> &out)
    {
        if (m_toProcess) {
            // The resampler appends, so samples from the previous call must go first.
            m_converted.clear();
            m_toProcess->process(in, frames, m_converted);
            feed(m_converted.data(), m_converted.size(), out);
        } else {
            feed(in, size_t(frames) * size_t(m_channels), out);
        }
    }

    // Call once, after the last process(). The order follows the signal: the tail of the input
    // conversion can still fill frames, the partial frame comes next, and the tail of the output
    // conversion can be taken only after that frame has gone through.
    void finish(std::vector<float> &out)
    {
        if (m_toProcess) {
            m_converted.clear();
            m_toProcess->flush(m_converted);
            feed(m_converted.data(), m_converted.size(), out);
        }
        // Pad the last partial 10 ms frame; the caller keeps only as many frames as went in.
        if (!m_pending.empty()) {
            // For example, 4096 frames at 48 kHz make 8 frames of 480 and leave 256, so 224 frames
            // of silence are added.
            m_pending.resize(m_frameSize * size_t(m_channels), 0.0f);
            runFrame(out);
        }
        if (m_fromProcess)
            m_fromProcess->flush(out);
    }

private:
    // Cuts a run of any length into whole 10 ms frames and keeps the rest in m_pending for the
    // next call. count is in floats over all channels, not in frames.
    void feed(const float *samples, size_t count, std::vector<float> &out)
    {
        const size_t frameSamples = m_frameSize * size_t(m_channels);
        size_t at = 0;
        while (at < count) {
            // There is always room for at least one sample here, since runFrame() empties
            // m_pending as soon as it is full; without that the loop would stop advancing.
            const size_t take = std::min(count - at, frameSamples - m_pending.size());
            m_pending.insert(m_pending.end(), samples + at, samples + at + take);
            at += take;
            if (m_pending.size() == frameSamples)
                runFrame(out);
        }
    }

    // Needs exactly one full frame in m_pending. It splits the frame by channel, cleans it, and
    // reuses m_pending for the result before emptying it.
    void runFrame(std::vector<float> &out)
    {
        const size_t channels = size_t(m_channels);
        for (size_t c = 0; c < channels; ++c)
            for (size_t i = 0; i < m_frameSize; ++i)
                m_planar[c][i] = m_pending[i * channels + c];
        // One channel, because each module gets a single channel of the track.
        const webrtc::StreamConfig config(m_processRate, 1);
        for (size_t c = 0; c < channels; ++c) {
            float *channel = m_planar[c].data();
            // Source and destination are the same array, so the samples are replaced in place.
            if (m_modules[c]->ProcessStream(&channel, config, config, &channel) != webrtc::AudioProcessing::kNoError)
                throw Failure::readFailed(QStringLiteral("noise suppression failed"));
        }
        // Interleaves again and holds samples to full scale before they go to the output or the
        // conversion back.
        for (size_t i = 0; i < m_frameSize; ++i)
            for (size_t c = 0; c < channels; ++c)
                m_pending[i * channels + c] = std::clamp(m_planar[c][i], -1.0f, 1.0f);
        if (m_fromProcess)
            m_fromProcess->process(m_pending.data(), int64_t(m_frameSize), out);
        else
            out.insert(out.end(), m_pending.begin(), m_pending.end());
        m_pending.clear();
    }

    int m_rate;
    int m_channels;
    int m_processRate;
    // Per channel, at m_processRate rather than at the input's rate.
    size_t m_frameSize;
    std::unique_ptr<AudioResampler> m_toProcess;
    std::unique_ptr<AudioResampler> m_fromProcess;
    std::vector<std::unique_ptr<webrtc::AudioProcessing>> m_modules;
    std::vector<std::vector<float>> m_planar;
    // Interleaved samples at m_processRate, less than one full frame between calls.
    std::vector<float> m_pending;
    // Scratch for converted input, kept as a member so its memory is reused.
    std::vector<float> m_converted;
};

// MPEG-4 AAC at 128 kbit/s in an .m4a container, from interleaved float samples.
class AacFileWriter {
public:
    AacFileWriter(const QString &path, int sampleRate, int channels)
        : m_channels(channels)
    {
        // The destructor doesn't run for an object whose constructor throws, so whatever open()
        // had allocated must be released here.
        try {
            open(path, sampleRate);
        } catch (...) {
            release();
            throw;
        }
    }

    // Frees without writing the trailer: a file whose finish() did not run stays incomplete.
    ~AacFileWriter() { release(); }

    AacFileWriter(const AacFileWriter &) = delete;
    AacFileWriter &operator=(const AacFileWriter &) = delete;

    // Runs once, from the constructor. It assigns the raw pointers without freeing earlier ones.
    void open(const QString &path, int sampleRate)
    {
        const int channels = m_channels;
        const QByteArray encodedPath = path.toUtf8();
        // The container is named outright because the temporary file ends in .partial, from which
        // FFmpeg could not tell the format.
        int status = avformat_alloc_output_context2(&m_format, nullptr, "ipod", encodedPath.constData());
        if (status < 0 || !m_format)
            throw Failure::readFailed(avErrorText(status));
        const AVCodec *encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!encoder)
            throw Failure::readFailed(QStringLiteral("no AAC encoder"));
        m_codec = avcodec_alloc_context3(encoder);
        m_stream = avformat_new_stream(m_format, nullptr);
        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
        if (!m_codec || !m_stream || !m_frame || !m_packet)
            throw Failure::readFailed(QStringLiteral("out of memory"));
        // Planar float is what FFmpeg's own AAC encoder takes, hence the splitting by channel in
        // encodePending().
        m_codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        m_codec->sample_rate = sampleRate;
        m_codec->bit_rate = kBitRate;
        av_channel_layout_default(&m_codec->ch_layout, channels);
        // One tick per sample, so a timestamp is simply a count of frames.
        m_codec->time_base = AVRational{1, sampleRate};
        // Such containers keep the codec's setup data in the file header instead of in the
        // packets. The flag has an effect only if it is set before avcodec_open2().
        if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
            m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        status = avcodec_open2(m_codec, encoder, nullptr);
        if (status < 0)
            throw Failure::readFailed(QStringLiteral("Couldn't encode AAC at %1 Hz: %2").arg(sampleRate).arg(avErrorText(status)));
        status = avcodec_parameters_from_context(m_stream->codecpar, m_codec);
        // Just a request: avformat_write_header() may choose another time base, which is why
        // sendFrame() rescales every packet.
        m_stream->time_base = m_codec->time_base;
        if (status >= 0)
            status = avio_open(&m_format->pb, encodedPath.constData(), AVIO_FLAG_WRITE);
        if (status >= 0)
            status = avformat_write_header(m_format, nullptr);
        if (status < 0)
            throw Failure::readFailed(avErrorText(status));
        // An encoder that takes frames of any size reports 0; 1024 is used then.
        m_frameSize = m_codec->frame_size > 0 ? m_codec->frame_size : 1024;
    }

    // Works on a half-opened writer and can run twice, since the free functions accept null and
    // the pointers they take are cleared. The file is closed first because avformat_free_context()
    // leaves it open. m_stream belongs to m_format and goes with it.
    void release()
    {
        if (m_format && m_format->pb)
            avio_closep(&m_format->pb);
        avformat_free_context(m_format);
        m_format = nullptr;
        avcodec_free_context(&m_codec);
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
    }

    // Encodes as many whole encoder frames as are there and keeps the rest. With a frame size of
    // 1024, a write of 1500 frames encodes one and leaves 476 waiting.
    void write(const float *samples, int64_t frames)
    {
        m_pending.insert(m_pending.end(), samples, samples + size_t(frames) * size_t(m_channels));
        while (m_pending.size() >= size_t(m_frameSize) * size_t(m_channels))
            encodePending(m_frameSize);
    }

    // The order matters: the short last frame, then the encoder's held packets, then the trailer,
    // which needs all packets written. No write() may follow.
    void finish()
    {
        // Encoders with a fixed frame size accept a shorter frame only as the last one.
        if (!m_pending.empty())
            encodePending(int(m_pending.size() / size_t(m_channels)));
        // A null frame tells the encoder that the input has ended, so it gives out what it still
        // holds.
        sendFrame(nullptr);
        const int status = av_write_trailer(m_format);
        if (status < 0)
            throw Failure::readFailed(avErrorText(status));
        avio_closep(&m_format->pb);
    }

private:
    // Moves this many frames from the front of m_pending into the encoder; the caller makes sure
    // that they are there.
    void encodePending(int frames)
    {
        // A fresh buffer for each frame, because the encoder may still hold a reference to the
        // previous one.
        av_frame_unref(m_frame);
        m_frame->format = AV_SAMPLE_FMT_FLTP;
        m_frame->sample_rate = m_codec->sample_rate;
        m_frame->nb_samples = frames;
        av_channel_layout_copy(&m_frame->ch_layout, &m_codec->ch_layout);
        int status = av_frame_get_buffer(m_frame, 0);
        if (status < 0)
            throw Failure::readFailed(avErrorText(status));
        const size_t channels = size_t(m_channels);
        for (size_t c = 0; c < channels; ++c) {
            float *plane = reinterpret_cast<float *>(m_frame->extended_data[c]);
            for (int i = 0; i < frames; ++i)
                plane[i] = m_pending[size_t(i) * channels + c];
        }
        m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(size_t(frames) * channels));
        // The first frames start at 0, 1024, 2048 and so on when the frame size is 1024.
        m_frame->pts = m_nextPts;
        m_nextPts += frames;
        sendFrame(m_frame);
    }

    // Takes out every packet that is ready after each send, so the encoder has room for the next
    // frame.
    void sendFrame(AVFrame *frame)
    {
        int status = avcodec_send_frame(m_codec, frame);
        if (status < 0)
            throw Failure::readFailed(avErrorText(status));
        for (;;) {
            status = avcodec_receive_packet(m_codec, m_packet);
            // EAGAIN means that the encoder wants more input, EOF that it is empty after the null
            // frame; both end a normal call.
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
                return;
            if (status < 0)
                throw Failure::readFailed(avErrorText(status));
            av_packet_rescale_ts(m_packet, m_codec->time_base, m_stream->time_base);
            m_packet->stream_index = m_stream->index;
            // Takes over the packet's data and leaves m_packet blank, so it can be reused without
            // an unref.
            status = av_interleaved_write_frame(m_format, m_packet);
            if (status < 0)
                throw Failure::readFailed(avErrorText(status));
        }
    }

    int m_channels;
    int m_frameSize = 1024;
    int64_t m_nextPts = 0;
    AVFormatContext *m_format = nullptr;
    AVCodecContext *m_codec = nullptr;
    AVStream *m_stream = nullptr;
    AVFrame *m_frame = nullptr;
    AVPacket *m_packet = nullptr;
    std::vector<float> m_pending;
};

// Removes the temporary render unless it was moved into place.
struct TemporaryFile {
    QString path;
    bool kept = false;
    // Runs on exceptions too, so a failed or cancelled render leaves no partial file behind.
    ~TemporaryFile()
    {
        if (!kept)
            QFile::remove(path);
    }
};

} // namespace

void process(const QString &input, const QString &output, const Progress &progress, const CancelToken &cancel)
{
    std::unique_ptr<AudioReader> reader;
    try {
        reader = std::make_unique<AudioReader>(input);
    } catch (const AudioReadError &error) {
        // Passes on just the detail, since Failure puts its own sentence in front.
        throw Failure::readFailed(error.detail());
    }
    const AudioFormat format = reader->format();
    HighPass highPass(kHighPassHz, format.sampleRate, format.channels);
    NoiseSuppressor suppressor(format.sampleRate, format.channels);

    const QFileInfo target(output);
    // The same directory keeps the later rename within one file system, and the UUID keeps two
    // renders of one target apart. It is declared before the writer, so on an exception the writer
    // closes the file before it is removed.
    TemporaryFile temporary{target.dir().filePath(QStringLiteral(".%1.%2.partial")
                                                      .arg(target.fileName(),
                                                           QUuid::createUuid().toString(QUuid::WithoutBraces)))};
    std::unique_ptr<AacFileWriter> writer;
    writer = std::make_unique<AacFileWriter>(temporary.path, format.sampleRate, format.channels);

    const int64_t total = reader->estimatedFrames();
    const size_t channels = size_t(format.channels);
    std::vector<float> block(size_t(kBlockFrames) * channels);
    std::vector<float> cleaned;
    int64_t rendered = 0; // frames read from the input
    int64_t written = 0;  // frames handed to the encoder
    double lastProgress = -1;
    // The cleaned stream may lag the input by a few frames (10 ms framing, resampler delay); it is
    // cut to exactly the input's length, so the clean track lines up with the raw one.
    auto writeCleaned = [&](int64_t limit) {
        const int64_t available = int64_t(cleaned.size() / channels);
        // With a limit of 4096, 3840 frames already written and 480 available, 256 are taken and
        // 224 stay in cleaned for the next call.
        const int64_t take = std::clamp<int64_t>(limit - written, 0, available);
        if (take > 0) {
            writer->write(cleaned.data(), take);
            written += take;
            cleaned.erase(cleaned.begin(), cleaned.begin() + std::ptrdiff_t(size_t(take) * channels));
        }
    };

    try {
        for (;;) {
            if (cancel.isCancelled())
                throw CancelledError();
            const int64_t frames = reader->read(block.data(), kBlockFrames);
            // read() fills the whole block unless the audio ends, so 0 means the end.
            if (frames == 0)
                break;
            highPass.process(block.data(), frames);
            suppressor.process(block.data(), frames, cleaned);
            rendered += frames;
            writeCleaned(rendered);
            if (progress) {
                // total is an estimate and can be 0 or too low: max() avoids a division by zero,
                // min() stops the value at 1.
                lastProgress = std::min(1.0, double(rendered) / double(std::max<int64_t>(total, 1)));
                progress(lastProgress);
            }
        }
    } catch (const AudioReadError &error) {
        throw Failure::readFailed(error.detail());
    }
    suppressor.finish(cleaned);
    writeCleaned(rendered);
    cleaned.clear(); // the padding of the last 10 ms frame and the filters' tails
    if (written < rendered) { // keep the length even if the filters held back a tail
        cleaned.assign(size_t(rendered - written) * channels, 0.0f);
        writeCleaned(rendered);
    }
    // Must come before the rename, so that the file put in place has its trailer and is closed.
    writer->finish();
    writer.reset();
    // The last chance to cancel; after the rename the earlier file is gone.
    if (cancel.isCancelled())
        throw CancelledError();

    if (std::rename(QFile::encodeName(temporary.path).constData(), QFile::encodeName(output).constData()) != 0)
        throw Failure::readFailed(QString::fromLocal8Bit(std::strerror(errno)));
    temporary.kept = true;
    // An estimate that was too high leaves the last value below 1, so 1 is sent here. An empty
    // input has reported nothing and stays silent.
    if (progress && lastProgress >= 0 && lastProgress < 1)
        progress(1.0);
}

} // namespace corvelle::VoiceIsolation
