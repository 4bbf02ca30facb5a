/*
 * Turns system-wide key presses into calls on the Hotkeys object's own thread. install() and
 * armEscape() create the key service when first needed and register numbered keys with it; a press
 * comes back through hotKeyPressed() with that number, is queued, and ends in the action handler
 * or the Escape callback. The numbers tie both halves together: the Action values for the four
 * action keys and escapeHotKeyID for Escape.
 */
#include "app/recording/hotkeys.h"

#include "app/platform/system_log.h"
#include "app/platform/x11_hot_keys.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <array>

namespace corvelle {

namespace {

// Listed in the order of the enum values, because install() stores its results by position and
// isAvailable() looks them up by value minus one.
constexpr std::array<Hotkeys::Action, 4> allActions { Hotkeys::Action::recordStop,
    Hotkeys::Action::pauseResume, Hotkeys::Action::toggleNotes, Hotkeys::Action::restart };

struct ActionKey {
    std::uint32_t keysym;
    const char *label;
};

ActionKey keyOf(Hotkeys::Action action)
{
    switch (action) {
    case Hotkeys::Action::recordStop:
        return { 0x0072, "Ctrl+Alt+Super+R" };
    case Hotkeys::Action::pauseResume:
        return { 0x0070, "Ctrl+Alt+Super+P" };
    case Hotkeys::Action::toggleNotes:
        return { 0x006e, "Ctrl+Alt+Super+N" };
    case Hotkeys::Action::restart:
        return { 0xff08, "Ctrl+Alt+Super+BackSpace" };
    }
    return { 0, "" };
}

constexpr std::uint32_t escapeKeysym = 0xff1b;

class X11HotKeyService final : public HotKeyService {
public:
    // The callback holds a bare pointer to the owner, so the service must end before the Hotkeys
    // object does; ~Hotkeys() resets it first for that reason.
    X11HotKeyService(Hotkeys &hotkeys, const QString &display)
        : m_keys([target = &hotkeys](int id) { target->hotKeyPressed(id); }, display)
    {
    }
    bool registerKey(int id, std::uint32_t keysym, bool withModifiers) override
    {
        return m_keys.grab(
            id, keysym, withModifiers ? X11HotKeys::Modifiers::controlAltSuper : X11HotKeys::Modifiers::none);
    }
    void unregisterKey(int id) override { m_keys.ungrab(id); }
    bool isConnected() const override { return m_keys.isConnected(); }

private:
    X11HotKeys m_keys;
};

} // namespace

Hotkeys &Hotkeys::shared()
{
    // Allocated once and never deleted, so its destructor does not run at exit.
    static Hotkeys *instance = new Hotkeys([](Hotkeys &hotkeys) { return makeX11Service(hotkeys); });
    return *instance;
}

std::unique_ptr<HotKeyService> Hotkeys::makeX11Service(Hotkeys &hotkeys, const QString &display)
{
    return std::make_unique<X11HotKeyService>(hotkeys, display);
}

Hotkeys::Hotkeys(std::function<std::unique_ptr<HotKeyService>(Hotkeys &)> serviceFactory, QObject *parent)
    : QObject(parent)
    , m_serviceFactory(std::move(serviceFactory))
{
}

Hotkeys::~Hotkeys()
{
    // Ends the service's thread before anything it calls into is gone.
    m_service.reset();
}

std::optional<Hotkeys::Action> Hotkeys::action(std::uint32_t id)
{
    if (id >= 1 && id <= 4)
        return Action(id);
    return std::nullopt;
}

void Hotkeys::install()
{
    if (m_installed)
        return;
    // Set before the service is tried, so a failed connection is not retried by a later call.
    m_installed = true;
    if (!m_service && m_serviceFactory)
        m_service = m_serviceFactory(*this);
    if (!m_service || !m_service->isConnected())
        return;
    for (std::size_t i = 0; i < allActions.size(); ++i) {
        const ActionKey key = keyOf(allActions[i]);
        m_available[i] = m_service->registerKey(int(allActions[i]), key.keysym, true);
        if (!m_available[i])
            systemLog(QStringLiteral("[hotkeys] %1 is unavailable: another application holds it")
                          .arg(QLatin1String(key.label)));
    }
}

bool Hotkeys::isAvailable(Action action) const
{
    // Action values start at 1, so restart (4) reads slot 3; a value of 0 would wrap to a huge
    // index and fail the range check.
    const auto index = std::size_t(action) - 1;
    return index < 4 && m_available[index];
}

void Hotkeys::armEscape(std::function<void()> onEscape)
{
    m_onEscape = std::move(onEscape);
    if (m_escapeArmed)
        return;
    if (!m_service && m_serviceFactory)
        m_service = m_serviceFactory(*this);
    // Stays false when the key cannot be had, so the next armEscape() tries again.
    m_escapeArmed = m_service && m_service->registerKey(escapeHotKeyID, escapeKeysym, false);
}

void Hotkeys::disarmEscape()
{
    if (!m_escapeArmed)
        return;
    // Escape can only be armed through a service, so the pointer needs no check here.
    m_service->unregisterKey(escapeHotKeyID);
    m_escapeArmed = false;
}

void Hotkeys::hotKeyPressed(int id)
{
    // Queued, so an action never runs inside the key service's own dispatch.
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            if (const auto pressed = action(std::uint32_t(id)))
                dispatch(*pressed);
            else if (id == escapeHotKeyID)
                dispatchEscape();
        },
        Qt::QueuedConnection);
}

void Hotkeys::dispatch(Action action)
{
    if (handler)
        handler(action);
}

void Hotkeys::dispatchEscape()
{
    if (m_onEscape)
        m_onEscape();
}

} // namespace corvelle
