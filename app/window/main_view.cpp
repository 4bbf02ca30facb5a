/*
 * Arranges the top bar, at most one navigation column, one content view and a stack of overlay
 * layers. A pane change, a document change or a resize leads to relayout(), which picks the
 * library or work shell, fetches the content through viewFor() and finally raises the layers above
 * it. Pane and layer widgets can come from static factory tables filled at start-up: layers are
 * created in the constructor, whereas panes wait until they are first shown. Pane views are then
 * cached, so switching back keeps their state.
 */
#include "app/window/main_view.h"

#include "app/document/export_job.h" // before the card, whose header needs the complete type
#include "app/editor/export_card.h"
#include "app/editor/produce_toasts.h"
#include "app/recording/recording_controller.h"
#include "app/ui/board_tip.h"
#include "app/ui/shared_styles.h"
#include "app/ui/theme.h"
#include "app/window/app_lifecycle.h"
#include "app/window/crash_report_overlay.h"
#include "app/window/icon_rail.h"
#include "app/window/library_column.h"
#include "app/window/onboarding_view.h"
#include "app/window/privacy_sheet.h"
#include "app/window/quit_during_export_card.h"
#include "app/window/shell_nav.h"
#include "app/window/shortcuts_sheet.h"
#include "app/window/sidebar.h"
#include "app/window/toast_banner.h"
#include "app/window/top_bar.h"

#include <QPaintEvent>
#include <QPainter>
#include <QSettings>

#include <map>

namespace corvelle {

namespace {

const QColor activeRow(0x2A, 0x24, 0x40);

// A function-local static is built on first use, so registration works however the static objects
// of different source files are ordered.
QHash<int, MainView::PaneFactory> &factories()
{
    static QHash<int, MainView::PaneFactory> table;
    return table;
}

// An ordered map, so the constructor creates the registered layers in the order of their enum
// values.
std::map<MainView::Layer, MainView::LayerFactory> &layerFactories()
{
    static std::map<MainView::Layer, MainView::LayerFactory> table;
    return table;
}

bool &foldedFlag()
{
    static bool flag = false;
    return flag;
}

// Lets the static fold setting reach the existing views. The pointers are guarded and turn null
// when a view is destroyed.
QList<QPointer<MainView>> &liveViews()
{
    static QList<QPointer<MainView>> views;
    return views;
}

bool isLibraryPane(MainPane pane)
{
    return pane == MainPane::projects || pane == MainPane::clips;
}

} // namespace

void MainView::registerPane(MainPane pane, PaneFactory factory)
{
    factories().insert(int(pane), std::move(factory));
}

// Makes a fresh view on each call and returns null if no factory is registered. viewFor(), in
// contrast, caches its views and falls back to a blank widget.
QWidget *MainView::makePane(MainPane pane, AppState &app, QWidget *parent)
{
    const PaneFactory factory = factories().value(int(pane));
    return factory ? factory(app, parent) : nullptr;
}

void MainView::registerLayer(Layer layer, LayerFactory factory)
{
    layerFactories()[layer] = std::move(factory);
}

bool MainView::demoFoldedSidebar()
{
    return foldedFlag();
}

void MainView::setDemoFoldedSidebar(bool folded)
{
    // The flag is shared by all main views, so the living ones are laid out again at once.
    foldedFlag() = folded;
    for (const QPointer<MainView> &view : std::as_const(liveViews())) {
        if (view)
            view->relayout();
    }
}

QString MainView::screenName(MainPane pane)
{
    switch (pane) {
    case MainPane::record:
        return QStringLiteral("record");
    case MainPane::editor:
        return QStringLiteral("editor");
    case MainPane::projects:
        return QStringLiteral("projects");
    case MainPane::clips:
        return QStringLiteral("clips");
    case MainPane::presets:
        return QStringLiteral("presets");
    case MainPane::settings:
        return QStringLiteral("settings");
    }
    return {};
}

MainView::MainView(AppState &app, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
    , m_topBar(new TopBar(app, this))
    , m_libraryPanel(new PanelBackground(16, Theme::surface(), this))
    , m_libraryColumn(new LibrarySidebar(app, activeRow, m_libraryPanel))
    , m_libraryRail(new SidebarRail(app, m_libraryPanel))
    , m_sidebar(new Sidebar(app, this))
    , m_workRail(new SidebarRail(app, this))
{
    m_workRail->setFramed(true);
    m_toast = new ToastBanner(app, this);
    // The callbacks look up m_lifecycle when they run, not when they are made, because
    // setLifecycle() can be called only after construction. Until then confirming does nothing.
    m_quitCard = new QuitDuringExportCard(app.libraryUI(), [this] {
        if (m_lifecycle)
            m_lifecycle->confirmQuit();
    }, this);
    m_quitCard->setConfirmUnsavedQuit([this] {
        if (m_lifecycle)
            m_lifecycle->confirmUnsavedQuit();
    });
    m_crashOverlay = new CrashReportOverlay(app, this);
    setLayer(Layer::toast, m_toast);
    setLayer(Layer::quitCard, m_quitCard);
    setLayer(Layer::crashCard, m_crashOverlay);
    setLayer(Layer::onboarding, new OnboardingOverlay(app, [this] { finishOnboarding(); }, this));
    setLayer(Layer::shortcuts, new ShortcutsOverlay(app, this));
    // Registered layers follow the built-in ones, so a factory for a slot that is already filled
    // replaces its widget.
    for (const auto &[layer, factory] : layerFactories())
        setLayer(layer, factory(app, *this));
    ShellNav::setTipAttacher([](QWidget *hotspot, const TipText &tip) {
        BoardTipModifier::attach(hotspot, { tip.title, tip.keys,
                                            tip.hint.isEmpty() ? std::nullopt : std::optional<QString>(tip.hint) });
    });

    connect(&app, &AppState::paneChanged, this, &MainView::relayout);
    connect(&app, &AppState::documentChanged, this, &MainView::relayout);
    // From here on setDemoFoldedSidebar() can call relayout() on this view, so it joins the list
    // after its child widgets exist.
    liveViews().append(this);
    setExportCenter(&app.exports());
    relayout();
}

MainView::~MainView()
{
    // Removes this view while its guarded pointer still compares equal, then sweeps out entries
    // that have already turned null.
    liveViews().removeAll(this);
    liveViews().removeAll(nullptr);
}

void MainView::setLifecycle(AppLifecycle *lifecycle)
{
    m_lifecycle = lifecycle;
}

// Every call passes the centre to the top bar, null included. The toasts and the export card are
// created once, for the first centre that is not null.
void MainView::setExportCenter(ExportCenter *exports)
{
    m_topBar->setExportCenter(exports);
    if (!exports || layer(Layer::produceToasts))
        return;
    auto *toasts = new ProduceToasts(&m_app.ui(), exports, this);
    auto *card = new ExportCard(&m_app.ui(), exports, this);
    // "Try again" after a failed export starts a new export of the open project.
    card->setExportAction([this] { m_app.exportCurrentProject(); });
    const auto follow = [this, toasts, card] {
        toasts->setDocument(m_app.document());
        card->setDocument(m_app.document());
    };
    connect(&m_app, &AppState::documentChanged, toasts, follow);
    // The signal reports later changes only, so the document that is already open has to be handed
    // over here.
    follow();
    setLayer(Layer::produceToasts, toasts);
    setLayer(Layer::exportCard, card);
}

// Puts a widget into a slot and makes it a child of this view; null empties the slot. Passing the
// widget already there changes nothing, which also keeps it from being scheduled for deletion.
void MainView::setLayer(Layer which, QWidget *widget)
{
    QPointer<QWidget> &slot = m_layers[size_t(which)];
    if (slot == widget)
        return;
    // Deletion waits for the event loop, so a layer can be replaced while one of its own handlers
    // is still running.
    if (slot)
        slot->deleteLater();
    slot = widget;
    if (widget) {
        // A layer shows itself from the state it reads: one that hid itself stays hidden, any other
        // is shown again after the reparenting hid it.
        const bool hidden = widget->testAttribute(Qt::WA_WState_ExplicitShowHide) && widget->isHidden();
        widget->setParent(this);
        // The toast positions itself from the available width, while the other layers cover the
        // whole view.
        if (which == Layer::toast)
            m_toast->place(width());
        else
            widget->setGeometry(rect());
        widget->setVisible(!hidden);
    }
    stackLayers();
}

// Raises the layers in slot order, so a later Layer value ends up above an earlier one. It has to
// run again after new child widgets appear, because Qt puts a new child on top of its siblings.
void MainView::stackLayers()
{
    for (const QPointer<QWidget> &widget : m_layers) {
        if (widget)
            widget->raise();
    }
}

MainView::Shell MainView::shell() const
{
    const MainPane pane = m_app.pane();
    return isLibraryPane(pane) || (pane == MainPane::editor && !m_app.document()) ? Shell::library : Shell::work;
}

// Visibility is tested relative to this view, so the result is valid before the window is shown.
// It is null while a document is being edited, since relayout() then hides all four candidates.
QWidget *MainView::sidebarView() const
{
    for (QWidget *widget : { static_cast<QWidget *>(m_libraryColumn), static_cast<QWidget *>(m_libraryRail),
                             static_cast<QWidget *>(m_sidebar), static_cast<QWidget *>(m_workRail) }) {
        if (widget->isVisibleTo(this))
            return widget;
    }
    return nullptr;
}

// The area below the top bar, inset by rowPadding on each side. A window smaller than the bar and
// padding gives a zero size, not a negative one.
QRect MainView::rowRect() const
{
    return QRect(rowPadding, TopBar::barHeight + rowPadding, std::max(0, width() - 2 * rowPadding),
                 std::max(0, height() - TopBar::barHeight - 2 * rowPadding));
}

// Creates the view on first request and returns the same one afterwards, without looking at the
// parent again. That works because relayout() asks for projects and clips with the library panel
// as parent and for the other panes with the main view.
QWidget *MainView::viewFor(MainPane pane, QWidget *parent)
{
    const int key = int(pane);
    if (QWidget *view = m_views.value(key))
        return view;
    QWidget *view = nullptr;
    if (const PaneFactory factory = factories().value(key))
        view = factory(m_app, parent);
    // A pane without a factory gets a blank widget, so relayout() can use the result without a
    // null check.
    if (!view)
        view = new QWidget(parent);
    view->setParent(parent);
    m_views.insert(key, view);
    // The settings page's privacy note covers its host, here the whole main view.
    if (pane == MainPane::settings)
        PrivacySheet::attach(this, m_app.libraryUI());
    return view;
}

// Sets every position and visibility from the current pane, document and fold state, so it can be
// called again at any time.
void MainView::relayout()
{
    const MainPane pane = m_app.pane();
    const Shell shell = this->shell();
    const bool fold = folded();
    m_topBar->setGeometry(0, 0, width(), TopBar::barHeight);
    const QRect row = rowRect();

    QWidget *sidebar = nullptr;
    QRect contentRect;
    if (shell == Shell::library) {
        m_libraryPanel->setGeometry(row);
        sidebar = fold ? static_cast<QWidget *>(m_libraryRail) : m_libraryColumn;
        const int sideWidth = fold ? railWidth : libraryColumnWidth;
        // The sidebar and content of the library shell are children of the panel, so their
        // coordinates start at 0. In the work shell they are children of the main view and need
        // the row's offset.
        sidebar->setGeometry(0, 0, sideWidth, row.height());
        contentRect = QRect(sideWidth, 0, std::max(0, row.width() - sideWidth), row.height());
        // The editor pane without a document also lands here and shows the projects view.
        m_content = viewFor(pane == MainPane::clips ? MainPane::clips : MainPane::projects, m_libraryPanel);
    } else {
        const bool editing = pane == MainPane::editor && m_app.document();
        // An open document gets the full row, because the editor is given its own sidebar and rail
        // through EditorView::registerChrome().
        if (!editing) {
            sidebar = fold ? static_cast<QWidget *>(m_workRail) : m_sidebar;
            const int sideWidth = fold ? railWidth : sidebarWidth;
            sidebar->setGeometry(row.left(), row.top(), sideWidth, row.height());
            // With a row of 1000 and a sidebar of 200, the 12-wide gap leaves 788 for the content.
            contentRect = QRect(row.left() + sideWidth + 12, row.top(), std::max(0, row.width() - sideWidth - 12), row.height());
        } else {
            contentRect = row;
        }
        m_content = viewFor(pane, this);
    }
    m_libraryPanel->setVisible(shell == Shell::library);
    for (QWidget *widget : { static_cast<QWidget *>(m_libraryColumn), static_cast<QWidget *>(m_libraryRail),
                             static_cast<QWidget *>(m_sidebar), static_cast<QWidget *>(m_workRail) })
        widget->setVisible(widget == sidebar);
    m_content->setGeometry(contentRect);
    // Cached views are hidden, not destroyed, when another pane takes over.
    for (QWidget *view : std::as_const(m_views))
        view->setVisible(view == m_content);
    // viewFor() may just have added a view above the overlays, so they are raised again last.
    stackLayers();
}

// Stores the seen flag in the persistent settings, closes the permissions page and has the
// recorder refresh its sources.
void MainView::finishOnboarding()
{
    QSettings().setValue(welcomeSeenKey, true);
    m_app.setShowPermissions(false);
    m_app.recorder().refreshSources();
}

QHash<QString, QRectF> MainView::noteTargets() const
{
    return ShellNav::noteTargets(this);
}

QList<std::pair<QString, QRectF>> MainView::orderedNoteTargets() const
{
    return ShellNav::orderedNoteTargets(this);
}

void MainView::resizeEvent(QResizeEvent *)
{
    // A width exactly equal to narrowBelow does not count as narrow.
    m_narrowWidth = width() < narrowBelow;
    for (size_t i = 0; i < m_layers.size(); ++i) {
        QWidget *widget = m_layers[i];
        if (!widget)
            continue;
        if (Layer(i) == Layer::toast)
            m_toast->place(width());
        else
            widget->setGeometry(rect());
    }
    relayout();
}

void MainView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // Fills just the exposed area, since the child widgets draw everything else.
    painter.fillRect(event->rect(), Theme::background());
}

} // namespace corvelle
