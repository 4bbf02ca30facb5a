/*
 * Deals with the X server and window manager through Qt's own xcb connection: whether a compositor
 * runs, letting input through a window, floating on all desktops, and whether a window is really
 * shown. Without an X11 connection nothing is changed, and the two queries answer true and
 * nullopt. The functions that take a window need its native window to exist already. Waiting for a
 * reply costs a round trip to the server, and the replies are freed here with std::free.
 */
#include "app/ui/floating_window_support.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace corvelle {

namespace {

xcb_atom_t atomNamed(xcb_connection_t *connection, const char *name)
{
    // The 0 for only_if_exists makes the server create a name it does not know, so XCB_ATOM_NONE
    // is left for a failed request.
    auto *reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

void sendToRoot(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t type, const uint32_t (&data)[5])
{
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::memcpy(event.data.data32, data, sizeof data);
    // These two masks on the root window direct the event to the window manager. It is only queued
    // here; the caller flushes.
    xcb_send_event(connection, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char *>(&event));
}

} // namespace

bool compositing()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return true;
    xcb_connection_t *connection = x11->connection();
    // A compositing manager announces itself by owning this selection for screen 0, so no owner
    // means no compositor.
    static const char name[] = "_NET_WM_CM_S0";
    auto *atom
        = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    if (!atom)
        return false;
    auto *owner
        = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
    const bool owned = owner && owner->owner != XCB_NONE;
    std::free(owner);
    std::free(atom);
    return owned;
}

void passInputThrough(QWidget *window)
{
    if (!window->windowHandle())
        return;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t *connection = x11->connection();
    // XFixes expects a client to state its version before other requests; the answer itself is not
    // used.
    std::free(xcb_xfixes_query_version_reply(connection,
        xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr));
    const xcb_xfixes_region_t empty = xcb_generate_id(connection);
    // A region of zero rectangles as the input shape leaves no point of the window to hit, so the
    // pointer acts on what lies below while drawing is unaffected.
    xcb_xfixes_create_region(connection, empty, 0, nullptr);
    constexpr uint8_t shapeInput = 2; // ShapeInput of the SHAPE extension
    // The window handle's id: a translucent tool tip's platform window is made again on show, and
    // QWidget::winId() can still name the first one.
    xcb_xfixes_set_window_shape_region(
        connection, xcb_window_t(window->windowHandle()->winId()), shapeInput, 0, 0, empty);
    xcb_xfixes_destroy_region(connection, empty);
    xcb_flush(connection);
}


void keepFloatingOnAllDesktops(QWidget *window)
{
    if (!window->windowHandle())
        return;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t *c = x11->connection();
    const auto id = xcb_window_t(window->windowHandle()->winId());
    const xcb_atom_t state = atomNamed(c, "_NET_WM_STATE");
    const xcb_atom_t wanted[] = { atomNamed(c, "_NET_WM_STATE_ABOVE"), atomNamed(c, "_NET_WM_STATE_STICKY"),
        atomNamed(c, "_NET_WM_STATE_SKIP_TASKBAR"), atomNamed(c, "_NET_WM_STATE_SKIP_PAGER") };
    // Before mapping the property is read by the window manager; afterwards only messages count.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, 4, wanted);
    // All bits set is the desktop number that stands for every desktop.
    const uint32_t all = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atomNamed(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1, &all);
    // One state message carries at most two atoms, so the four go in two: above with sticky, then
    // the two skip hints. The leading 1 adds the states; the later 1 marks a normal application as
    // the sender.
    for (int i = 0; i < 4; i += 2)
        sendToRoot(c, id, state, { 1, wanted[i], wanted[i + 1], 1, 0 });
    sendToRoot(c, id, atomNamed(c, "_NET_WM_DESKTOP"), { all, 1, 0, 0, 0 });
    xcb_flush(c);
}

std::optional<bool> shownByWindowManager(QWidget *window)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!window->windowHandle() || !x11 || !x11->connection())
        return std::nullopt;
    xcb_connection_t *c = x11->connection();
    const auto id = xcb_window_t(window->windowHandle()->winId());
    // The server's word, not Qt's: Qt holds a hidden window exposed until it has read the unmap back.
    auto *attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    // The manager's own record: only it edits its client list.
    static const xcb_atom_t clientList = atomNamed(c, "_NET_CLIENT_LIST");
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    auto *list = xcb_get_property_reply(
        c, xcb_get_property(c, 0, screen->root, clientList, XCB_ATOM_WINDOW, 0, 1 << 16), nullptr);
    // A missing property comes back with format 0, which counts as having no list rather than an
    // empty one.
    const bool hasList = list && list->format == 32;
    bool listed = false;
    if (hasList) {
        const auto *windows = static_cast<const xcb_window_t *>(xcb_get_property_value(list));
        const int count = xcb_get_property_value_length(list) / 4;
        listed = std::find(windows, windows + count, id) != windows + count;
    }
    std::free(list);
    if (viewable && (listed || !hasList))
        return true;
    if (!viewable && !listed)
        return false;
    // The two sources disagree, as they can while a map or unmap is in progress: viewable but
    // absent from an existing list, or listed but not viewable.
    return std::nullopt;
}

} // namespace corvelle
