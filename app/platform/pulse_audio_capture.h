#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <optional>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

namespace corvelle {

// One PulseAudio record stream (the microphone, or the default sink's monitor for system sound) as
// 48 kHz float samples in the source's channel count (at most two). Owns its connection and the
// PulseAudio thread; buffers are stamped with CLOCK_MONOTONIC at the callback minus the stream's latency.
class PulseAudioCapture
{
public:
    static inline const QString defaultMonitor = QStringLiteral("@DEFAULT_MONITOR@");

    // interleaved samples, frame count, channel count, host time of the first frame
    using DataHandler = std::function<void(const float *, size_t, int, double)>;

    // The default source unless it is a monitor of a sink, else the first source that is not one;
    // nothing without a server or a microphone (blocking; call off the GUI thread).
    static std::optional<QString> defaultInput();

    PulseAudioCapture() = default;
    ~PulseAudioCapture();
    PulseAudioCapture(const PulseAudioCapture &) = delete;
    PulseAudioCapture &operator=(const PulseAudioCapture &) = delete;

    // Connects and starts recording `source` (blocking, a few milliseconds; call off the GUI thread).
    // Returns an error text, empty on success. Data and errors arrive on the PulseAudio thread; after an
    // error (server gone, source removed) no more data comes.
    QString start(const QString &source, DataHandler onData, std::function<void(const QString &)> onError);
    void stop();

    int channels() const { return m_channels; }
    QString sourceName() const { return m_source; }

private:
    static void contextState(pa_context *context, void *self);
    static void streamState(pa_stream *stream, void *self);
    static void streamRead(pa_stream *stream, size_t bytes, void *self);
    void reportError(const QString &message);

    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    QString m_source;
    int m_channels = 0;
    DataHandler m_onData;
    std::function<void(const QString &)> m_onError;
    std::atomic<bool> m_running{false};
    bool m_errorReported = false;
};

} // namespace corvelle
