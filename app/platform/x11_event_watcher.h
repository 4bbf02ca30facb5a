#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QSocketNotifier;

namespace corvelle {

class X11Connection;

// Watches the root window of an X display for one kind of change on a connection of its own, read
// through a socket notifier on the GUI thread (never blocking). The connection is made on a worker
// thread. When the server goes away the watcher says so once and goes quiet.
class X11EventWatcher : public QObject {
    Q_OBJECT

public:
    enum class Kind {
        monitors, // RandR screen, output and CRTC changes
        clientList, // _NET_CLIENT_LIST and _NET_CURRENT_DESKTOP on the root
    };

    X11EventWatcher(const QString &xDisplay, Kind kind, QObject *parent = nullptr);
    ~X11EventWatcher() override;

Q_SIGNALS:
    void changed();
    void lost();

private:
    struct Watch;
    void install(std::shared_ptr<Watch> watch);
    void drain();

    std::shared_ptr<Watch> m_watch;
    QSocketNotifier *m_notifier = nullptr;
    struct Pending;
    std::shared_ptr<Pending> m_pending;
};

} // namespace corvelle
