#include "app/platform/window_sizer.h"

#include "app/platform/x11_connection.h"
#include "app/platform/x11_screen_capture.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <vector>

namespace corvelle::WindowSizer {

QRectF targetFrame(const QRectF &bounds, double aspect, const QList<Screen> &screens)
{
    if (screens.isEmpty() || !(aspect > 0))
        return bounds;
    const QPointF centre = bounds.center();
    const Screen *target = &screens.front();
    for (const Screen &screen : screens)
        if (screen.frame.contains(centre)) {
            target = &screen;
            break;
        }
    const QRectF &v = target->visible;
    double width = std::min(0.9 * v.width(), 1920.0);
    double height = width / aspect;
    const double limit = std::min(0.9 * v.height(), 1080.0);
    if (height > limit) {
        height = limit;
        width = aspect * height;
    }
    // std::round: halves away from zero.
    width = std::round(width);
    height = std::round(height);
    const double x = std::round(v.center().x() - width / 2);
    const double y = std::round(v.center().y() - height / 2);
    return { x, y, width, height };
}

namespace {

std::vector<std::uint32_t> cardinals(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    std::vector<std::uint32_t> values;
    X11Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 4096), nullptr));
    if (!reply || reply->format != 32)
        return values;
    const auto *data = static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
    values.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
    return values;
}

QList<Screen> screensOn(xcb_connection_t *c, xcb_window_t root, const QString &displayName)
{
    QList<Screen> result;
    // _NET_WORKAREA is one rectangle per desktop over the whole root; the current desktop's counts.
    const std::vector<std::uint32_t> area = cardinals(c, root, internAtom(c, "_NET_WORKAREA"), XCB_ATOM_CARDINAL);
    const std::vector<std::uint32_t> desktop = cardinals(c, root, internAtom(c, "_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL);
    std::optional<QRectF> workArea;
    const size_t index = desktop.empty() ? 0 : desktop.front();
    if (area.size() >= 4 * (index + 1))
        workArea = QRectF(area[4 * index], area[4 * index + 1], area[4 * index + 2], area[4 * index + 3]);
    for (const X11Monitor &monitor : X11ScreenCapture::monitors(displayName)) {
        const QRectF frame(monitor.rect);
        QRectF visible = workArea ? frame.intersected(*workArea) : frame;
        if (visible.isEmpty())
            visible = frame;
        if (monitor.primary)
            result.prepend({ frame, visible });
        else
            result.append({ frame, visible });
    }
    return result;
}

std::optional<QRect> clientRect(xcb_connection_t *c, xcb_window_t root, xcb_window_t window)
{
    const auto geometryCookie = xcb_get_geometry(c, window);
    const auto translateCookie = xcb_translate_coordinates(c, window, root, 0, 0);
    X11Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    X11Reply<xcb_translate_coordinates_reply_t> translated(xcb_translate_coordinates_reply(c, translateCookie, nullptr));
    if (!geometry || !translated)
        return std::nullopt;
    return QRect(translated->dst_x, translated->dst_y, geometry->width, geometry->height);
}

void sendMoveResize(xcb_connection_t *c, xcb_window_t root, xcb_window_t window, xcb_atom_t atom, const QRect &rect, bool position,
    bool size)
{
    // Static gravity: the coordinates are the client's own; source 2 (a pager or the user).
    const std::uint32_t flags = (position ? (1u << 8) | (1u << 9) : 0) | (size ? (1u << 10) | (1u << 11) : 0) | (2u << 12);
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom;
    event.data.data32[0] = XCB_GRAVITY_STATIC | flags;
    event.data.data32[1] = std::uint32_t(rect.x());
    event.data.data32[2] = std::uint32_t(rect.y());
    event.data.data32[3] = std::uint32_t(rect.width());
    event.data.data32[4] = std::uint32_t(rect.height());
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char *>(&event));
}

} // namespace

QList<Screen> screens(const QString &displayName)
{
    X11Connection x11(displayName);
    if (!x11.isValid())
        return {};
    return screensOn(x11.get(), x11.root(), displayName);
}

Result fit(std::uint32_t windowID, double aspect, const QString &displayName)
{
    // On X11 any client may ask the window manager to move another one: trusted whenever X is open.
    X11Connection x11(displayName);
    if (!x11.isValid())
        return { Result::Kind::needsPermission, {} };
    xcb_connection_t *c = x11.get();
    const xcb_window_t root = x11.root();
    const std::vector<std::uint32_t> clients = cardinals(c, root, internAtom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    if (std::find(clients.begin(), clients.end(), windowID) == clients.end())
        return { Result::Kind::notFound, {} };
    const std::optional<QRect> bounds = clientRect(c, root, windowID);
    if (!bounds)
        return { Result::Kind::notFound, {} };
    const QRect target = targetFrame(QRectF(*bounds), aspect, screensOn(c, root, displayName)).toRect();

    // Size changes arrive as ConfigureNotify on the client.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, windowID, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t moveResize = internAtom(c, "_NET_MOVERESIZE_WINDOW");
    const std::vector<std::uint32_t> supported = cardinals(c, root, internAtom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    if (moveResize != XCB_ATOM_NONE && std::find(supported.begin(), supported.end(), moveResize) != supported.end()) {
        sendMoveResize(c, root, windowID, moveResize, target, false, true);
        sendMoveResize(c, root, windowID, moveResize, target, true, false);
        sendMoveResize(c, root, windowID, moveResize, target, false, true);
    } else {
        const std::uint32_t values[] = { std::uint32_t(target.x()), std::uint32_t(target.y()), std::uint32_t(target.width()),
            std::uint32_t(target.height()) };
        xcb_configure_window(c, windowID,
            XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    }
    xcb_flush(c);

    // Wait for the window to take the size; a resize the window manager clamps to the current size
    // may send no ConfigureNotify at all, so after 500 ms the read-back decides.
    QElapsedTimer timer;
    timer.start();
    bool reached = false;
    while (!reached && timer.elapsed() < 500 && !x11.hasError()) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            if ((event->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY) {
                const auto *configure = reinterpret_cast<xcb_configure_notify_event_t *>(event);
                if (configure->window == windowID && configure->width == target.width() && configure->height == target.height())
                    reached = true;
            }
            std::free(event);
        }
        if (!reached)
            QThread::msleep(5);
    }
    const std::uint32_t none = 0;
    xcb_change_window_attributes(c, windowID, XCB_CW_EVENT_MASK, &none);
    xcb_flush(c);

    const std::optional<QRect> after = clientRect(c, root, windowID);
    if (!after)
        return { Result::Kind::notFound, {} };
    const double achieved = after->width() / std::max(double(after->height()), 1.0);
    if (std::abs(achieved - aspect) < 0.02)
        return { Result::Kind::done, QSizeF(after->size()) };
    return { Result::Kind::refused, {} };
}

} // namespace corvelle::WindowSizer
