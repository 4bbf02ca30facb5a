#include "app/platform/x11_event_tap.h"

#include "app/platform/event_fd.h"

#include "app/platform/host_time.h"
#include "app/platform/x11_connection.h"
#include "app/platform/x11_hot_keys.h"
#include "app/platform/x11_key_map.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>
#define explicit explicit_ // xkb.h names a member "explicit"
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace corvelle {

namespace {

constexpr long pollIntervalNs = 1'000'000'000L / 240;

QByteArray propertyBytes(
    xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    if (!window || !property)
        return {};
    auto *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, 1024), nullptr);
    QByteArray bytes;
    if (reply && reply->format == 8)
        bytes = QByteArray(
            static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    std::free(reply);
    return bytes;
}

struct ActiveWindow {
    xcb_window_t window = 0;
    QString instance;
    QString className;
    QString title;
};

} // namespace

struct X11EventTap::Impl {
    Handler handler;
    QString display;
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;
    uint8_t xiOpcode = 0;
    uint8_t xkbFirstEvent = 0;
    int32_t keyboardDevice = -1;
    xkb_context *xkbContext = nullptr;
    xkb_keymap *keymap = nullptr;
    xkb_state *state = nullptr;
    xcb_atom_t netActiveWindow = 0;
    xcb_atom_t netWmName = 0;
    xcb_atom_t utf8String = 0;
    int stopFd = -1;
    int timerFd = -1;
    std::thread thread;
    std::atomic<bool> keyboard { false };
    mutable std::mutex connectionLock; // guards `connection` against stop() for other threads' queries
    QPointF lastPosition;
    bool havePosition = false;
    QString lastApp;

    ~Impl() { close(); }

    void close()
    {
        if (state)
            xkb_state_unref(state);
        if (keymap)
            xkb_keymap_unref(keymap);
        if (xkbContext)
            xkb_context_unref(xkbContext);
        state = nullptr;
        keymap = nullptr;
        xkbContext = nullptr;
        {
            std::lock_guard guard(connectionLock);
            if (connection)
                xcb_disconnect(connection);
            connection = nullptr;
        }
        if (stopFd >= 0)
            ::close(stopFd);
        if (timerFd >= 0)
            ::close(timerFd);
        stopFd = timerFd = -1;
    }

    bool connect()
    {
        const QByteArray name = display.toLocal8Bit();
        xcb_connection_t *c = xcb_connect(display.isEmpty() ? nullptr : name.constData(), nullptr);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return false;
        }
        connection = c;
        root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;

        const xcb_query_extension_reply_t *xi = xcb_get_extension_data(c, &xcb_input_id);
        if (!xi || !xi->present)
            return false;
        xiOpcode = xi->major_opcode;
        auto *version = xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr);
        const bool xi2 = version && version->major_version >= 2;
        std::free(version);
        if (!xi2)
            return false;

        struct {
            xcb_input_event_mask_t head;
            uint32_t bits;
        } mask {};
        mask.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
        mask.head.mask_len = 1;
        mask.bits = XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE;

        setUpKeyboard();
        if (keyboard)
            mask.bits |= XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS;
        xcb_input_xi_select_events(c, root, 1, &mask.head);

        netActiveWindow = internAtom(c, "_NET_ACTIVE_WINDOW");
        netWmName = internAtom(c, "_NET_WM_NAME");
        utf8String = internAtom(c, "UTF8_STRING");
        const uint32_t rootEvents = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &rootEvents);
        lastApp = activeWindow().className;
        // Moves are changes from here on: the position at the start is the recorder's to take.
        if (const Pointer pointer = queryPointer(); pointer.valid) {
            lastPosition = pointer.position;
            havePosition = true;
        }
        xcb_flush(c);
        return !xcb_connection_has_error(c);
    }

    void setUpKeyboard()
    {
        if (!xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION,
                XKB_X11_MIN_MINOR_XKB_VERSION, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr,
                &xkbFirstEvent, nullptr))
            return;
        keyboardDevice = xkb_x11_get_core_keyboard_device_id(connection);
        xkbContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        if (keyboardDevice < 0 || !xkbContext || !reloadKeymap())
            return;
        constexpr uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY
            | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
        constexpr uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS
            | XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS
            | XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
        constexpr uint16_t stateDetails = XCB_XKB_STATE_PART_MODIFIER_BASE | XCB_XKB_STATE_PART_MODIFIER_LATCH
            | XCB_XKB_STATE_PART_MODIFIER_LOCK | XCB_XKB_STATE_PART_GROUP_BASE
            | XCB_XKB_STATE_PART_GROUP_LATCH | XCB_XKB_STATE_PART_GROUP_LOCK;
        xcb_xkb_select_events_details_t details {};
        details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
        details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
        details.affectState = stateDetails;
        details.stateDetails = stateDetails;
        xcb_xkb_select_events_aux(
            connection, xcb_xkb_device_spec_t(keyboardDevice), events, 0, 0, mapParts, mapParts, &details);
        keyboard = true;
    }

    bool reloadKeymap()
    {
        xkb_keymap *newKeymap = xkb_x11_keymap_new_from_device(
            xkbContext, connection, keyboardDevice, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (!newKeymap)
            return false;
        xkb_state *newState = xkb_x11_state_new_from_device(newKeymap, connection, keyboardDevice);
        if (!newState) {
            xkb_keymap_unref(newKeymap);
            return false;
        }
        if (state)
            xkb_state_unref(state);
        if (keymap)
            xkb_keymap_unref(keymap);
        keymap = newKeymap;
        state = newState;
        return true;
    }

    ActiveWindow activeWindow()
    {
        ActiveWindow active;
        auto *reply = xcb_get_property_reply(connection,
            xcb_get_property(connection, 0, root, netActiveWindow, XCB_ATOM_WINDOW, 0, 1), nullptr);
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
            active.window = *static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
        std::free(reply);
        if (!active.window)
            return active;
        const QByteArray wmClass
            = propertyBytes(connection, active.window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
        const QList<QByteArray> parts = wmClass.split('\0');
        if (!parts.isEmpty())
            active.instance = QString::fromLocal8Bit(parts.value(0));
        active.className = QString::fromLocal8Bit(parts.value(1));
        active.title = QString::fromUtf8(propertyBytes(connection, active.window, netWmName, utf8String));
        if (active.title.isEmpty())
            active.title = QString::fromLatin1(
                propertyBytes(connection, active.window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING));
        return active;
    }

    struct Pointer {
        QPointF position;
        uint16_t mask = 0;
        bool valid = false;
    };

    Pointer queryPointer()
    {
        Pointer pointer;
        auto *reply = xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr);
        if (reply) {
            pointer.position = QPointF(reply->root_x, reply->root_y);
            pointer.mask = reply->mask;
            pointer.valid = true;
        }
        std::free(reply);
        return pointer;
    }

    QStringList modifierNames() const
    {
        QStringList names;
        if (!state)
            return names;
        const auto active = [this](const char *name) {
            return xkb_state_mod_name_is_active(state, name, XKB_STATE_MODS_EFFECTIVE) > 0;
        };
        if (active(XKB_MOD_NAME_LOGO))
            names << QStringLiteral("cmd");
        if (active(XKB_MOD_NAME_SHIFT))
            names << QStringLiteral("shift");
        if (active(XKB_MOD_NAME_ALT))
            names << QStringLiteral("opt");
        if (active(XKB_MOD_NAME_CTRL))
            names << QStringLiteral("ctrl");
        return names;
    }

    void pollPointer()
    {
        const Pointer pointer = queryPointer();
        if (!pointer.valid || (havePosition && pointer.position == lastPosition))
            return;
        lastPosition = pointer.position;
        havePosition = true;
        const bool leftOrRight = pointer.mask & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_3);
        const bool otherOnly
            = !leftOrRight && (pointer.mask & (XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_4 | XCB_BUTTON_MASK_5));
        if (otherOnly)
            return; // drags of the other buttons are not recorded
        TapEvent event;
        event.kind = TapEvent::Kind::pointer;
        event.hostTime = monotonicSeconds();
        event.position = pointer.position;
        event.dragging = leftOrRight;
        handler(event);
    }

    void handleButton(uint32_t button, bool pressed)
    {
        TapEvent event;
        event.hostTime = monotonicSeconds();
        event.kind = pressed ? TapEvent::Kind::buttonDown : TapEvent::Kind::buttonUp;
        event.button = int(button);
        event.mods = modifierNames();
        const Pointer pointer = queryPointer();
        event.position = pointer.valid ? pointer.position : lastPosition;
        handler(event);
    }

    void handleKey(xkb_keycode_t key)
    {
        if (!state)
            return;
        const double hostTime = monotonicSeconds();
        const xkb_layout_index_t layout = xkb_state_key_get_layout(state, key);
        const xkb_keysym_t *levelOne = nullptr;
        const int count = layout == XKB_LAYOUT_INVALID
            ? 0
            : xkb_keymap_key_get_syms_by_level(keymap, key, layout, 0, &levelOne);
        const xkb_keysym_t keysym = count > 0 ? levelOne[0] : XKB_KEY_NoSymbol;
        if (X11KeyMap::isModifierKeysym(keysym)
            || X11KeyMap::isModifierKeysym(xkb_state_key_get_one_sym(state, key)))
            return;
        // The recorder's own hot keys (the raw event arrives grabbed or not) are not the user's typing.
        // The effective real modifiers of an X keymap are the core state's bits.
        if (X11HotKeys::isHeldGrab(key, xkb_state_serialize_mods(state, XKB_STATE_MODS_EFFECTIVE) & 0xffu))
            return;
        const ActiveWindow active = activeWindow();
        if (X11EventTap::isPasswordPrompt(active.instance, active.className, active.title))
            return;
        TapEvent event;
        event.kind = TapEvent::Kind::key;
        event.hostTime = hostTime;
        event.keyCode = X11KeyMap::keyCode(keysym, key).value_or(-1);
        char text[64] = {};
        xkb_state_key_get_utf8(state, key, text, sizeof text);
        event.chars = QString::fromUtf8(text).left(8);
        event.mods = modifierNames();
        const Pointer pointer = queryPointer();
        event.position = pointer.valid ? pointer.position : lastPosition;
        handler(event);
    }

    void handleXkb(const xcb_generic_event_t *generic)
    {
        struct XkbAny {
            uint8_t response_type;
            uint8_t xkbType;
            uint16_t sequence;
            xcb_timestamp_t time;
            uint8_t deviceID;
        };
        const auto *any = reinterpret_cast<const XkbAny *>(generic);
        if (int32_t(any->deviceID) != keyboardDevice)
            return;
        switch (any->xkbType) {
        case XCB_XKB_NEW_KEYBOARD_NOTIFY: {
            const auto *notify = reinterpret_cast<const xcb_xkb_new_keyboard_notify_event_t *>(generic);
            if (notify->changed & XCB_XKB_NKN_DETAIL_KEYCODES)
                reloadKeymap();
            break;
        }
        case XCB_XKB_MAP_NOTIFY:
            reloadKeymap();
            break;
        case XCB_XKB_STATE_NOTIFY: {
            const auto *notify = reinterpret_cast<const xcb_xkb_state_notify_event_t *>(generic);
            if (state)
                xkb_state_update_mask(state, notify->baseMods, notify->latchedMods, notify->lockedMods,
                    xkb_layout_index_t(notify->baseGroup), xkb_layout_index_t(notify->latchedGroup),
                    xkb_layout_index_t(notify->lockedGroup));
            break;
        }
        default:
            break;
        }
    }

    void handleActiveWindowChange()
    {
        const ActiveWindow active = activeWindow();
        if (!active.window || active.className == lastApp)
            return;
        lastApp = active.className;
        TapEvent event;
        event.kind = TapEvent::Kind::focus;
        event.hostTime = monotonicSeconds();
        if (!active.className.isEmpty())
            event.app = active.className;
        handler(event);
    }

    void handleEvent(const xcb_generic_event_t *event)
    {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_GE_GENERIC) {
            const auto *ge = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
            if (ge->extension != xiOpcode)
                return;
            const auto *raw = reinterpret_cast<const xcb_input_raw_button_press_event_t *>(event);
            switch (ge->event_type) {
            case XCB_INPUT_RAW_BUTTON_PRESS:
                handleButton(raw->detail, true);
                break;
            case XCB_INPUT_RAW_BUTTON_RELEASE:
                handleButton(raw->detail, false);
                break;
            case XCB_INPUT_RAW_KEY_PRESS:
                handleKey(reinterpret_cast<const xcb_input_raw_key_press_event_t *>(event)->detail);
                break;
            default:
                break;
            }
        } else if (keyboard && xkbFirstEvent && type == xkbFirstEvent) {
            handleXkb(event);
        } else if (type == XCB_PROPERTY_NOTIFY) {
            const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
            if (notify->window == root && notify->atom == netActiveWindow)
                handleActiveWindowChange();
        }
    }

    // A round trip brings in every event the server produced before stop() was asked, so the last
    // flush holds them.
    void drainBeforeStop()
    {
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            handleEvent(event);
            std::free(event);
        }
    }

    void run()
    {
        pthread_setname_np(pthread_self(), "corvelle.eventtap");
        pollfd fds[3] = { { xcb_get_file_descriptor(connection), POLLIN, 0 }, { timerFd, POLLIN, 0 },
            { stopFd, POLLIN, 0 } };
        for (;;) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
                handleEvent(event);
                std::free(event);
            }
            if (xcb_connection_has_error(connection))
                return; // the X server went away
            xcb_flush(connection);
            if (::poll(fds, 3, -1) < 0 && errno != EINTR)
                return;
            if (fds[2].revents) {
                drainBeforeStop();
                return;
            }
            if (fds[1].revents & POLLIN) {
                uint64_t expirations = 0;
                if (::read(timerFd, &expirations, sizeof expirations) > 0)
                    pollPointer();
            }
        }
    }
};

X11EventTap::X11EventTap(Handler handler, const QString &display)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->handler = std::move(handler);
    m_impl->display = display;
}

X11EventTap::~X11EventTap()
{
    stop();
}

bool X11EventTap::start()
{
    Impl &impl = *m_impl;
    if (impl.thread.joinable() || impl.stopFd >= 0)
        return false;
    impl.stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    impl.timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (impl.stopFd < 0 || impl.timerFd < 0 || !impl.connect()) {
        impl.close();
        return false;
    }
    const itimerspec period { { 0, pollIntervalNs }, { 0, pollIntervalNs } };
    timerfd_settime(impl.timerFd, 0, &period, nullptr);
    impl.thread = std::thread([&impl] { impl.run(); });
    return true;
}

void X11EventTap::stop()
{
    Impl &impl = *m_impl;
    signalEventFd(impl.stopFd);
    if (impl.thread.joinable())
        impl.thread.join();
    impl.close();
}

bool X11EventTap::keyboardEnabled() const
{
    return m_impl->keyboard;
}

std::optional<QPointF> X11EventTap::pointerPosition() const
{
    std::lock_guard guard(m_impl->connectionLock);
    if (!m_impl->connection)
        return std::nullopt;
    const Impl::Pointer pointer = m_impl->queryPointer();
    if (!pointer.valid)
        return std::nullopt;
    return pointer.position;
}

bool X11EventTap::isPasswordPrompt(const QString &instance, const QString &className, const QString &title)
{
    static const char *const prefixes[] = { "pinentry", "gcr-prompter", "ssh-askpass" };
    for (const QString &name : { instance, className }) {
        for (const char *prefix : prefixes) {
            if (name.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
                return true;
        }
        if (name.contains(QLatin1String("polkit"), Qt::CaseInsensitive))
            return true;
    }
    return title.contains(QLatin1String("password"), Qt::CaseInsensitive);
}

} // namespace corvelle
