#pragma once

#include <QPointF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace corvelle {

// One input observation of the X server, in root-window coordinates, stamped with the monotonic host
// time at which it was handled.
struct TapEvent {
    enum class Kind {
        pointer, // the pointer moved (seen by the poll); `dragging` while button 1 or 3 is held
        buttonDown, // `button` is the X button number (1 left, 2 middle, 3 right, 4-7 wheel, 8+ others)
        buttonUp,
        key, // a key that is not a modifier; `keyCode` in the macOS numbering, -1 when unknown
        focus, // the active window's application changed; `app` its WM_CLASS class
    };
    Kind kind = Kind::pointer;
    double hostTime = 0;
    QPointF position;
    bool dragging = false;
    int button = 0;
    int keyCode = -1;
    QString chars;
    // Held modifiers in the order "cmd" (Super), "shift", "opt" (Alt), "ctrl".
    QStringList mods;
    std::optional<QString> app;
};

// Listens to the whole X display on its own connection and thread "corvelle.eventtap": XI2 raw button
// and key events on the root, a 240 Hz pointer poll for moves (warps and XTest motion raise no raw
// motion), the XKB keymap and state for key codes, characters and modifiers, and _NET_ACTIVE_WINDOW
// for focus. Listen-only: nothing is grabbed, so the user's input is never delayed. Key events are
// left out while the active window is a password prompt.
class X11EventTap {
public:
    // Called on the tap thread; must return quickly.
    using Handler = std::function<void(const TapEvent &)>;

    // `display` empty: $DISPLAY.
    explicit X11EventTap(Handler handler, const QString &display = {});
    ~X11EventTap();
    X11EventTap(const X11EventTap &) = delete;
    X11EventTap &operator=(const X11EventTap &) = delete;

    // Connects and starts the thread; false (and no thread) without a display or the XInput 2
    // extension. Not restartable after stop().
    bool start();
    // Ends the thread and closes the connection; safe at any time, also before the thread runs.
    void stop();
    // True when key events are listened to (XKB present).
    bool keyboardEnabled() const;
    // The pointer's root position now, from the calling thread; none before start() succeeded.
    std::optional<QPointF> pointerPosition() const;

    // The password-prompt rule: a WM_CLASS instance or class starting (case-insensitively) with
    // "pinentry", "gcr-prompter" or "ssh-askpass" or naming a polkit agent, or "password" in the title.
    static bool isPasswordPrompt(const QString &instance, const QString &className, const QString &title);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace corvelle
