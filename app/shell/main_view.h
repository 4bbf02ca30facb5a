#pragma once

#include "app/shell/app_state.h"

#include <QHash>
#include <QWidget>

#include <functional>

namespace corvelle {

class CrashReportOverlay;

// The root view of the main window: the pane area, which shows the view of the current pane, and
// the window-wide layers above it (the crash-report card). Each pane's view comes from the factory
// its subsystem registers; it is built once, on first show, and kept. A pane without a factory shows
// an empty page.
class MainView : public QWidget
{
    Q_OBJECT

public:
    using PaneFactory = std::function<QWidget *(AppState &app, QWidget *parent)>;
    static void registerPane(MainPane pane, PaneFactory factory);

    explicit MainView(AppState &app, QWidget *parent = nullptr);

    QWidget *paneView(MainPane pane) const { return m_views.value(int(pane)); }
    CrashReportOverlay *crashOverlay() const { return m_crashOverlay; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void showPane();

    AppState &m_app;
    QHash<int, QWidget *> m_views;
    CrashReportOverlay *m_crashOverlay = nullptr;
};

} // namespace corvelle
