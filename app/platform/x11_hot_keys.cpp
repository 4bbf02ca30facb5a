#include "app/platform/x11_hot_keys.h"

#include "app/platform/event_fd.h"

#include "app/platform/x11_key_map.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#define explicit explicit_ // xkb.h names a member "explicit"
#include <xcb/xkb.h>
#undef explicit

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace corvelle {

namespace {

constexpr uint32_t keysymAltL = 0xffe9, keysymAltR = 0xffea, keysymMetaL = 0xffe7, keysymMetaR = 0xffe8;
constexpr uint32_t keysymSuperL = 0xffeb, keysymSuperR = 0xffec, keysymNumLock = 0xff7f;

struct Grab {
    std::vector<xcb_keycode_t> keycodes;
    uint16_t modifiers = 0;
};

// The grabs held now by every instance, for X11HotKeys::isHeldGrab (read from the event tap's thread).
struct HeldGrab {
    const void *owner;
    int id;
    xcb_keycode_t keycode;
    uint16_t modifiers;
    uint16_t ignored; // Lock and Num Lock
};
std::mutex heldGrabsLock;
std::vector<HeldGrab> &heldGrabs()
{
    static std::vector<HeldGrab> grabs;
    return grabs;
}

void forgetHeldGrabs(const void *owner, int id)
{
    std::lock_guard guard(heldGrabsLock);
    auto &grabs = heldGrabs();
    grabs.erase(std::remove_if(grabs.begin(), grabs.end(),
                    [&](const HeldGrab &g) { return g.owner == owner && (id < 0 || g.id == id); }),
        grabs.end());
}

} // namespace

bool X11HotKeys::isHeldGrab(std::uint32_t keycode, std::uint32_t modifierState)
{
    std::lock_guard guard(heldGrabsLock);
    for (const HeldGrab &grab : heldGrabs()) {
        const uint32_t relevant = modifierState & 0xffu & ~uint32_t(grab.ignored);
        if (grab.keycode == keycode && relevant == grab.modifiers)
            return true;
    }
    return false;
}

struct X11HotKeys::Impl {
    Handler handler;
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;
    xcb_key_symbols_t *symbols = nullptr;
    uint16_t altMask = XCB_MOD_MASK_1;
    uint16_t superMask = XCB_MOD_MASK_4;
    uint16_t numLockMask = XCB_MOD_MASK_2;
    int stopFd = -1;
    std::thread thread;
    std::mutex lock; // guards grabs
    std::map<int, Grab> grabs;
    std::map<xcb_keycode_t, xcb_timestamp_t> held; // X thread only: keys down, by their last press

    uint16_t lockCombination(int index) const
    {
        return uint16_t((index & 1 ? XCB_MOD_MASK_LOCK : 0) | (index & 2 ? numLockMask : 0));
    }

    void readModifierMap()
    {
        auto *reply
            = xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
        if (!reply)
            return;
        const xcb_keycode_t *keycodes = xcb_get_modifier_mapping_keycodes(reply);
        const int perModifier = reply->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int k = 0; k < perModifier; ++k) {
                const xcb_keycode_t keycode = keycodes[modifier * perModifier + k];
                if (!keycode)
                    continue;
                for (int column = 0; column < 4; ++column) {
                    const xcb_keysym_t keysym = xcb_key_symbols_get_keysym(symbols, keycode, column);
                    const uint16_t bit = uint16_t(1u << modifier);
                    if (modifier < 3)
                        continue; // Shift, Lock and Control are fixed
                    if (keysym == keysymAltL || keysym == keysymAltR || keysym == keysymMetaL
                        || keysym == keysymMetaR)
                        altMask = bit;
                    else if (keysym == keysymSuperL || keysym == keysymSuperR)
                        superMask = bit;
                    else if (keysym == keysymNumLock)
                        numLockMask = bit;
                }
            }
        }
        std::free(reply);
    }

    void run()
    {
        pthread_setname_np(pthread_self(), "corvelle.hotkeys");
        pollfd fds[2] = { { xcb_get_file_descriptor(connection), POLLIN, 0 }, { stopFd, POLLIN, 0 } };
        for (;;) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
                handleEvent(event);
                std::free(event);
            }
            if (xcb_connection_has_error(connection))
                return;
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                return;
            if (fds[1].revents)
                return;
        }
    }

    void handleEvent(const xcb_generic_event_t *event)
    {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_KEY_RELEASE) {
            held.erase(reinterpret_cast<const xcb_key_release_event_t *>(event)->detail);
            return;
        }
        if (type != XCB_KEY_PRESS)
            return;
        const auto *press = reinterpret_cast<const xcb_key_press_event_t *>(event);
        // An auto-repeat of a key still held; the time bound keeps a lost release from muting the key.
        const auto down = held.find(press->detail);
        const bool repeat = down != held.end() && press->time - down->second < 1000;
        held[press->detail] = press->time;
        if (repeat)
            return;
        const uint16_t modifiers
            = press->state & uint16_t(XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | altMask | superMask);
        int id = -1;
        {
            std::lock_guard guard(lock);
            for (const auto &[grabID, grab] : grabs) {
                if (grab.modifiers != modifiers)
                    continue;
                for (xcb_keycode_t keycode : grab.keycodes) {
                    if (keycode == press->detail)
                        id = grabID;
                }
            }
        }
        if (id >= 0 && handler)
            handler(id);
    }

    void ungrabKeys(const Grab &grab)
    {
        for (xcb_keycode_t keycode : grab.keycodes) {
            for (int combination = 0; combination < 4; ++combination)
                xcb_ungrab_key(
                    connection, keycode, root, uint16_t(grab.modifiers | lockCombination(combination)));
        }
        xcb_flush(connection);
    }
};

X11HotKeys::X11HotKeys(Handler handler, const QString &display)
    : m_impl(std::make_unique<Impl>())
{
    Impl &impl = *m_impl;
    impl.handler = std::move(handler);
    const QByteArray name = display.toLocal8Bit();
    xcb_connection_t *c = xcb_connect(display.isEmpty() ? nullptr : name.constData(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    impl.connection = c;
    impl.root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    impl.symbols = xcb_key_symbols_alloc(c);
    impl.readModifierMap();
    // Held keys repeat as presses without releases, so a held combination fires once.
    auto *xkb = xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), nullptr);
    if (xkb && xkb->supported)
        std::free(xcb_xkb_per_client_flags_reply(c,
            xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD,
                XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
            nullptr));
    std::free(xkb);
    impl.stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    impl.thread = std::thread([&impl] { impl.run(); });
}

X11HotKeys::~X11HotKeys()
{
    Impl &impl = *m_impl;
    forgetHeldGrabs(&impl, -1);
    signalEventFd(impl.stopFd);
    if (impl.thread.joinable())
        impl.thread.join();
    if (impl.symbols)
        xcb_key_symbols_free(impl.symbols);
    if (impl.connection)
        xcb_disconnect(impl.connection);
    if (impl.stopFd >= 0)
        ::close(impl.stopFd);
}

bool X11HotKeys::isConnected() const
{
    return m_impl->connection && !xcb_connection_has_error(m_impl->connection);
}

bool X11HotKeys::grab(int id, std::uint32_t keysym, Modifiers modifiers)
{
    Impl &impl = *m_impl;
    if (!isConnected())
        return false;
    ungrab(id);
    Grab grab;
    grab.modifiers = modifiers == Modifiers::controlAltSuper
        ? uint16_t(XCB_MOD_MASK_CONTROL | impl.altMask | impl.superMask)
        : uint16_t(0);
    if (xcb_keycode_t *keycodes = xcb_key_symbols_get_keycode(impl.symbols, keysym)) {
        for (xcb_keycode_t *k = keycodes; *k != XCB_NO_SYMBOL; ++k)
            grab.keycodes.push_back(*k);
        std::free(keycodes);
    }
    // A layout without the letter (Cyrillic, Greek) still has the key: take it where a US keyboard has it.
    if (grab.keycodes.empty()) {
        if (const auto keycode = X11KeyMap::usKeycode(keysym))
            grab.keycodes.push_back(xcb_keycode_t(*keycode));
    }
    if (grab.keycodes.empty())
        return false;
    std::vector<xcb_void_cookie_t> cookies;
    for (xcb_keycode_t keycode : grab.keycodes) {
        for (int combination = 0; combination < 4; ++combination)
            cookies.push_back(xcb_grab_key_checked(impl.connection, 1, impl.root,
                uint16_t(grab.modifiers | impl.lockCombination(combination)), keycode, XCB_GRAB_MODE_ASYNC,
                XCB_GRAB_MODE_ASYNC));
    }
    bool granted = true;
    for (const xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t *error = xcb_request_check(impl.connection, cookie)) {
            granted = false; // BadAccess: another client holds this combination
            std::free(error);
        }
    }
    if (!granted) {
        impl.ungrabKeys(grab);
        return false;
    }
    {
        std::lock_guard held(heldGrabsLock);
        for (xcb_keycode_t keycode : grab.keycodes)
            heldGrabs().push_back({ &impl, id, keycode, grab.modifiers,
                uint16_t(XCB_MOD_MASK_LOCK | impl.numLockMask) });
    }
    std::lock_guard guard(impl.lock);
    impl.grabs[id] = std::move(grab);
    return true;
}

void X11HotKeys::ungrab(int id)
{
    Impl &impl = *m_impl;
    Grab grab;
    {
        std::lock_guard guard(impl.lock);
        const auto it = impl.grabs.find(id);
        if (it == impl.grabs.end())
            return;
        grab = std::move(it->second);
        impl.grabs.erase(it);
    }
    forgetHeldGrabs(&impl, id);
    if (isConnected())
        impl.ungrabKeys(grab);
}

} // namespace corvelle
