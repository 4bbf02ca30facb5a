#pragma once

#include <QString>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace corvelle {

struct X11ReplyDeleter {
    void operator()(void *reply) const { std::free(reply); }
};
// An xcb reply (or any malloc'd xcb result), freed with its holder.
template <typename T> using X11Reply = std::unique_ptr<T, X11ReplyDeleter>;

// The atom of `name`, interned if new; XCB_ATOM_NONE when the server does not answer. One round trip.
inline xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Whether the server has `extension` (answered once per connection, then from xcb's cache).
inline bool hasExtension(xcb_connection_t *connection, xcb_extension_t *extension)
{
    const xcb_query_extension_reply_t *data = xcb_get_extension_data(connection, extension);
    return data && data->present;
}

// One xcb connection, closed with the object. A display that cannot be reached leaves it invalid;
// a server that goes away later makes hasError() true, and every reply after that is empty.
class X11Connection {
public:
    explicit X11Connection(const QString &display)
    {
        const QByteArray name = display.toLocal8Bit();
        m_connection = xcb_connect(name.isEmpty() ? nullptr : name.constData(), &m_screenNumber);
        if (xcb_connection_has_error(m_connection))
            return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; it.rem && i < m_screenNumber; ++i)
            xcb_screen_next(&it);
        if (it.rem)
            m_screen = it.data;
    }
    ~X11Connection()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }
    X11Connection(const X11Connection &) = delete;
    X11Connection &operator=(const X11Connection &) = delete;

    bool isValid() const { return m_screen && !hasError(); }
    bool hasError() const { return xcb_connection_has_error(m_connection) != 0; }
    xcb_connection_t *get() const { return m_connection; }
    xcb_screen_t *screen() const { return m_screen; }
    // The display's screen number (the N of ":0.N"), as in per-screen selection names.
    int screenNumber() const { return m_screenNumber; }
    xcb_window_t root() const { return m_screen ? m_screen->root : xcb_window_t(XCB_WINDOW_NONE); }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_screen_t *m_screen = nullptr;
    int m_screenNumber = 0;
};

} // namespace corvelle
