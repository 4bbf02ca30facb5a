#pragma once

#include "app/window/nav_list.h"

namespace corvelle {

class AppState;

// The 56-pt icon rail (`SidebarRail`) of a narrow main window: all projects and all clips at the top,
// presets and settings at the bottom. The first two light up for their pane (all projects also for
// the editor pane without a document); the last two never do.
class SidebarRail : public NavList
{
    Q_OBJECT

public:
    static constexpr int railWidth = 56;

    explicit SidebarRail(AppState &app, QWidget *parent = nullptr);

    // "projects", "clips" or empty.
    QString active() const;
    // Beside a work pane the rail sits on its own rounded panel; in the library panel it has none.
    void setFramed(bool framed);
    bool framed() const { return m_framed; }

protected:
    void relayout() override;
    void paintEvent(QPaintEvent *event) override;

private:
    AppState &m_app;
    bool m_framed = false;
};

} // namespace corvelle
