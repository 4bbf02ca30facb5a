#include "app/platform/window_list.h"

#include "app/platform/latest_result.h"
#include "app/platform/x11_connection.h"
#include "app/platform/x11_event_watcher.h"
#include "app/platform/x11_window_query.h"

#include <QTimer>

namespace corvelle {

struct WindowList::Backend {
    QString xDisplay;
    LatestResult latest;
    QTimer coalesce;
};

WindowList::WindowList(const QString &xDisplay, QObject *parent)
    : QObject(parent)
    , m_backend(std::make_unique<Backend>())
{
    m_backend->xDisplay = xDisplay;
    // Opening an application maps and restacks several windows in a row: list once after them.
    m_backend->coalesce.setSingleShot(true);
    m_backend->coalesce.setInterval(50);
    connect(&m_backend->coalesce, &QTimer::timeout, this, &WindowList::refresh);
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
    if (windows != m_windows) {
        m_windows = windows;
        Q_EMIT windowsChanged();
    }
    Q_EMIT refreshed();
}

} // namespace corvelle
