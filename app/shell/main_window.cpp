/*
 * Hosts one MainView over its whole area and decides whether closing the window also means
 * quitting the application.
 */
#include "app/shell/main_window.h"

#include "app/shell/app_lifecycle.h"
#include "app/shell/main_view.h"
#include "app/shell/theme.h"

#include <QCloseEvent>

namespace corvelle {

MainWindow::MainWindow(AppState &app, AppLifecycle *lifecycle, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_lifecycle(lifecycle)
    , m_view(new MainView(app, this))
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Wendlow"));
    setMinimumSize(1000, 780);
    resize(1680, 1020);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Theme::windowBackground());
    setPalette(palette);
    setAutoFillBackground(true);
}

void MainWindow::resizeEvent(QResizeEvent *)
{
    m_view->setGeometry(rect());
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // With no lifecycle, or with a tray icon to return by, only the window closes. Otherwise
    // closing asks to quit, and a refusal keeps the window open.
    if (!m_lifecycle || m_lifecycle->trayIconShown()) {
        event->accept();
        return;
    }
    if (m_lifecycle->requestQuit())
        event->accept();
    else
        event->ignore();
}

} // namespace corvelle
