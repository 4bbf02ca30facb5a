#include "app/platform/x11_event_watcher.h"

#include "app/platform/latest_result.h"
#include "app/platform/x11_connection.h"

#include <QSocketNotifier>

#include <xcb/randr.h>

#include <cstdlib>

namespace corvelle {

struct X11EventWatcher::Watch {
    explicit Watch(const QString &display)
        : connection(display)
    {
    }
    X11Connection connection;
    int randrFirstEvent = -1;
    xcb_atom_t clientList = XCB_ATOM_NONE;
    xcb_atom_t currentDesktop = XCB_ATOM_NONE;
};

struct X11EventWatcher::Pending {
    LatestResult latest;
};

X11EventWatcher::X11EventWatcher(const QString &xDisplay, Kind kind, QObject *parent)
    : QObject(parent)
    , m_pending(std::make_shared<Pending>())
{
    m_pending->latest.run(
        this,
        [xDisplay, kind]() -> std::shared_ptr<Watch> {
            auto watch = std::make_shared<Watch>(xDisplay);
            if (!watch->connection.isValid())
                return nullptr;
            xcb_connection_t *c = watch->connection.get();
            const xcb_window_t root = watch->connection.root();
            if (kind == Kind::monitors) {
                const xcb_query_extension_reply_t *randr = xcb_get_extension_data(c, &xcb_randr_id);
                if (!randr || !randr->present)
                    return nullptr;
                watch->randrFirstEvent = randr->first_event;
                xcb_randr_select_input(c, root,
                    XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE
                        | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE | XCB_RANDR_NOTIFY_MASK_RESOURCE_CHANGE);
            } else {
                watch->clientList = internAtom(c, "_NET_CLIENT_LIST");
                watch->currentDesktop = internAtom(c, "_NET_CURRENT_DESKTOP");
                // The event mask is per client, so this leaves other clients' masks alone.
                const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
            }
            xcb_flush(c);
            return watch;
        },
        [this](std::shared_ptr<Watch> watch) {
            if (watch)
                install(std::move(watch));
            else
                Q_EMIT lost();
        });
}

X11EventWatcher::~X11EventWatcher()
{
    // The notifier goes before the connection that owns its socket.
    delete m_notifier;
}

void X11EventWatcher::install(std::shared_ptr<Watch> watch)
{
    m_watch = std::move(watch);
    m_notifier = new QSocketNotifier(
        xcb_get_file_descriptor(m_watch->connection.get()), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11EventWatcher::drain);
    // Events that arrived before the notifier existed may already sit in xcb's queue.
    drain();
    // A change between the owner's first listing and the subscription sent no event to anyone.
    if (m_watch)
        Q_EMIT changed();
}

void X11EventWatcher::drain()
{
    if (!m_watch)
        return;
    xcb_connection_t *c = m_watch->connection.get();
    bool any = false;
    while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
        const int type = event->response_type & 0x7f;
        if (m_watch->randrFirstEvent >= 0) {
            any = any
                || (type >= m_watch->randrFirstEvent && type <= m_watch->randrFirstEvent + XCB_RANDR_NOTIFY);
        } else if (type == XCB_PROPERTY_NOTIFY) {
            const auto *property = reinterpret_cast<xcb_property_notify_event_t *>(event);
            any = any || property->atom == m_watch->clientList || property->atom == m_watch->currentDesktop;
        }
        std::free(event);
    }
    if (m_watch->connection.hasError()) {
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
        m_watch.reset();
        Q_EMIT lost();
        return;
    }
    if (any)
        Q_EMIT changed();
}

} // namespace corvelle
