#include "app/platform/window_list.h"

#include "app/platform/latest_result.h"
#include "app/platform/x11_connection.h"
#include "app/platform/x11_event_watcher.h"
#include "app/platform/x11_window_query.h"

#include <QTimer>

#include <algorithm>

namespace corvelle {

struct WindowList::Backend {
    QString xDisplay;
    LatestResult latest;
    QTimer coalesce;
    // A window manager lists a new client before it maps it: such a window is listed again shortly,
    // as nothing else on the root says when it shows.
    QTimer settle;
    int settleRounds = 0;
    bool listedOnce = false;
};

namespace {
constexpr int settleInterval = 150;
constexpr int maxSettleRounds = 14;
}

WindowList::WindowList(const QString &xDisplay, QObject *parent)
    : QObject(parent)
    , m_backend(std::make_unique<Backend>())
{
    m_backend->xDisplay = xDisplay;
    // Opening an application maps and restacks several windows in a row: list once after them.
    m_backend->coalesce.setSingleShot(true);
    m_backend->coalesce.setInterval(50);
    connect(&m_backend->coalesce, &QTimer::timeout, this, &WindowList::refresh);
    m_backend->settle.setSingleShot(true);
    m_backend->settle.setInterval(settleInterval);
    connect(&m_backend->settle, &QTimer::timeout, this, &WindowList::refresh);
    auto *watcher = new X11EventWatcher(xDisplay, X11EventWatcher::Kind::clientList, this);
    connect(watcher, &X11EventWatcher::changed, &m_backend->coalesce, qOverload<>(&QTimer::start));
    connect(watcher, &X11EventWatcher::lost, this, &WindowList::refresh);
    refresh();
}

WindowList::WindowList(NoBackend, QObject *parent)
    : QObject(parent)
{
}

WindowList::~WindowList() = default;

std::optional<WindowInfo> WindowList::window(quint32 id) const
{
    for (const WindowInfo &w : m_windows)
        if (w.id == id)
            return w;
    return std::nullopt;
}

QList<WindowInfo> WindowList::query(const QString &xDisplay)
{
    return X11WindowQuery::list(X11Connection(xDisplay));
}

void WindowList::refresh()
{
    if (!m_backend) {
        Q_EMIT refreshed();
        return;
    }
    m_backend->latest.run(
        this, [display = m_backend->xDisplay] { return query(display); },
        [this](QList<WindowInfo> windows) { publish(windows); });
}

void WindowList::publish(const QList<WindowInfo> &windows)
{
    if (m_backend) {
        // Windows that appeared since the last listing but do not show yet are still being mapped.
        const bool unsettled = m_backend->listedOnce
            && std::any_of(windows.begin(), windows.end(), [this](const WindowInfo &w) {
                   return !w.onScreen && !window(w.id);
               });
        const bool stillSettling = m_backend->settleRounds > 0
            && std::any_of(windows.begin(), windows.end(), [](const WindowInfo &w) { return !w.onScreen; });
        if (unsettled)
            m_backend->settleRounds = maxSettleRounds;
        else if (!stillSettling)
            m_backend->settleRounds = 0;
        if (m_backend->settleRounds > 0) {
            --m_backend->settleRounds;
            m_backend->settle.start();
        }
        m_backend->listedOnce = true;
    }
    if (windows != m_windows) {
        m_windows = windows;
        Q_EMIT windowsChanged();
    }
    Q_EMIT refreshed();
}

} // namespace corvelle
