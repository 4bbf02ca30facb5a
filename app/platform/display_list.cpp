/*
 * Keeps the list of monitors current: events from the X watcher start a short timer, the timer
 * calls refresh(), a worker lists the monitors, and publish() stores the answer and signals it.
 */
#include "app/platform/display_list.h"

#include "app/platform/latest_result.h"
#include "app/platform/x11_connection.h"
#include "app/platform/x11_display_query.h"
#include "app/platform/x11_event_watcher.h"

#include <QTimer>

namespace corvelle {

struct DisplayList::Backend {
    QString xDisplay;
    LatestResult latest;
    // Owned by the DisplayList as its QObject child, not by this struct.
    X11EventWatcher *watcher = nullptr;
    QTimer coalesce;
};

DisplayList::DisplayList(const QString &xDisplay, QObject *parent)
    : QObject(parent)
    , m_backend(std::make_unique<Backend>())
{
    m_backend->xDisplay = xDisplay;
    // A monitor change arrives as a burst of RandR events: list once after the burst.
    m_backend->coalesce.setSingleShot(true);
    // Each event restarts the timer: events at 0, 10 and 25 ms give one refresh at 55 ms.
    m_backend->coalesce.setInterval(30);
    connect(&m_backend->coalesce, &QTimer::timeout, this, &DisplayList::refresh);
    m_backend->watcher = new X11EventWatcher(xDisplay, X11EventWatcher::Kind::monitors, this);
    connect(m_backend->watcher, &X11EventWatcher::changed, &m_backend->coalesce, qOverload<>(&QTimer::start));
    connect(m_backend->watcher, &X11EventWatcher::lost, this, &DisplayList::refresh);
    refresh();
}

DisplayList::DisplayList(NoBackend, QObject *parent)
    : QObject(parent)
{
}

DisplayList::~DisplayList() = default;

std::optional<DisplayInfo> DisplayList::mainDisplay() const
{
    for (const DisplayInfo &d : m_displays)
        if (d.primary)
            return d;
    if (m_displays.isEmpty())
        return std::nullopt;
    return m_displays.first();
}

std::optional<DisplayInfo> DisplayList::display(quint32 id) const
{
    for (const DisplayInfo &d : m_displays)
        if (d.id == id)
            return d;
    return std::nullopt;
}

void DisplayList::refresh()
{
    // Without a backend there is nothing to ask, but a caller waiting for refreshed still gets it.
    if (!m_backend) {
        Q_EMIT refreshed();
        return;
    }
    // The worker gets its own copy of the display name; `this` is used only in the second
    // function, back on this object's thread.
    m_backend->latest.run(
        this, [display = m_backend->xDisplay] { return X11DisplayQuery::list(X11Connection(display)); },
        [this](QList<DisplayInfo> displays) { publish(displays); });
}

void DisplayList::publish(const QList<DisplayInfo> &displays)
{
    if (displays != m_displays) {
        m_displays = displays;
        Q_EMIT displaysChanged();
    }
    Q_EMIT refreshed();
}

} // namespace corvelle
