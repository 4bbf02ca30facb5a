#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace corvelle {

// The system-wide key service behind Hotkeys: X11 key grabs in the application, a fake in tests.
class HotKeyService {
public:
    virtual ~HotKeyService() = default;
    // False without a display: nothing can be registered and there is nothing to report.
    virtual bool isConnected() const { return true; }
    // Registers `keysym` (with Ctrl+Alt+Super, or without modifiers) under `id`; false when it cannot.
    virtual bool registerKey(int id, std::uint32_t keysym, bool withModifiers) = 0;
    virtual void unregisterKey(int id) = 0;
};

// The recorder's global hot keys: Ctrl+Alt+Super with R, P, N and BackSpace, and Escape while a
// countdown has armed it. Presses reach the GUI thread asynchronously and go to the callbacks the
// recording controller and session set; what an action does is theirs.
class Hotkeys : public QObject {
    Q_OBJECT

public:
    enum class Action : std::uint32_t { recordStop = 1, pauseResume = 2, toggleNotes = 3, restart = 4 };
    static constexpr int escapeHotKeyID = 99;

    // The one instance of the process, on the X display.
    static Hotkeys &shared();
    // A separate instance on a given service (tests).
    explicit Hotkeys(
        std::function<std::unique_ptr<HotKeyService>(Hotkeys &)> serviceFactory, QObject *parent = nullptr);
    ~Hotkeys() override;

    static std::optional<Action> action(std::uint32_t id);
    // The X11 key-grab service for an instance (what shared() uses); `display` empty: $DISPLAY.
    static std::unique_ptr<HotKeyService> makeX11Service(Hotkeys &hotkeys, const QString &display = {});

    std::function<void(Action)> handler;

    // Registers the four action keys once per process; one that cannot be had is left out with a line
    // in the system log.
    void install();
    bool isInstalled() const { return m_installed; }
    // Which action keys could be registered, in action order.
    bool isAvailable(Action action) const;

    // Sets the Escape callback (always) and registers Escape unless it is armed already.
    void armEscape(std::function<void()> onEscape);
    void disarmEscape();
    bool isEscapeArmed() const { return m_escapeArmed; }

    // A registered key was pressed; any thread. The callback runs later on the GUI thread.
    void hotKeyPressed(int id);
    void dispatch(Action action);
    void dispatchEscape();

private:
    std::function<std::unique_ptr<HotKeyService>(Hotkeys &)> m_serviceFactory;
    std::unique_ptr<HotKeyService> m_service;
    std::function<void()> m_onEscape;
    bool m_installed = false;
    bool m_escapeArmed = false;
    bool m_available[4] = { false, false, false, false };
};

} // namespace corvelle
