/*
 * Finds a microphone and records a PulseAudio source as float samples stamped with host time.
 * start() runs a threaded mainloop, connects a context, looks the source up and opens a record
 * stream, waiting for each step in turn; after that streamRead() passes buffers to the data
 * handler on the loop's thread. The callbacks share m_running and the loop's lock with the calling
 * thread, and signal the loop to wake a waiting start(). stop() takes everything down again, and
 * also serves failed starts and the destructor.
 */
#include "app/platform/pulse_audio_capture.h"

#include "app/platform/host_time.h"

#include <pulse/pulseaudio.h>

#include <QList>

#include <algorithm>

namespace corvelle {

namespace {

// Lives on the stack of start(), which waits while sourceInfo() fills it on the loop's thread.
// channels stays 0 when the source isn't found.
struct SourceQuery {
    pa_threaded_mainloop *loop = nullptr;
    int channels = 0;
    QString name;
    bool done = false;
};

void sourceInfo(pa_context *, const pa_source_info *info, int eol, void *data)
{
    auto *query = static_cast<SourceQuery *>(data);
    if (info && eol == 0) {
        query->channels = info->sample_spec.channels;
        query->name = QString::fromUtf8(info->name);
    }
    // The matching source comes first, then a call with eol set: positive at the end, negative on
    // failure. Both must end the wait.
    if (eol != 0) {
        query->done = true;
        pa_threaded_mainloop_signal(query->loop, 0);
    }
}

struct ServerQuery {
    pa_threaded_mainloop *loop = nullptr;
    QString defaultSink;
    bool done = false;
};

void serverInfo(pa_context *, const pa_server_info *info, void *data)
{
    auto *query = static_cast<ServerQuery *>(data);
    if (info && info->default_sink_name)
        query->defaultSink = QString::fromUtf8(info->default_sink_name);
    // Set without info as well, so that a failed request ends the wait and leaves defaultSink
    // empty.
    query->done = true;
    pa_threaded_mainloop_signal(query->loop, 0);
}

struct InputQuery {
    pa_threaded_mainloop *loop = nullptr;
    QString defaultSource;
    QList<std::pair<QString, bool>> sources; // name, is a monitor
    // Answers still to come. listSource() and defaultSource() each take one off when finished, so
    // their order doesn't matter.
    int pending = 0;
};

void listSource(pa_context *, const pa_source_info *info, int eol, void *data)
{
    auto *query = static_cast<InputQuery *>(data);
    if (info && eol == 0)
        query->sources.append({QString::fromUtf8(info->name), info->monitor_of_sink != PA_INVALID_INDEX});
    if (eol != 0) {
        --query->pending;
        pa_threaded_mainloop_signal(query->loop, 0);
    }
}

void defaultSource(pa_context *, const pa_server_info *info, void *data)
{
    auto *query = static_cast<InputQuery *>(data);
    if (info && info->default_source_name)
        query->defaultSource = QString::fromUtf8(info->default_source_name);
    --query->pending;
    pa_threaded_mainloop_signal(query->loop, 0);
}

void signalLoop(pa_context *, void *loop)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(loop), 0);
}

} // namespace

// Prefers the server's default source, unless that is a monitor, and otherwise takes the first
// source that isn't one. With the default out.monitor and the sources out.monitor, mic1 and mic2,
// the result is mic1. It is empty when the connection fails or no microphone is listed.
std::optional<QString> PulseAudioCapture::defaultInput()
{
    pa_threaded_mainloop *loop = pa_threaded_mainloop_new();
    if (!loop)
        return std::nullopt;
    pa_context *context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Wendlow");
    pa_context_set_state_callback(context, signalLoop, loop);
    std::optional<QString> result;
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 && pa_threaded_mainloop_start(loop) >= 0) {
        pa_threaded_mainloop_lock(loop);
        // One limit is shared by the connection and both requests.
        const double limit = monotonicSeconds() + 3;
        while (PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) && pa_context_get_state(context) != PA_CONTEXT_READY
               && monotonicSeconds() < limit)
            pa_threaded_mainloop_wait(loop);
        if (pa_context_get_state(context) == PA_CONTEXT_READY) {
            InputQuery query{loop};
            query.pending = 2;
            pa_operation_unref(pa_context_get_server_info(context, defaultSource, &query));
            pa_operation_unref(pa_context_get_source_info_list(context, listSource, &query));
            while (query.pending > 0 && monotonicSeconds() < limit)
                pa_threaded_mainloop_wait(loop);
            for (const auto &[name, monitor] : query.sources)
                if (name == query.defaultSource && !monitor)
                    result = name;
            for (const auto &[name, monitor] : query.sources)
                if (!result && !monitor)
                    result = name;
        }
        // Disconnecting changes the context's state, so the callback is removed first. The lock is
        // released before the stop, which waits for the loop's thread to end.
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_threaded_mainloop_unlock(loop);
        pa_threaded_mainloop_stop(loop);
    }
    pa_context_unref(context);
    pa_threaded_mainloop_free(loop);
    return result;
}

PulseAudioCapture::~PulseAudioCapture()
{
    stop();
}

void PulseAudioCapture::contextState(pa_context *, void *self)
{
    auto *capture = static_cast<PulseAudioCapture *>(self);
    pa_threaded_mainloop_signal(capture->m_loop, 0);
    const pa_context_state_t state = pa_context_get_state(capture->m_context);
    // While start() is still connecting, m_running is false, so a failure only wakes its wait and
    // comes back as the return value of start().
    if ((state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) && capture->m_running.load())
        capture->reportError(QStringLiteral("The sound server stopped."));
}

void PulseAudioCapture::streamState(pa_stream *stream, void *self)
{
    auto *capture = static_cast<PulseAudioCapture *>(self);
    pa_threaded_mainloop_signal(capture->m_loop, 0);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if ((state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && capture->m_running.load())
        capture->reportError(QStringLiteral("The sound input %1 stopped.").arg(capture->m_source));
}

// Runs on the loop's thread, so m_onError must not call start() or stop(): stopping would wait for
// the very thread it is called on. A lost server can fail both the context and the stream;
// m_errorReported lets only the first message through.
void PulseAudioCapture::reportError(const QString &message)
{
    if (m_errorReported)
        return;
    m_errorReported = true;
    m_running = false;
    if (m_onError)
        m_onError(message);
}

void PulseAudioCapture::streamRead(pa_stream *stream, size_t, void *self)
{
    auto *capture = static_cast<PulseAudioCapture *>(self);
    const double callbackTime = monotonicSeconds();
    for (;;) {
        const void *data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            return;
        // The latency tells how long ago the sound was captured: a callback at 12.000 s with 15000
        // microseconds of latency gives the stamp 11.985 s. If it is unknown or negative, the
        // callback's own time is used.
        pa_usec_t latency = 0;
        int negative = 0;
        if (pa_stream_get_latency(stream, &latency, &negative) < 0 || negative)
            latency = 0;
        // A stereo buffer of 3840 bytes holds 3840 / (4 * 2) = 480 frames.
        const size_t frames = bytes / (sizeof(float) * size_t(capture->m_channels));
        if (data && frames > 0 && capture->m_running.load() && capture->m_onData)
            capture->m_onData(static_cast<const float *>(data), frames, capture->m_channels,
                              callbackTime - double(latency) * 1e-6);
        // A hole (data == nullptr) is skipped; the writer joins the next buffer by its stamp.
        pa_stream_drop(stream);
    }
}

QString PulseAudioCapture::start(const QString &source, DataHandler onData, std::function<void(const QString &)> onError)
{
    stop();
    m_onData = std::move(onData);
    m_onError = std::move(onError);
    m_errorReported = false;
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop)
        return QStringLiteral("The sound server is not available.");
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Wendlow");
    pa_context_set_state_callback(m_context, contextState, this);
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 || pa_threaded_mainloop_start(m_loop) < 0) {
        stop();
        return QStringLiteral("The sound server is not available.");
    }
    pa_threaded_mainloop_lock(m_loop);
    // Needs the lock held; the wait gives it up while asleep, which is what lets the callbacks
    // run. A wakeup may belong to another event, so ready() is asked again after each one. Every
    // call starts its own limit of five seconds.
    auto waitFor = [this](auto &&ready) {
        const double limit = monotonicSeconds() + 5;
        while (!ready()) {
            if (monotonicSeconds() > limit)
                return false;
            pa_threaded_mainloop_wait(m_loop);
        }
        return true;
    };
    QString error;
    // Runs once; it is a loop so that break can take each failure to the shared unlock and cleanup
    // below.
    for (;;) {
        const bool connected = waitFor([this] {
            const auto state = pa_context_get_state(m_context);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        });
        if (!connected || pa_context_get_state(m_context) != PA_CONTEXT_READY) {
            error = QStringLiteral("The sound server is not available.");
            break;
        }
        // The monitor of the default sink is named for that sink, so the file records what plays now.
        QString name = source;
        if (name == defaultMonitor) {
            ServerQuery server{m_loop};
            pa_operation_unref(pa_context_get_server_info(m_context, serverInfo, &server));
            waitFor([&] { return server.done; });
            // Without a default sink the name stays as given, and the source lookup below decides.
            if (!server.defaultSink.isEmpty())
                name = server.defaultSink + QStringLiteral(".monitor");
        }
        SourceQuery query{m_loop};
        const QByteArray sourceName = name.toUtf8();
        pa_operation_unref(pa_context_get_source_info_by_name(m_context, sourceName.constData(), sourceInfo, &query));
        waitFor([&] { return query.done; });
        if (query.channels <= 0) {
            error = QStringLiteral("The sound input %1 isn't available.").arg(name);
            break;
        }
        m_source = query.name;
        // Asks for mono or stereo only: a source with six channels is recorded as two, converted
        // by the server.
        m_channels = std::clamp(query.channels, 1, 2);
        pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, 48000, uint8_t(m_channels)};
        m_stream = pa_stream_new(m_context, "Wendlow recording", &spec, nullptr);
        pa_stream_set_state_callback(m_stream, streamState, this);
        pa_stream_set_read_callback(m_stream, streamRead, this);
        // 10 ms fragments keep the stamps close to the samples.
        pa_buffer_attr attributes{};
        attributes.maxlength = uint32_t(-1);
        // In stereo, 10 ms are 480 frames of 8 bytes, so 3840 bytes; in mono, 1920.
        attributes.fragsize = uint32_t(pa_usec_to_bytes(10'000, &spec));
        // ADJUST_LATENCY makes the source itself follow the fragment size. The two timing flags
        // let streamRead() get an estimated latency without asking the server each time. DONT_MOVE
        // keeps the recording on the chosen source.
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING
                                             | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_DONT_MOVE);
        // Set before connecting, because streamRead() discards buffers and streamState() reports
        // no failure while it is false.
        m_running = true;
        if (pa_stream_connect_record(m_stream, sourceName.constData(), &attributes, flags) < 0) {
            error = QStringLiteral("The sound input %1 isn't available.").arg(name);
            break;
        }
        const bool ready = waitFor([this] {
            const auto state = pa_stream_get_state(m_stream);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        });
        if (!ready || pa_stream_get_state(m_stream) != PA_STREAM_READY)
            error = QStringLiteral("The sound input %1 isn't available.").arg(name);
        break;
    }
    pa_threaded_mainloop_unlock(m_loop);
    // Comes after the unlock, since stop() takes the lock itself and then waits for the loop's
    // thread.
    if (!error.isEmpty()) {
        m_running = false;
        stop();
    }
    return error;
}

void PulseAudioCapture::stop()
{
    // Cleared before the lock is taken, so a callback that checks it from here on passes on
    // neither data nor an error.
    m_running = false;
    if (!m_loop)
        return;
    pa_threaded_mainloop_lock(m_loop);
    if (m_stream) {
        // The callbacks are removed before the disconnect, whose state change would otherwise call
        // back into this object.
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }
    if (m_context) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    // The loop's thread needs the lock to finish, so stopping it with the lock held would
    // deadlock.
    pa_threaded_mainloop_unlock(m_loop);
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
    m_loop = nullptr;
}

} // namespace corvelle
