/*
 * Keeps the window's place in the settings and decides what closing does. Nothing is restored or
 * stored until keepFrame() is called. After that, moves and resizes of the visible window start
 * one delayed save, while hiding or destroying it saves at once. A close is accepted, or passed to
 * the lifecycle, which may refuse it.
 */
#include "app/window/main_window.h"

#include "app/ui/focus_order.h"
#include "app/ui/focus_ring.h"
#include "app/ui/theme.h"
#include "app/window/app_lifecycle.h"
#include "app/window/main_view.h"
#include "app/window/window_frame.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QVBoxLayout>

namespace corvelle {

MainWindow::MainWindow(AppState &app, AppLifecycle *lifecycle, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_lifecycle(lifecycle)
    , m_menuBar(new QMenuBar(this))
    , m_view(new MainView(app, this))
{
    m_view->setLifecycle(lifecycle);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(m_menuBar);
    layout->addWidget(m_view);
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Wendlow"));
    setMinimumSize(1000, 780);
    resize(1680, 1020);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Theme::windowBackground());
    setPalette(palette);
    setAutoFillBackground(true);
    m_frameTimer.setSingleShot(true);
    m_frameTimer.setInterval(500);
    // start() on a running timer restarts it, so moves at 0, 100 and 200 ms give one save at 700
    // ms.
    connect(&m_frameTimer, &QTimer::timeout, this, &MainWindow::saveFrame);
    FocusRing::install();
}

bool MainWindow::focusNextPrevChild(bool next)
{
    // Tab follows the reading order of what shows, inside the sheet or card that holds the keyboard.
    return FocusOrder::move(FocusOrder::scopeFor(this), next);
}

MainWindow::~MainWindow()
{
    // A hidden window was already saved by hideEvent(). A visible one must be saved here, because
    // the base destructor no longer reaches this class's overrides.
    if (m_keepsFrame && isVisible())
        saveFrame();
}

void MainWindow::keepFrame()
{
    m_keepsFrame = true;
    WindowFrame::restore(*this, frameKey);
}

void MainWindow::saveFrame()
{
    // Drops a pending delayed save, which would only write the same place again.
    m_frameTimer.stop();
    if (m_keepsFrame)
        WindowFrame::save(*this, frameKey);
}

void MainWindow::moveEvent(QMoveEvent *event)
{
    if (m_keepsFrame && isVisible())
        m_frameTimer.start();
    QWidget::moveEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    if (m_keepsFrame && isVisible())
        m_frameTimer.start();
    QWidget::resizeEvent(event);
}

void MainWindow::hideEvent(QHideEvent *event)
{
    // Spontaneous hides come from the window system, such as minimising, and are not saved.
    if (m_keepsFrame && !event->spontaneous())
        saveFrame();
    QWidget::hideEvent(event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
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
