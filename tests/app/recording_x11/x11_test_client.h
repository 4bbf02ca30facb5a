/*
 * Lets a test play a foreign application on an X display: the constructor connects, then creates,
 * labels and maps a window, and the destructor closes the connection, which takes the window with
 * it. activate() asks xdotool to activate the window and then polls activeWindow(), which reads
 * the window manager's answer from the root window. If the connection fails, both ids stay 0, so a
 * caller must check connection() before relying on window() or root().
 */
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace corvelle::test {

// Runs an X tool (xdotool, setxkbmap) on the wrapper's display; returns its exit status.
inline int runTool(const QString &program, const QStringList &arguments)
{
    return QProcess::execute(program, arguments);
}

// A plain X client with one mapped top-level window, posing as an application by its WM_CLASS.
class X11TestClient {
public:
    X11TestClient(const QByteArray &instance, const QByteArray &className, const QByteArray &title = {})
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_root = screen->root;
        m_window = xcb_generate_id(m_connection);
        const uint32_t values[] = { screen->white_pixel };
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_root, 100, 100, 400, 300, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
        // WM_CLASS holds two strings, each closed by a NUL, so the length comes from size() and
        // not from strlen: "app" and "App" make 8 bytes.
        const QByteArray wmClass = instance + '\0' + className + '\0';
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING,
            8, uint32_t(wmClass.size()), wmClass.constData());
        if (!title.isEmpty())
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME,
                XCB_ATOM_STRING, 8, uint32_t(title.size()), title.constData());
        xcb_map_window(m_connection, m_window);
        // Requests wait in a buffer of this process until flushed; without this, xdotool, a client
        // of its own, might not find the window.
        xcb_flush(m_connection);
    }
    ~X11TestClient() { xcb_disconnect(m_connection); }
    X11TestClient(const X11TestClient &) = delete;
    X11TestClient &operator=(const X11TestClient &) = delete;

    xcb_connection_t *connection() const { return m_connection; }
    xcb_window_t window() const { return m_window; }
    xcb_window_t root() const { return m_root; }

    // Makes the window the active one through the window manager and waits until the root says so.
    bool activate() const
    {
        if (runTool(
                QStringLiteral("xdotool"), { QStringLiteral("windowactivate"), QString::number(m_window) })
            != 0)
            return false;
        // Exit status 0 does not prove the switch, as the window manager acts in its own time; 200
        // rounds of 10 ms give it about two seconds.
        for (int attempt = 0; attempt < 200; ++attempt) {
            if (activeWindow() == m_window)
                return true;
            QThread::msleep(10);
        }
        return false;
    }

    xcb_window_t activeWindow() const
    {
        static const char name[] = "_NET_ACTIVE_WINDOW";
        auto *atom = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, sizeof name - 1, name), nullptr);
        xcb_window_t active = 0;
        if (atom) {
            // Reads one 32-bit unit, a single window id. xcb allocates both replies with malloc
            // and the caller frees them; a missing one leaves the result at 0.
            auto *reply = xcb_get_property_reply(m_connection,
                xcb_get_property(m_connection, 0, m_root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
            if (reply && xcb_get_property_value_length(reply) >= 4)
                active = *static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
            std::free(reply);
        }
        std::free(atom);
        return active;
    }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_window_t m_window = 0;
};

} // namespace corvelle::test
