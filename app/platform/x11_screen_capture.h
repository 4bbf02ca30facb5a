#pragma once

#include <QRect>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace corvelle {

// One RandR monitor of the X screen. `id` is the display list's: the first output's XID, else the
// name atom; rectangles are in root-window pixels (one point is one pixel on X11).
struct X11Monitor {
    std::uint32_t id = 0;
    QString name;
    QRect rect;
    bool primary = false;
};

// One grab of the capture area, BGRA. `owner` holds the shared-memory buffer; it goes back to the pool
// when the last reference drops. `idle` when nothing changed since the previous grab
// (XDamage, and the pixels themselves, which XDamage on the root misses inside client windows).
struct X11Frame {
    int width = 0;
    int height = 0;
    int stride = 0;
    const unsigned char *bgra = nullptr;
    std::shared_ptr<const void> owner;
    double hostTime = 0;
    bool idle = false;
    int missedBefore = 0; // grabs missed (late or no free buffer) since the previous frame
};

// Screen capture on X11: a thread ticks a CLOCK_MONOTONIC timerfd at 60 Hz on absolute deadlines and
// grabs the root window, cropped to the target, into one of eight shared-memory buffers (none free: a
// counted drop). Owns its xcb connection. No cursor is drawn in: the renderer draws its own. Where a
// compositing manager runs, a display or region take grabs the screen composed without our own windows
// (X11ScreenComposer) instead of the root; elsewhere our windows are part of the root and stay in.
class X11ScreenCapture
{
public:
    struct Target {
        enum class Kind { display, region, window };
        Kind kind = Kind::display;
        std::uint32_t displayID = 0; // display and region
        QRect region;                // region, in the display's pixels
        std::uint32_t window = 0;    // window
    };
    enum class OpenError { none, noServer, noDisplay, windowGone, regionOffDisplay, noSharedMemory };

    static constexpr int bufferCount = 8;
    static constexpr int framesPerSecond = 60;

    X11ScreenCapture();
    ~X11ScreenCapture();
    X11ScreenCapture(const X11ScreenCapture &) = delete;
    X11ScreenCapture &operator=(const X11ScreenCapture &) = delete;

    // The active monitors, primary first is not implied: in RandR order. Empty without a server.
    static std::vector<X11Monitor> monitors(const QString &displayName = {});
    // The hash a root grab takes of every picture to tell a changed screen from a still one (a composed
    // one needs none: its damage tells); for benchmarks.
    static uint64_t pictureHash(const uint32_t *pixels, int width, int height);

    // Connects and resolves the target (blocking; call off the GUI thread). A display that is gone
    // falls back to the first monitor; a region is cut to its display.
    OpenError open(const Target &target, const QString &displayName = {});
    // The monitor taken for a display or region target.
    std::optional<X11Monitor> monitor() const { return m_monitor; }
    // A window target's WM_CLASS class and title (_NET_WM_NAME, else WM_NAME), read at open().
    QString windowClass() const { return m_windowClass; }
    QString windowTitle() const { return m_windowTitle; }
    // The captured area in root pixels at this moment (a window's rectangle follows the window).
    QRect captureRect() const;

    // Areas of the root (our own panels) whose changes alone do not make a grab a changed one: they are
    // written as a still screen is, ten times a second, not at 60 fps for a pulsing dot.
    void setIgnoredAreas(std::vector<QRect> areas);
    // Our own windows, and whether desktop windows go too: left out of the picture where the screen is
    // composed (composesScreen()).
    void setLeftOutWindows(std::vector<std::uint32_t> windows, bool desktop);
    // Whether the grabs leave windows out: a display or region take with a compositing manager running.
    bool composesScreen() const { return m_composes; }

    // Starts the grab thread. Frames and errors are reported on it; errors end the capture.
    void start(std::function<void(X11Frame)> onFrame, std::function<void(const QString &)> onError);
    void stop();

    int droppedFrames() const { return m_dropped.load(); }
    int grabbedFrames() const { return m_grabbed.load(); }

private:
    struct Connection;
    struct Buffer;
    std::shared_ptr<Buffer> takeBuffer(); // a free buffer, marked busy; none when all are in use

    void run();
    // The window's rectangle in root coordinates, nothing once it is gone; `viewable` says whether it
    // is mapped (a minimised window is not).
    std::optional<QRect> queryWindowRect(bool *viewable = nullptr);
    void readWindowNames();

    std::unique_ptr<Connection> m_x;
    std::vector<std::shared_ptr<Buffer>> m_buffers;
    Target m_target;
    std::optional<X11Monitor> m_monitor;
    QRect m_root;
    QString m_windowClass;
    QString m_windowTitle;
    mutable std::mutex m_rectLock;
    QRect m_rect;
    std::vector<QRect> m_ignored; // guarded by m_rectLock
    std::vector<std::uint32_t> m_leftOut; // guarded by m_rectLock
    bool m_leaveDesktop = false;          // guarded by m_rectLock
    bool m_composes = false;
    std::function<void(X11Frame)> m_onFrame;
    std::function<void(const QString &)> m_onError;
    std::atomic<bool> m_running{false};
    std::atomic<int> m_dropped{0};
    std::atomic<int> m_grabbed{0};
    std::thread m_thread;
};

} // namespace corvelle
