#pragma once

#include "core/model/errors.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace corvelle {

// Why an audio file could not be read. Callers that must tell "nothing to hear" from "could not look"
// (voice detection, for one) switch on the reason; everyone else shows the message.
class AudioReadError : public Error {
public:
    enum class Reason {
        openFailed,   // missing, unreadable or not a media file FFmpeg knows
        noAudio,      // a media file without an audio stream (a video-only recording)
        decodeFailed, // the audio stream broke off while decoding
    };

    AudioReadError(Reason reason, QString message, QString detail)
        : Error(std::move(message))
        , m_reason(reason)
        , m_detail(std::move(detail))
    {
    }

    Reason reason() const noexcept { return m_reason; }
    // The cause alone ("No such file or directory"), for callers that word their own message.
    const QString &detail() const noexcept { return m_detail; }

private:
    Reason m_reason;
    QString m_detail;
};

struct AudioFormat {
    int sampleRate = 0;
    int channels = 0;

    bool operator==(const AudioFormat &) const = default;
};

// The one FFmpeg audio reader of the core: decodes the first audio stream of any file FFmpeg can open
// into interleaved 32-bit float PCM, at the stream's own rate and channel count or at ones the caller
// picks (libswresample converts; a stereo-to-mono downmix averages the channels).
//
// Frames are counted from the first decoded sample, so frame k of the output is k / rate seconds
// into the audio. Reading streams through the file: memory stays flat however long it is.
// Not thread-safe; one reader per thread.
class AudioReader {
public:
    struct Options {
        std::optional<int> sampleRate; // absent: the stream's own
        std::optional<int> channels;   // absent: the stream's own
    };

    // Opens the file and its decoder; throws AudioReadError (openFailed or noAudio).
    explicit AudioReader(const QString &path, Options options = {});
    ~AudioReader();
    AudioReader(const AudioReader &) = delete;
    AudioReader &operator=(const AudioReader &) = delete;

    // Whether the file has an audio stream, without setting up a decoder. Throws openFailed.
    static bool hasAudio(const QString &path);

    AudioFormat sourceFormat() const;
    // The format read() delivers.
    AudioFormat format() const;
    // The container's duration estimate in seconds; 0 when it names none.
    double durationSeconds() const;
    // durationSeconds() in frames of format(); 0 when unknown. An estimate: read() decides.
    int64_t estimatedFrames() const;

    // Reads up to maxFrames interleaved frames (maxFrames * format().channels floats) into dst and
    // returns how many it wrote; 0 only at the end of the audio. Throws AudioReadError (decodeFailed).
    int64_t read(float *dst, int64_t maxFrames);
    // Convenience: the rest of the audio in one vector of interleaved samples.
    std::vector<float> readAll();

    // Moves so that the next read() starts at the frame nearest to the given time. Throws decodeFailed
    // when the file cannot seek.
    void seek(double seconds);
    // Frames of format() delivered so far (after a seek: the frame the next read starts at).
    int64_t position() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Converts interleaved float PCM between rates and channel counts with libswresample, streaming:
// feed blocks with process(), then flush() once for the tail the filter still holds.
class AudioResampler {
public:
    AudioResampler(AudioFormat from, AudioFormat to);
    ~AudioResampler();
    AudioResampler(const AudioResampler &) = delete;
    AudioResampler &operator=(const AudioResampler &) = delete;

    // Appends the converted samples of `frames` input frames to out.
    void process(const float *in, int64_t frames, std::vector<float> &out);
    void flush(std::vector<float> &out);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace corvelle
