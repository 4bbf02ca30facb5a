#pragma once

#include "core/media/audio_mix.h"
#include "core/media/composition.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace corvelle {

class AudioReader;

// Pitch-keeping time stretch of interleaved 48 kHz stereo float audio with libavfilter's atempo,
// chained so every stage stays within 0.5 to 2. tempo > 1 plays faster (shorter output).
class TimeStretcher {
public:
    explicit TimeStretcher(double tempo);
    ~TimeStretcher();
    TimeStretcher(const TimeStretcher &) = delete;
    TimeStretcher &operator=(const TimeStretcher &) = delete;

    // The atempo chain for a tempo ("atempo=2,atempo=1.5").
    static QString filterChain(double tempo);

    void push(const float *samples, int64_t frames, std::vector<float> &out);
    // Ends the input; appends what the filter still holds.
    void flush(std::vector<float> &out);

private:
    void drain(std::vector<float> &out);
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Renders one composition audio track as 48 kHz stereo float at output sample positions, one block
// after another. Segment boundaries are rounded to samples once, so the segments' lengths add up to
// exactly the track's length. Each segment yields exactly its length: decoded from its source range,
// time-stretched (pitch kept) when its source and target lengths differ, then trimmed or padded with
// silence. Gaps are silence; the volume automation of the mix is applied per sample.
class AudioTrackRenderer {
public:
    static constexpr int sampleRate = 48000;

    AudioTrackRenderer(const CompositionTrack &track, const AudioMixInputParameters *parameters);
    ~AudioTrackRenderer();

    // Adds (mixes) this track's frames [start, start + frames) into dst (interleaved stereo).
    // Throws MediaError when a source cannot be decoded.
    void mixInto(float *dst, int64_t start, int64_t frames);

    // The sample position of a media time (nearest sample).
    static int64_t samplePosition(const MediaTime &t);

private:
    struct Piece {
        int64_t start = 0; // output samples
        int64_t end = 0;
        std::optional<CompositionSegment::Source> source;
        MediaTime sourceStart;
        int64_t sourceFrames = 0;
        double tempo = 1;
    };
    struct Envelope {
        int64_t start = 0;
        int64_t end = 0; // exclusive; INT64_MAX for the last
        float from = 1;
        float to = 1;
        int64_t rampStart = 0; // a ramp cut short by a later setting keeps its slope
        int64_t rampLength = 0; // 0: constant `to`
    };

    // Positions the track at `offset` frames into piece `index`.
    void openPiece(int index, int64_t offset);
    // Fills the current piece's pending buffer up to `needed` frames (or the piece's end).
    void produce(int64_t needed);
    float gain(int64_t sample);

    QList<Piece> m_pieces;
    QList<Envelope> m_envelope;
    int m_envelopeIndex = 0;
    int64_t m_position = 0; // next output sample this renderer will produce
    int m_pieceIndex = -1;
    std::unique_ptr<AudioReader> m_reader;
    QString m_readerPath;
    int64_t m_readerPosition = -1; // source frame the reader will give next
    std::unique_ptr<TimeStretcher> m_stretcher;
    int64_t m_sourceLeft = 0; // source frames of the current piece still to read
    bool m_flushed = false;
    std::vector<float> m_pending; // produced but not yet handed out, for the current piece
    size_t m_pendingOffset = 0;
    int64_t m_pieceProduced = 0; // frames of the current piece handed out so far
};

} // namespace corvelle
