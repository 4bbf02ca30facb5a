/*
 * Reads the window manager's client list from the root window and builds a WindowInfo for each
 * client from its X properties. list() interns the atoms it needs, sends the requests for all
 * windows, and only then collects the replies in the same order. cardinals() and bytes() check the
 * format of a property reply before its data is used, and repairedTitle() and iconFromProperty()
 * turn that data into text and an image. Properties come from other programs, so lengths and
 * values are checked, and a missing one leaves a default.
 */
#include "app/platform/x11_window_query.h"

#include "app/platform/x11_connection.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace corvelle::X11WindowQuery {

namespace {

// Indexes both atomNames and Atoms, so a new entry must go at the same position in atomNames,
// before atomCount.
enum Atom {
    netClientList,
    netCurrentDesktop,
    netWmName,
    utf8String,
    netWmPid,
    netWmIcon,
    netFrameExtents,
    netWmDesktop,
    netWmState,
    netWmStateHidden,
    netWmWindowType,
    typeNormal,
    typeDialog,
    typeUtility,
    typeToolbar,
    typeMenu,
    typeSplash,
    typeDock,
    typeDesktop,
    typeNotification,
    atomCount
};

constexpr std::array<const char *, atomCount> atomNames = { "_NET_CLIENT_LIST", "_NET_CURRENT_DESKTOP",
    "_NET_WM_NAME", "UTF8_STRING", "_NET_WM_PID", "_NET_WM_ICON", "_NET_FRAME_EXTENTS", "_NET_WM_DESKTOP",
    "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_TOOLBAR",
    "_NET_WM_WINDOW_TYPE_MENU", "_NET_WM_WINDOW_TYPE_SPLASH", "_NET_WM_WINDOW_TYPE_DOCK",
    "_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_NOTIFICATION" };

using Atoms = std::array<xcb_atom_t, atomCount>;

// Sends all names before reading a reply, so the whole table takes one round trip. An atom that
// could not be interned becomes XCB_ATOM_NONE, which users of the table must not take for a match.
Atoms internAtoms(xcb_connection_t *c)
{
    std::array<xcb_intern_atom_cookie_t, atomCount> cookies;
    for (int i = 0; i < atomCount; ++i)
        cookies[i] = xcb_intern_atom(c, 0, uint16_t(std::strlen(atomNames[i])), atomNames[i]);
    Atoms atoms {};
    for (int i = 0; i < atomCount; ++i) {
        X11Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookies[i], nullptr));
        atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    return atoms;
}

// The 32-bit values of a format-32 property reply; empty for any other format.
std::pair<const quint32 *, qsizetype> cardinals(const xcb_get_property_reply_t *reply)
{
    if (!reply || reply->format != 32)
        return { nullptr, 0 };
    // The pointer leads into the reply itself, so the reply must outlive its use. The length is in
    // bytes, hence the division by 4.
    return { static_cast<const quint32 *>(xcb_get_property_value(reply)),
        xcb_get_property_value_length(reply) / 4 };
}

// Copies the data, so unlike the result of cardinals() it may outlive the reply. A missing
// property has format 0 and gives an empty array.
QByteArray bytes(const xcb_get_property_reply_t *reply)
{
    if (!reply || reply->format != 8)
        return {};
    return QByteArray(
        static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
}

// Enough 32-bit units for a whole 1024-character title even at four bytes a character.
constexpr uint32_t titleUnits = (WindowInfo::maxTitleLength * 4) / 4 + 1;
// Icons beyond 1 MiB of property data are cut off; the entries that fit still count.
constexpr uint32_t iconUnits = 1u << 18;

} // namespace

QString repairedTitle(const QByteArray &bytes, bool utf8)
{
    const qsizetype nul = bytes.indexOf('\0');
    const QByteArray text = nul >= 0 ? bytes.left(nul) : bytes;
    QString title = utf8 ? QString::fromUtf8(text) : QString::fromLatin1(text);
    // Replaces C0 controls, DEL and C1 controls one for one, so a tab or line break becomes a
    // space and the length stays the same.
    for (QChar &ch : title) {
        const char16_t u = ch.unicode();
        if (u < 0x20 || (u >= 0x7F && u < 0xA0))
            ch = QLatin1Char(' ');
    }
    // The length counts UTF-16 units. If the last unit kept were the first half of a surrogate
    // pair, the cut moves back by one, so that no half character ends the title.
    if (title.size() > WindowInfo::maxTitleLength) {
        qsizetype cut = WindowInfo::maxTitleLength;
        if (title.at(cut - 1).isHighSurrogate())
            --cut;
        title.truncate(cut);
    }
    return title;
}

QImage iconFromProperty(const quint32 *data, qsizetype count)
{
    const quint32 *best = nullptr;
    quint32 bestWidth = 0, bestHeight = 0;
    // Tells whether a w × h entry beats the best so far. Among 16, 48 and 32 pixel squares, 16 is
    // taken first, 48 replaces it for reaching 32, and 32 replaces 48 for its smaller area. With
    // only 16 and 24, the larger wins. On equal area the earlier entry stays.
    auto better = [&](quint32 w, quint32 h) {
        if (!best)
            return true;
        const bool big = std::min(w, h) >= 32, bestBig = std::min(bestWidth, bestHeight) >= 32;
        if (big != bestBig)
            return big;
        return big ? quint64(w) * h < quint64(bestWidth) * bestHeight
                   : quint64(w) * h > quint64(bestWidth) * bestHeight;
    };
    qsizetype at = 0;
    while (count - at >= 2) {
        const quint32 w = data[at], h = data[at + 1];
        // The limit of 4096 and the 64-bit product rule out overflow before the size is compared
        // with the data left after the two header values. A bad entry ends the walk, since the
        // start of the next one depends on its size; earlier entries still count.
        if (w == 0 || h == 0 || w > 4096 || h > 4096 || qsizetype(quint64(w) * h) > count - at - 2)
            break;
        if (better(w, h)) {
            best = data + at + 2;
            bestWidth = w;
            bestHeight = h;
        }
        // Steps over the header and the pixels: a 16 × 16 entry takes 2 + 256 = 258 values.
        at += 2 + qsizetype(quint64(w) * h);
    }
    if (!best)
        return {};
    // Copies the pixels row by row into an image that owns its memory, because `best` points into
    // the caller's data. Each value is already 0xAARRGGBB, as Format_ARGB32 stores it.
    QImage image(int(bestWidth), int(bestHeight), QImage::Format_ARGB32);
    for (int y = 0; y < int(bestHeight); ++y)
        std::memcpy(image.scanLine(y), best + qsizetype(y) * bestWidth, bestWidth * 4);
    return image;
}

QList<WindowInfo> list(const X11Connection &connection)
{
    if (!connection.isValid())
        return {};
    xcb_connection_t *c = connection.get();
    const xcb_window_t root = connection.root();
    const Atoms atoms = internAtoms(c);

    const auto clientCookie
        = xcb_get_property(c, 0, root, atoms[netClientList], XCB_ATOM_WINDOW, 0, 1u << 16);
    const auto desktopCookie
        = xcb_get_property(c, 0, root, atoms[netCurrentDesktop], XCB_ATOM_CARDINAL, 0, 1);
    // `clients` below points into this reply, so it must stay alive until the request loop has
    // read the ids.
    X11Reply<xcb_get_property_reply_t> clientReply(xcb_get_property_reply(c, clientCookie, nullptr));
    X11Reply<xcb_get_property_reply_t> desktopReply(xcb_get_property_reply(c, desktopCookie, nullptr));
    const auto [clients, clientCount] = cardinals(clientReply.get());
    // Stays unset when the window manager publishes no current desktop; the desktop test further
    // down then lets every window pass.
    std::optional<quint32> currentDesktop;
    if (const auto [d, n] = cardinals(desktopReply.get()); n >= 1)
        currentDesktop = d[0];

    // The replies still owed for one window. The aggregate below fills the fields by position, so
    // both must keep the same order.
    struct Cookies {
        xcb_window_t window;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
        xcb_get_property_cookie_t netName, name, wmClass, pid, icon, extents, desktop, state, type;
    };
    std::vector<Cookies> pending;
    pending.reserve(size_t(clientCount));
    // Reads from the start of the property, at most `units` 32-bit values, and does not delete it.
    // The title requests accept any type because the type in the reply decides how the bytes are
    // decoded.
    auto property = [&](xcb_window_t w, xcb_atom_t atom, xcb_atom_t type, uint32_t units) {
        return xcb_get_property(c, 0, w, atom, type, 0, units);
    };
    // Every request of every window goes out before the first reply is read: one round trip in all.
    for (qsizetype i = 0; i < clientCount; ++i) {
        const xcb_window_t w = clients[i];
        pending.push_back({ w, xcb_get_window_attributes(c, w), xcb_get_geometry(c, w),
            xcb_translate_coordinates(c, w, root, 0, 0),
            property(w, atoms[netWmName], XCB_ATOM_ANY, titleUnits),
            property(w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, titleUnits),
            property(w, XCB_ATOM_WM_CLASS, XCB_ATOM_ANY, 512),
            property(w, atoms[netWmPid], XCB_ATOM_CARDINAL, 1),
            property(w, atoms[netWmIcon], XCB_ATOM_CARDINAL, iconUnits),
            property(w, atoms[netFrameExtents], XCB_ATOM_CARDINAL, 4),
            property(w, atoms[netWmDesktop], XCB_ATOM_CARDINAL, 1),
            property(w, atoms[netWmState], XCB_ATOM_ATOM, 64),
            property(w, atoms[netWmWindowType], XCB_ATOM_ATOM, 64) });
    }
    // xcb buffers requests; this sends the rest so that the server can work on them before the
    // first wait.
    xcb_flush(c);

    // Maps the type atoms to WindowType. The order of the table does not matter, as the order in
    // the window's own list decides.
    const std::array<std::pair<Atom, WindowType>, 9> types = { { { typeNormal, WindowType::normal },
        { typeDialog, WindowType::dialog }, { typeUtility, WindowType::utility },
        { typeToolbar, WindowType::toolbar }, { typeMenu, WindowType::menu },
        { typeSplash, WindowType::splash }, { typeDock, WindowType::dock },
        { typeDesktop, WindowType::desktop }, { typeNotification, WindowType::notification } } };

    QList<WindowInfo> windows;
    windows.reserve(clientCount);
    for (const Cookies &p : pending) {
        // Every reply is taken, also of a window that vanished, so none stays queued in xcb.
        X11Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, p.attributes, nullptr));
        X11Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, p.geometry, nullptr));
        X11Reply<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(c, p.origin, nullptr));
        auto take = [c](xcb_get_property_cookie_t cookie) {
            return X11Reply<xcb_get_property_reply_t>(xcb_get_property_reply(c, cookie, nullptr));
        };
        auto netName = take(p.netName), name = take(p.name), wmClass = take(p.wmClass), pid = take(p.pid),
             icon = take(p.icon), extents = take(p.extents), desktop = take(p.desktop), state = take(p.state),
             type = take(p.type);
        // A window closed since the client list was read fails these requests and is left out.
        if (!attributes || !geometry || !origin)
            continue;

        WindowInfo info;
        info.id = p.window;
        // _NET_WM_NAME counts only if it is really UTF-8 and not empty. Otherwise WM_NAME is used,
        // decoded as UTF-8 or Latin-1 by its type.
        if (netName && netName->type == atoms[utf8String] && xcb_get_property_value_length(netName.get()) > 0)
            info.title = repairedTitle(bytes(netName.get()), true);
        else if (name)
            info.title = repairedTitle(bytes(name.get()), name->type == atoms[utf8String]);

        // WM_CLASS is "instance\0class\0".
        const QList<QByteArray> classParts = bytes(wmClass.get()).split('\0');
        // "xterm\0XTerm\0" splits into "xterm", "XTerm" and an empty rest, giving appID "xterm"
        // and appName "XTerm". Without a class the name falls back to "App".
        info.appID = classParts.size() > 0 ? repairedTitle(classParts.at(0), true) : QString();
        const QString appClass = classParts.size() > 1 ? repairedTitle(classParts.at(1), true) : QString();
        info.appName = appClass.isEmpty() ? QStringLiteral("App") : appClass;

        // A value above INT32_MAX would turn negative in the cast, so it is ignored.
        if (const auto [v, n] = cardinals(pid.get()); n >= 1 && v[0] <= quint32(INT32_MAX))
            info.pid = qint32(v[0]);
        if (const auto [v, n] = cardinals(icon.get()); n > 0)
            info.icon = iconFromProperty(v, n);
        // The property lists left, right, top, bottom, while QMargins takes left, top, right,
        // bottom. The values 1, 2, 30, 4 become left 1, top 30, right 2, bottom 4. Fewer than four
        // values, or one above INT16_MAX, leave the default margins.
        if (const auto [v, n] = cardinals(extents.get());
            n >= 4 && std::all_of(v, v + 4, [](quint32 e) { return e <= quint32(INT16_MAX); }))
            info.frameExtents = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));

        bool hidden = false;
        if (const auto [v, n] = cardinals(state.get()); n > 0)
            hidden = std::find(v, v + n, atoms[netWmStateHidden]) != v + n;
        // A window that names no desktop counts as being on the current one; 0xFFFFFFFF means it
        // is on all desktops.
        bool onDesktop = true;
        if (const auto [v, n] = cardinals(desktop.get()); n >= 1 && currentDesktop)
            onDesktop = v[0] == 0xFFFFFFFFu || v[0] == *currentDesktop;
        // Mapping alone is not enough, because a window manager may keep a minimized window or one
        // on another desktop mapped.
        info.onScreen = attributes->map_state == XCB_MAP_STATE_VIEWABLE && !hidden && onDesktop;

        // A window without the property keeps the default type of WindowInfo; one that lists only
        // unknown types becomes `other`.
        if (const auto [v, n] = cardinals(type.get()); n > 0) {
            info.type = WindowType::other;
            // The first type the window lists that we know wins, as the window manager reads it.
            bool found = false;
            for (qsizetype i = 0; i < n && !found; ++i)
                for (const auto &[atom, windowType] : types)
                    if (v[i] == atoms[atom] && atoms[atom] != XCB_ATOM_NONE) {
                        // An atom that failed to intern is XCB_ATOM_NONE and was excluded above,
                        // as it would match a zero in the window's list.
                        info.type = windowType;
                        found = true;
                        break;
                    }
        }
        // The translated origin is in root pixels. The geometry reply's own x and y are relative
        // to the parent, which is often the window manager's frame.
        info.geometry = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        windows.append(info);
    }
    return windows;
}

} // namespace corvelle::X11WindowQuery
