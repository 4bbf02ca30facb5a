/*
 * Adds one composition track's audio, as interleaved stereo floats, into a caller's mix buffer.
 * The constructor turns segments into pieces on an integer sample grid and volume points into a
 * gapless gain envelope. mixInto walks the pieces under the requested range; openPiece positions
 * the reader, and produce fills m_pending from it, through a TimeStretcher when the tempo isn't 1.
 * A call that starts where the last one ended reuses that state, while any other start reopens the
 * piece.
 */
#include "core/media/audio_track_renderer.h"

#include "core/media/audio_reader.h"
#include "core/media/media_asset.h"

#include <QStringList>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace corvelle {

namespace {

constexpr int kChannels = 2;

struct GraphDeleter {
    void operator()(AVFilterGraph *graph) const { avfilter_graph_free(&graph); }
};
struct FrameDeleter {
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};

[[noreturn]] void stretchFailed(const char *what)
{
    throw MediaError(QStringLiteral("Couldn't stretch the audio: %1").arg(QString::fromUtf8(what)));
}

} // namespace

struct TimeStretcher::Impl {
    std::unique_ptr<AVFilterGraph, GraphDeleter> graph;
    // Both contexts belong to the graph and are freed with it, so they stay raw pointers.
    AVFilterContext *source = nullptr;
    AVFilterContext *sink = nullptr;
    std::unique_ptr<AVFrame, FrameDeleter> frame;
    // Counts samples pushed so far, which equals the timestamp because the source's time base is
    // 1/48000.
    int64_t pts = 0;
};

// Splits a tempo into atempo stages between 0.5 and 2, whose product is the tempo: 5 gives 2, 2,
// 1.25 and 0.2 gives 0.5, 0.5, 0.8. The filter refuses values below 0.5 and drops samples instead
// of blending them above 2. Zero, negative and non-finite tempos become 1.
QString TimeStretcher::filterChain(double tempo)
{
    QStringList stages;
    double rest = tempo > 0 && std::isfinite(tempo) ? tempo : 1.0;
    while (rest > 2.0 + 1e-12) {
        stages << QStringLiteral("atempo=2");
        rest /= 2.0;
    }
    while (rest < 0.5 - 1e-12) {
        stages << QStringLiteral("atempo=0.5");
        rest /= 0.5;
    }
    // Seventeen significant digits carry the double through text unchanged, and %1 writes a
    // decimal point in every locale; a decimal comma would read as a filter separator.
    stages << QStringLiteral("atempo=%1").arg(rest, 0, 'g', 17);
    return stages.join(QLatin1Char(','));
}

TimeStretcher::TimeStretcher(double tempo)
    : m_impl(std::make_unique<Impl>())
{
    Impl &d = *m_impl;
    d.graph.reset(avfilter_graph_alloc());
    if (!d.graph)
        stretchFailed("no filter graph");
    // Has to be set before filters are added to the graph.
    d.graph->nb_threads = 1;
    // Must describe exactly the frames push() builds: packed float, stereo, 48000 Hz.
    const QByteArray args
        = QByteArrayLiteral("sample_rate=48000:sample_fmt=flt:channel_layout=stereo:time_base=1/48000");
    if (avfilter_graph_create_filter(
            &d.source, avfilter_get_by_name("abuffer"), "in", args.constData(), nullptr, d.graph.get())
        < 0)
        stretchFailed("abuffer");
    if (avfilter_graph_create_filter(
            &d.sink, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr, d.graph.get())
        < 0)
        stretchFailed("abuffersink");
    // The closing aformat pins the output to packed stereo float, which lets drain() read
    // everything from data[0].
    const QByteArray chain = (filterChain(tempo)
        + QStringLiteral(",aformat=sample_fmts=flt:channel_layouts=stereo:"
                         "sample_rates=48000"))
                                 .toUtf8();
    // The names are from the graph's side: the source's output feeds the chain's open input, and
    // the sink's input takes the chain's open output.
    AVFilterInOut *outputs = avfilter_inout_alloc();
    AVFilterInOut *inputs = avfilter_inout_alloc();
    outputs->name = av_strdup("in");
    outputs->filter_ctx = d.source;
    outputs->pad_idx = 0;
    outputs->next = nullptr;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = d.sink;
    inputs->pad_idx = 0;
    inputs->next = nullptr;
    const int parsed = avfilter_graph_parse_ptr(d.graph.get(), chain.constData(), &inputs, &outputs, nullptr);
    // Parsing updates both lists and may leave entries in them, so they are freed before the
    // status check can throw.
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (parsed < 0)
        stretchFailed("atempo");
    if (avfilter_graph_config(d.graph.get(), nullptr) < 0)
        stretchFailed("configuration");
    d.frame.reset(av_frame_alloc());
}

TimeStretcher::~TimeStretcher() = default;

// Appends whatever the filter has ready, which can be nothing because atempo buffers its input.
// With no frames it only drains.
void TimeStretcher::push(const float *samples, int64_t frames, std::vector<float> &out)
{
    Impl &d = *m_impl;
    if (frames > 0) {
        AVFrame *input = av_frame_alloc();
        input->format = AV_SAMPLE_FMT_FLT;
        input->sample_rate = 48000;
        av_channel_layout_default(&input->ch_layout, kChannels);
        input->nb_samples = int(frames);
        input->pts = d.pts;
        d.pts += frames;
        if (av_frame_get_buffer(input, 0) < 0) {
            av_frame_free(&input);
            stretchFailed("buffer");
        }
        std::memcpy(input->data[0], samples, size_t(frames) * kChannels * sizeof(float));
        const int status = av_buffersrc_add_frame_flags(d.source, input, 0);
        // On success the graph has taken over the sample buffer and this frees the empty frame; on
        // failure it frees both.
        av_frame_free(&input);
        if (status < 0)
            stretchFailed("input");
    }
    drain(out);
}

void TimeStretcher::flush(std::vector<float> &out)
{
    // A null frame marks the end of input and makes atempo release its tail. The source accepts no
    // samples after this.
    if (av_buffersrc_add_frame_flags(m_impl->source, nullptr, 0) < 0)
        stretchFailed("end of input");
    drain(out);
}

void TimeStretcher::drain(std::vector<float> &out)
{
    Impl &d = *m_impl;
    for (;;) {
        const int status = av_buffersink_get_frame(d.sink, d.frame.get());
        // A negative status is the normal way out: EAGAIN when the filter wants more input, EOF
        // after a flush.
        if (status < 0)
            break;
        const float *data = reinterpret_cast<const float *>(d.frame->data[0]);
        out.insert(out.end(), data, data + size_t(d.frame->nb_samples) * kChannels);
        av_frame_unref(d.frame.get());
    }
}

// Rounds to the nearest sample, halves away from zero: a quotient of 7/2 gives 4 and -7/2 gives
// -4. Ranges sharing a boundary time get the same sample there, so neighbours neither gap nor
// overlap. The time scale must be positive.
int64_t AudioTrackRenderer::samplePosition(const MediaTime &t)
{
    const WideInt n = WideInt(t.value) * sampleRate;
    const WideInt d = t.timeScale;
    return int64_t(n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d));
}

AudioTrackRenderer::AudioTrackRenderer(
    const CompositionTrack &track, const AudioMixInputParameters *parameters)
{
    for (const CompositionSegment &segment : track.segments()) {
        Piece piece;
        piece.start = samplePosition(segment.targetRange.start);
        piece.end = samplePosition(segment.targetRange.end());
        // Segments that round to no samples are dropped, so each piece is at least one sample long
        // and mixInto always advances. Its binary search also relies on the segments arriving in
        // time order.
        if (piece.end <= piece.start)
            continue;
        piece.source = segment.source;
        piece.sourceStart = segment.sourceRange.start;
        piece.sourceFrames
            = samplePosition(segment.sourceRange.end()) - samplePosition(segment.sourceRange.start);
        const double target = segment.targetRange.duration.seconds();
        const double sourceSeconds = segment.sourceRange.duration.seconds();
        // Source seconds consumed per output second: 3 s of source in a 2 s target gives 1.5.
        piece.tempo = target > 0 ? sourceSeconds / target : 1.0;
        // The lengths themselves are exact; a ratio within a part per million is played unstretched.
        if (std::abs(piece.tempo - 1.0) < 1e-6)
            piece.tempo = 1.0;
        m_pieces.append(piece);
    }

    // Unity gain from sample 0 onwards, so gain() finds an entry even without parameters.
    m_envelope.append(Envelope { 0, std::numeric_limits<int64_t>::max(), 1, 1, 0, 0 });
    if (parameters) {
        QList<AudioMixInputParameters::Point> points = parameters->points();
        // A stable sort keeps points with equal starts in their given order, and the later one
        // then replaces the earlier below.
        std::stable_sort(points.begin(), points.end(),
            [](const auto &a, const auto &b) { return a.range.start < b.range.start; });
        for (const auto &p : points) {
            const int64_t s = std::max<int64_t>(0, samplePosition(p.range.start));
            const int64_t e = samplePosition(p.range.end());
            // A new point discards entries starting at or after it and cuts the one before. With a
            // ramp from 1 to 0 over samples 100 to 200 and a point at 150, the hold from 200 goes
            // and the ramp ends at 150. It keeps its rampStart and rampLength, so its slope is
            // unchanged and sample 149 still gets 0.51.
            while (!m_envelope.isEmpty() && m_envelope.last().start >= s)
                m_envelope.removeLast();
            if (!m_envelope.isEmpty())
                m_envelope.last().end = s;
            if (e > s) {
                m_envelope.append(Envelope { s, e, p.startVolume, p.endVolume, s, e - s });
                m_envelope.append(
                    Envelope { e, std::numeric_limits<int64_t>::max(), p.endVolume, p.endVolume, 0, 0 });
            } else {
                m_envelope.append(
                    Envelope { s, std::numeric_limits<int64_t>::max(), p.endVolume, p.endVolume, 0, 0 });
            }
        }
    }
}

AudioTrackRenderer::~AudioTrackRenderer() = default;

// Keeps a cursor into the envelope, so rising samples cost little; a sample before the current
// entry restarts the search from the first.
float AudioTrackRenderer::gain(int64_t sample)
{
    if (m_envelopeIndex >= m_envelope.size() || sample < m_envelope[m_envelopeIndex].start)
        m_envelopeIndex = 0;
    while (m_envelopeIndex + 1 < m_envelope.size() && m_envelope[m_envelopeIndex].end <= sample)
        ++m_envelopeIndex;
    const Envelope &e = m_envelope[m_envelopeIndex];
    if (e.rampLength <= 0)
        return e.to;
    return float(e.from + (e.to - e.from) * double(sample - e.rampStart) / double(e.rampLength));
}

// Prepares a piece for output from `offset` samples after its start, discarding pending samples
// and any stretcher left from the previous piece. A piece without a source is silence and needs no
// reader.
void AudioTrackRenderer::openPiece(int index, int64_t offset)
{
    m_pieceIndex = index;
    m_pending.clear();
    m_pendingOffset = 0;
    m_pieceProduced = offset;
    m_stretcher.reset();
    m_flushed = false;
    m_sourceLeft = 0;
    const Piece &piece = m_pieces[index];
    if (!piece.source)
        return;
    try {
        // Pieces cut from the same file share one open reader.
        if (!m_reader || m_readerPath != piece.source->path) {
            AudioReader::Options options;
            options.sampleRate = sampleRate;
            options.channels = kChannels;
            m_reader = std::make_unique<AudioReader>(piece.source->path, options);
            m_readerPath = piece.source->path;
            m_readerPosition = 0;
        }
        // The offset counts output samples, so the tempo scales it to source frames: 1000 at tempo
        // 1.5 skips 1500.
        const int64_t skipped = int64_t(std::llround(double(offset) * piece.tempo));
        const int64_t sourcePosition = samplePosition(piece.sourceStart) + skipped;
        // Source that continues where the reader stands is read on without a seek.
        if (sourcePosition != m_readerPosition) {
            m_reader->seek(double(sourcePosition) / sampleRate);
            m_readerPosition = m_reader->position();
        }
        m_sourceLeft = std::max<int64_t>(0, piece.sourceFrames - skipped);
        if (piece.tempo != 1.0)
            m_stretcher = std::make_unique<TimeStretcher>(piece.tempo);
    } catch (const MediaError &) {
        throw;
    } catch (const Error &error) {
        // Reader errors are rethrown as MediaError with their message, as in produce().
        throw MediaError(error.message());
    }
}

// Returns once at least `needed` frames lie beyond m_pendingOffset. It draws on the source first,
// then the stretcher's tail, then silence, so a piece whose audio falls short still fills its
// length.
void AudioTrackRenderer::produce(int64_t needed)
{
    std::vector<float> block;
    while (int64_t(m_pending.size() - m_pendingOffset) / kChannels < needed) {
        if (m_sourceLeft > 0) {
            const int64_t want = std::min<int64_t>(m_sourceLeft, 4096);
            block.resize(size_t(want) * kChannels);
            int64_t got = 0;
            try {
                got = m_reader->read(block.data(), want);
            } catch (const Error &error) {
                throw MediaError(error.message());
            }
            if (got <= 0) {
                m_sourceLeft = 0; // the file ends before the range does: the rest is padded
                continue;
            }
            m_sourceLeft -= got;
            m_readerPosition += got;
            if (m_stretcher)
                m_stretcher->push(block.data(), got, m_pending);
            else
                m_pending.insert(m_pending.end(), block.begin(), block.begin() + got * kChannels);
        } else if (m_stretcher && !m_flushed) {
            m_stretcher->flush(m_pending);
            m_flushed = true;
        } else {
            const int64_t missing = needed - int64_t(m_pending.size() - m_pendingOffset) / kChannels;
            m_pending.insert(m_pending.end(), size_t(missing) * kChannels, 0.0f);
        }
    }
}

// Adds to dst without clearing it, so the caller must initialise the buffer; gaps and silent
// pieces leave it untouched.
void AudioTrackRenderer::mixInto(float *dst, int64_t start, int64_t frames)
{
    int64_t pos = start;
    const int64_t end = start + frames;
    // After a jump the pending samples and stretcher belong to another position, so the piece must
    // be reopened.
    if (pos != m_position)
        m_pieceIndex = -1;
    while (pos < end) {
        if (m_pieceIndex < 0 || pos < m_pieces[m_pieceIndex].start || pos >= m_pieces[m_pieceIndex].end) {
            // Finds the first piece ending after pos: with pieces 0 to 100 and 100 to 200,
            // position 100 picks the second.
            auto it = std::upper_bound(m_pieces.begin(), m_pieces.end(), pos,
                [](int64_t p, const Piece &piece) { return p < piece.end; });
            if (it == m_pieces.end())
                break;
            const int index = int(it - m_pieces.begin());
            if (pos < it->start) {
                pos = std::min(end, it->start);
                continue;
            }
            openPiece(index, pos - it->start);
        }
        const Piece &piece = m_pieces[m_pieceIndex];
        const int64_t n = std::min(end, piece.end) - pos;
        if (piece.source) {
            produce(n);
            // Taken after produce(), which can reallocate m_pending.
            const float *src = m_pending.data() + m_pendingOffset;
            float *out = dst + (pos - start) * kChannels;
            for (int64_t i = 0; i < n; ++i) {
                const float g = gain(pos + i);
                out[2 * i] += src[2 * i] * g;
                out[2 * i + 1] += src[2 * i + 1] * g;
            }
            m_pendingOffset += size_t(n) * kChannels;
            // Consumed samples are erased only beyond 65536 floats, which spares moving the
            // remainder on every call.
            if (m_pendingOffset > (1u << 16)) {
                m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(m_pendingOffset));
                m_pendingOffset = 0;
            }
        }
        m_pieceProduced += n;
        pos += n;
    }
    m_position = end;
}

} // namespace corvelle
