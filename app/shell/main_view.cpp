/*
 * Switches between pane views by showing one and hiding the others, and keeps the crash-report
 * overlay on top. A pane change in AppState leads to showPane, which finds or builds the view;
 * resizing fits the hidden views too, so a switch needs no new layout.
 */
#include "app/shell/main_view.h"

#include "app/shell/crash_report_overlay.h"
#include "app/shell/theme.h"

#include <QPaintEvent>
#include <QPainter>

namespace corvelle {

namespace {

// A function-local table exists from its first use, so panes may register during static
// initialisation.
QHash<int, MainView::PaneFactory> &factories()
{
    static QHash<int, MainView::PaneFactory> table;
    return table;
}

} // namespace

void MainView::registerPane(MainPane pane, PaneFactory factory)
{
    factories().insert(int(pane), std::move(factory));
}

MainView::MainView(AppState &app, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
{
    m_crashOverlay = new CrashReportOverlay(app, this);
    connect(&app, &AppState::paneChanged, this, &MainView::showPane);
    showPane();
}

void MainView::showPane()
{
    const int key = int(m_app.pane());
    if (!m_views.contains(key)) {
        QWidget *view = nullptr;
        if (const PaneFactory factory = factories().value(key))
            view = factory(m_app, this);
        // The empty page is stored too, so a factory registered after this is not asked for this
        // pane.
        if (!view)
            view = new QWidget(this);
        view->setGeometry(rect());
        m_views.insert(key, view);
    }
    for (auto it = m_views.cbegin(); it != m_views.cend(); ++it)
        it.value()->setVisible(it.key() == key);
    // A view built just now is stacked above the older overlay, so the overlay is raised again.
    m_crashOverlay->raise();
}

void MainView::resizeEvent(QResizeEvent *)
{
    for (QWidget *view : std::as_const(m_views))
        view->setGeometry(rect());
    m_crashOverlay->setGeometry(rect());
}

void MainView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Theme::windowBackground());
}

} // namespace corvelle
