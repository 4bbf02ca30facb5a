#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>

namespace corvelle {

// One monitor of the X screen (a RandR 1.5 monitor). `id` is stable while the monitor exists: its
// first output's XID, or its name atom when it has no output. `geometry` is in root-window pixels,
// which are the application's points (no scaling on X11).
struct DisplayInfo {
    quint32 id = 0;
    QString name;
    QRect geometry;
    bool primary = false;

    friend bool operator==(const DisplayInfo &, const DisplayInfo &) = default;
};

// The displays that can be recorded, published on the GUI thread. The X requests run on a worker
// thread; a newer refresh makes an older answer drop. RandR screen and output changes refresh the
// list by themselves. A missing or vanished X server gives an empty list.
class DisplayList : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<corvelle::DisplayInfo> displays READ displays NOTIFY displaysChanged)

public:
    // Lists the monitors of the X display `xDisplay` (":N"; empty for $DISPLAY) and starts a refresh.
    explicit DisplayList(const QString &xDisplay = {}, QObject *parent = nullptr);
    ~DisplayList() override;

    QList<DisplayInfo> displays() const { return m_displays; }
    // The primary monitor, else the first one.
    std::optional<DisplayInfo> mainDisplay() const;
    std::optional<DisplayInfo> display(quint32 id) const;

    // Asks for a fresh list; `refreshed` follows once the answer has been published.
    virtual void refresh();

Q_SIGNALS:
    void displaysChanged();
    // After every completed refresh, whether or not the list changed.
    void refreshed();

protected:
    struct NoBackend { };
    // For fakes: no X connection; subclasses publish their own lists.
    DisplayList(NoBackend, QObject *parent);
    void publish(const QList<DisplayInfo> &displays);

private:
    struct Backend;
    std::unique_ptr<Backend> m_backend;
    QList<DisplayInfo> m_displays;
};

} // namespace corvelle
