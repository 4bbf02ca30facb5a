// The PulseAudio back-end of AudioDeviceList: a threaded main loop with one context that lists the
// server's sources, sinks and defaults, re-lists on every subscription event and posts each complete
// listing to the GUI thread.
#include "app/platform/audio_device_list.h"

#include <QMetaObject>
#include <QTimer>

#include <pulse/pulseaudio.h>

#include <memory>

namespace corvelle {

namespace {

// Only lost() starts the timer with this delay, so a server that stays away is tried again about
// every two seconds.
constexpr int reconnectIntervalMs = 2000;

// The replies to one round of three queries, gathered here until the last one is in, so that the
// owner gets no half-filled lists.
struct Listing {
    QList<AudioDevice> microphones;
    QList<AudioDevice> outputs;
    QList<std::pair<QString, QString>> sinkMonitors; // sink name, its monitor source
    QString defaultSource;
    QString defaultSink;
    // One for each query that list() sends; a fourth query there needs a 4 here, or the listing
    // would be posted one reply early.
    int pending = 3;
    bool failed = false;
};

QString text(const char *s)
{
    return s ? QString::fromUtf8(s) : QString();
}

} // namespace

// Owns the loop, its thread and the context. The listing state is used by callbacks on the loop's
// thread; connectToServer() resets it from the GUI thread, but under the loop's lock.
struct AudioDeviceList::Backend {
    AudioDeviceList *owner = nullptr;
    QByteArray server;
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    QTimer reconnect;

    // Main-loop thread only.
    bool listing = false;
    bool listAgain = false;
    std::unique_ptr<Listing> current;

    // Stopping the loop ends its thread, so the context can then be dropped without the lock. The
    // context goes before the loop because it works through that loop's API.
    ~Backend()
    {
        if (!loop)
            return;
        pa_threaded_mainloop_stop(loop);
        dropContext();
        pa_threaded_mainloop_free(loop);
    }

    // Needs the loop's lock held or its thread stopped. The callbacks are cleared first because
    // disconnecting moves the context to the terminated state, which would otherwise reach lost()
    // and schedule a reconnect nobody asked for.
    void dropContext()
    {
        if (!context)
            return;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }

    // GUI thread.
    void connectToServer()
    {
        pa_threaded_mainloop_lock(loop);
        dropContext();
        // A context lost in mid-listing can leave this flag set; list() would then only note
        // listAgain and never query the new server.
        listing = false;
        listAgain = false;
        current.reset();
        context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Wendlow");
        if (context) {
            pa_context_set_state_callback(context, &Backend::stateChanged, this);
            // An empty server name becomes null, which selects PulseAudio's default server. The
            // flag keeps the library from starting a server itself, and an immediate failure takes
            // the same retry path as a later loss.
            if (pa_context_connect(
                    context, server.isEmpty() ? nullptr : server.constData(), PA_CONTEXT_NOAUTOSPAWN, nullptr)
                < 0)
                lost();
        }
        pa_threaded_mainloop_unlock(loop);
    }

    // Main-loop thread from here on.
    void lost()
    {
        // Queued because publish() and the timer belong to the GUI thread. Starting a timer that
        // already runs restarts it, so two losses close together lead to one new attempt.
        QMetaObject::invokeMethod(
            owner,
            [owner = owner] {
                owner->publish(false, {}, {}, {}, {});
                owner->m_backend->reconnect.start();
            },
            Qt::QueuedConnection);
    }

    static void stateChanged(pa_context *context, void *data)
    {
        auto *self = static_cast<Backend *>(data);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            // Subscribed before the first listing, so a device that changes while the listing runs
            // still brings an event and a second listing.
            pa_context_set_subscribe_callback(context, &Backend::subscriptionEvent, self);
            if (pa_operation *op = pa_context_subscribe(context,
                    pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SINK
                        | PA_SUBSCRIPTION_MASK_SERVER),
                    nullptr, nullptr))
                pa_operation_unref(op);
            self->list();
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            self->lost();
            break;
        default:
            break;
        }
    }

    static void subscriptionEvent(pa_context *, pa_subscription_event_type_t, uint32_t, void *data)
    {
        static_cast<Backend *>(data)->list();
    }

    void list()
    {
        if (listing) {
            // A burst of events while a listing runs makes one more listing after it.
            listAgain = true;
            return;
        }
        listing = true;
        listAgain = false;
        current = std::make_unique<Listing>();
        // The operations are released at once, as the replies arrive through the callbacks anyway.
        // A query that could not be sent counts as a failed reply, so pending still reaches zero.
        pa_operation *ops[] = { pa_context_get_server_info(context, &Backend::serverInfo, this),
            pa_context_get_source_info_list(context, &Backend::sourceInfo, this),
            pa_context_get_sink_info_list(context, &Backend::sinkInfo, this) };
        for (pa_operation *op : ops) {
            if (op)
                pa_operation_unref(op);
            else
                finishOne(true);
        }
    }

    // Called once per query, not per device. With replies good, failed, good, pending goes 3, 2,
    // 1, 0 and the listing is dropped, so the owner keeps what was last published.
    void finishOne(bool failed)
    {
        if (!current)
            return;
        current->failed = current->failed || failed;
        if (--current->pending > 0)
            return;
        // Moved out and unmarked before list() may run below, since that call fills current anew.
        std::unique_ptr<Listing> done = std::move(current);
        listing = false;
        if (!done->failed)
            post(*done);
        if (listAgain)
            list();
    }

    // Resolves the default names only now, as the three replies are independent. A default without
    // a match gives an empty string, for instance when the default source is a monitor and so not
    // among the microphones. The lists are copied into the call because the listing dies on this
    // thread.
    void post(const Listing &l)
    {
        QString systemSound;
        for (const auto &[sink, monitor] : l.sinkMonitors)
            if (sink == l.defaultSink)
                systemSound = monitor;
        QString defaultMicrophone;
        for (const AudioDevice &d : l.microphones)
            if (d.id == l.defaultSource)
                defaultMicrophone = d.id;
        QMetaObject::invokeMethod(
            owner,
            [owner = owner, microphones = l.microphones, outputs = l.outputs, defaultMicrophone,
                systemSound] { owner->publish(true, microphones, outputs, defaultMicrophone, systemSound); },
            Qt::QueuedConnection);
    }

    static void serverInfo(pa_context *, const pa_server_info *info, void *data)
    {
        auto *self = static_cast<Backend *>(data);
        if (self->current && info) {
            self->current->defaultSource = text(info->default_source_name);
            self->current->defaultSink = text(info->default_sink_name);
        }
        self->finishOne(!info);
    }

    // Runs once per source with eol 0, then once more with eol positive at the end or negative on
    // error. Two sources thus make three calls but a single finishOne().
    static void sourceInfo(pa_context *, const pa_source_info *info, int eol, void *data)
    {
        auto *self = static_cast<Backend *>(data);
        if (eol != 0) {
            self->finishOne(eol < 0);
            return;
        }
        // Real inputs carry the invalid index here; the monitor of a sink carries that sink's
        // index and is left out.
        if (self->current && info && info->monitor_of_sink == PA_INVALID_INDEX)
            self->current->microphones.append({ text(info->name), text(info->description) });
    }

    static void sinkInfo(pa_context *, const pa_sink_info *info, int eol, void *data)
    {
        auto *self = static_cast<Backend *>(data);
        if (eol != 0) {
            self->finishOne(eol < 0);
            return;
        }
        if (self->current && info) {
            self->current->outputs.append({ text(info->name), text(info->description) });
            self->current->sinkMonitors.append({ text(info->name), text(info->monitor_source_name) });
        }
    }
};

AudioDeviceList::AudioDeviceList(const QString &server, QObject *parent)
    : QObject(parent)
    , m_backend(std::make_unique<Backend>())
{
    m_backend->owner = this;
    m_backend->server = server.toUtf8();
    m_backend->reconnect.setSingleShot(true);
    m_backend->reconnect.setInterval(reconnectIntervalMs);
    connect(&m_backend->reconnect, &QTimer::timeout, this, [this] { m_backend->connectToServer(); });
    m_backend->loop = pa_threaded_mainloop_new();
    // Without a running loop the object stays idle: nothing calls lost(), so no retry is scheduled
    // either.
    if (!m_backend->loop || pa_threaded_mainloop_start(m_backend->loop) < 0)
        return;
    m_backend->connectToServer();
}

AudioDeviceList::AudioDeviceList(NoBackend, QObject *parent)
    : QObject(parent)
{
}

// Members go before the QObject base, so the loop's thread has ended before the owner it posts to
// is gone.
AudioDeviceList::~AudioDeviceList() = default;

} // namespace corvelle
