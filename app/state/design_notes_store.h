#pragma once

#include <QObject>

namespace corvelle {

// The design-notes review tool's store. So far only its mode switch: the menu command toggles it and
// the main window shows the overlay while it is on. Not persisted. GUI thread only.
class DesignNotesStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    explicit DesignNotesStore(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

    bool active() const { return m_active; }
    void setActive(bool active)
    {
        if (m_active == active)
            return;
        m_active = active;
        Q_EMIT activeChanged();
    }

Q_SIGNALS:
    void activeChanged();

private:
    bool m_active = false;
};

} // namespace corvelle
