#pragma once

#include <QObject>

namespace corvelle {

// Process-wide developer values that only the state harness sets and the main window's views read.
// `demoFoldedSidebar`: the folded sidebar whatever the window's width; false at launch and never
// cleared once set. (The pinned board tip is board_tip.h's `boardTipPinned`.) GUI thread only.
class ShellFlags : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool demoFoldedSidebar READ demoFoldedSidebar WRITE setDemoFoldedSidebar NOTIFY
            demoFoldedSidebarChanged)

public:
    static ShellFlags &shared();

    bool demoFoldedSidebar() const { return m_demoFoldedSidebar; }
    void setDemoFoldedSidebar(bool folded);

Q_SIGNALS:
    void demoFoldedSidebarChanged();

private:
    bool m_demoFoldedSidebar = false;
};

} // namespace corvelle
