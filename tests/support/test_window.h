/*
 * Keeps one xcb connection and one window for the life of the object. The constructor creates the
 * window unmapped; property setters only queue requests, and map() or askWindowManager() flushes
 * them, so properties set before map() reach the server ahead of the mapping. Check isValid()
 * first, because the screen pointer stays null when the connection failed.
 */
#pragma once

// A top-level client window made with xcb, for tests that need another application's window on an
// X server ($DISPLAY unless one is named): set its properties, map it, ask the window manager.
#include "app/platform/x11_connection.h"

#include <QByteArray>
#include <QRect>
#include <QString>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace corvelle::test {

class TestWindow {
public:
    explicit TestWindow(int width = 640, int height = 400, const QString &display = {})
    {
        const QByteArray name = display.toLocal8Bit();
        m_connection = xcb_connect(name.isEmpty() ? nullptr : name.constData(), nullptr);
        // xcb_connect returns a connection object even on failure, and that too must be released,
        // so the destructor disconnects in either case.
        if (xcb_connection_has_error(m_connection))
            return;
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_screen->root, 100, 100,
            uint16_t(width), uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, 0,
            nullptr);
    }
    ~TestWindow() { xcb_disconnect(m_connection); }

    xcb_atom_t atom(const char *name) const { return internAtom(m_connection, name); }
    void setBytes(const char *property, const char *type, const QByteArray &bytes) const
    {
        setBytes(atom(property), atom(type), bytes);
    }
    void setBytes(xcb_atom_t property, xcb_atom_t type, const QByteArray &bytes) const
    {
        // In format 8 the length counts bytes.
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, property, type, 8,
            uint32_t(bytes.size()), bytes.constData());
    }
    void setCardinals(const char *property, xcb_atom_t type, const std::vector<uint32_t> &values) const
    {
        // In format 32 the length counts values, not bytes: two cardinals pass 2, not 8.
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, atom(property), type, 32,
            uint32_t(values.size()), values.data());
    }
    void map() const
    {
        xcb_map_window(m_connection, m_window);
        xcb_flush(m_connection);
    }
    // A client message to the root, as EWMH has clients ask the window manager for changes.
    void askWindowManager(const char *message, std::vector<uint32_t> data) const
    {
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = m_window;
        event.type = atom(message);
        // The message carries exactly five 32-bit values, 20 bytes. Shorter data is filled up with
        // zeros, so {1} is sent as 1, 0, 0, 0, 0, and longer data is cut.
        data.resize(5);
        std::memcpy(event.data.data32, data.data(), 20);
        // A window manager selects substructure redirect on the root, so this event mask is what
        // makes the message reach it.
        xcb_send_event(m_connection, 0, m_screen->root,
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char *>(&event));
        xcb_flush(m_connection);
    }
    // The window's client area in root coordinates, as the server has it now.
    QRect rootGeometry() const
    {
        // The position in this reply is relative to the parent, which may be a frame added by the
        // window manager. Only the size is used, and the position comes from translating the
        // window's own 0,0 to the root.
        auto *geometry
            = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, m_window), nullptr);
        auto *origin = xcb_translate_coordinates_reply(
            m_connection, xcb_translate_coordinates(m_connection, m_window, m_screen->root, 0, 0), nullptr);
        QRect rect;
        // Either reply is null if its request failed, for instance because the window is gone; the
        // result is then an empty rectangle. The caller owns xcb replies, and free() accepts null.
        if (geometry && origin)
            rect = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        std::free(geometry);
        std::free(origin);
        return rect;
    }

    bool isValid() const { return m_window != 0; }
    quint32 id() const { return m_window; }
    xcb_connection_t *connection() const { return m_connection; }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_screen_t *m_screen = nullptr;
    xcb_window_t m_window = 0;
};

} // namespace corvelle::test
