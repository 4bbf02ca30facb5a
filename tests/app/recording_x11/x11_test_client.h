#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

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
class X11TestClient
{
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
        const QByteArray wmClass = instance + '\0' + className + '\0';
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
            uint32_t(wmClass.size()), wmClass.constData());
        if (!title.isEmpty())
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                uint32_t(title.size()), title.constData());
        xcb_map_window(m_connection, m_window);
        xcb_flush(m_connection);
    }
    ~X11TestClient() { xcb_disconnect(m_connection); }
    X11TestClient(const X11TestClient &) = delete;
    X11TestClient &operator=(const X11TestClient &) = delete;

    xcb_connection_t *connection() const { return m_connection; }
    xcb_window_t window() const { return m_window; }
    xcb_window_t root() const { return m_root; }

    // Makes the window the active one through the window manager and waits until it is.
    bool activate() const
    {
        return runTool(QStringLiteral("xdotool"),
                   { QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(m_window) })
            == 0;
    }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_window_t m_window = 0;
};

} // namespace corvelle::test
