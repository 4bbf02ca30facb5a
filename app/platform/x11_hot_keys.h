#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace corvelle {

// Passive key grabs on the root window of its own X connection, served by its own thread. Each grab
// covers the four combinations of Caps Lock and Num Lock, with the modifier bits read from the
// server's modifier map.
class X11HotKeys {
public:
    enum class Modifiers { none, controlAltSuper };
    // Called on the X thread with the id of the grab whose key was pressed (key repeat ignored).
    using Handler = std::function<void(int id)>;

    explicit X11HotKeys(Handler handler, const QString &display = {});
    ~X11HotKeys();
    X11HotKeys(const X11HotKeys &) = delete;
    X11HotKeys &operator=(const X11HotKeys &) = delete;

    bool isConnected() const;
    // Grabs the keysym's key under `id`; false when the key is not on the keyboard or another client
    // holds one of the combinations (BadAccess), in which case nothing stays grabbed for it.
    bool grab(int id, std::uint32_t keysym, Modifiers modifiers);
    void ungrab(int id);

    // Whether a key press (its key code and core modifier state) is one of the grabs held now by any
    // X11HotKeys of this process, Caps Lock and Num Lock aside: the input recorder leaves the
    // recorder's own hot keys out of a take's journal.
    static bool isHeldGrab(std::uint32_t keycode, std::uint32_t modifierState);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace corvelle
