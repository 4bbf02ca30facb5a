#pragma once

#include <QImage>
#include <QList>
#include <QMargins>
#include <QObject>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>

namespace corvelle {

// The window manager's type of a client window (_NET_WM_WINDOW_TYPE); `normal` when it sets none.
enum class WindowType { normal, dialog, utility, toolbar, menu, splash, dock, desktop, notification, other };

// One top-level client window as the window manager lists it. `geometry` is the client area in root
// coordinates (points); `frameExtents` the window manager's decoration around it. `appName` is the
// WM_CLASS class ("App" when unknown), `appID` the WM_CLASS instance (empty when unknown), `pid` 0
// when unknown, `icon` null when the window has none. Titles are valid text of at most 1024 characters.
struct WindowInfo {
    quint32 id = 0;
    QString title;
    QString appName;
    QString appID;
    qint32 pid = 0;
    QImage icon;
    QRect geometry;
    QMargins frameExtents;
    // Mapped, not minimised or hidden, and on the current desktop (or on all desktops).
    bool onScreen = false;
    WindowType type = WindowType::normal;

    static constexpr int maxTitleLength = 1024;

    // The window with the window manager's decoration, as the user sees it on screen.
    QRect frameGeometry() const { return geometry.marginsAdded(frameExtents); }

    friend bool operator==(const WindowInfo &, const WindowInfo &) = default;
};

// The client windows of the X screen (_NET_CLIENT_LIST, in the window manager's order), published on
// the GUI thread. The X requests run on a worker thread, every request of a listing sent before the
// first reply is read; a newer refresh makes an older answer drop. A change of the client list
// refreshes by itself. Properties that are short or invalid list what can be read; a window that
// vanished while it was listed is left out; a missing or vanished X server gives an empty list.
class WindowList : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<corvelle::WindowInfo> windows READ windows NOTIFY windowsChanged)

public:
    explicit WindowList(const QString &xDisplay = {}, QObject *parent = nullptr);
    ~WindowList() override;

    QList<WindowInfo> windows() const { return m_windows; }
    std::optional<WindowInfo> window(quint32 id) const;

    virtual void refresh();

    // Lists the windows of `xDisplay` on the calling thread, blocking; an empty list without a server.
    static QList<WindowInfo> query(const QString &xDisplay);

Q_SIGNALS:
    void windowsChanged();
    void refreshed();

protected:
    struct NoBackend { };
    WindowList(NoBackend, QObject *parent);
    void publish(const QList<WindowInfo> &windows);

private:
    struct Backend;
    std::unique_ptr<Backend> m_backend;
    QList<WindowInfo> m_windows;
};

} // namespace corvelle
