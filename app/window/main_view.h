#pragma once

#include "app/state/app_state.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

namespace corvelle {

class AppLifecycle;
class CrashReportOverlay;
class ExportCard;
class ExportCenter;
class LibrarySidebar;
class PanelBackground;
class ProduceToasts;
class QuitDuringExportCard;
class Sidebar;
class SidebarRail;
class ToastBanner;
class TopBar;

// The root view of the main window: the top bar over the shell row, which holds a sidebar and the
// current pane's view, and the window-wide layers above them. All laid out by hand: the library shell
// (projects, clips, the editor pane without a document) is one panel of the 200-pt library column and
// the pane; the work shell is the 212-pt sidebar beside the pane (none in the editor with a
// document). Narrower than 1100 pt, or with demoFoldedSidebar, the 56-pt rail replaces either sidebar.
//
// Layers, bottom to top: toast, editor toasts, export card, design notes, quit card, crash card, clip
// chooser, onboarding sheet, shortcuts sheet. Design notes lie over the export card, whose backdrop takes
// every click, so a reviewer can still note it. A layer slot may stay empty; every layer lets input
// through while it shows nothing.
//
// Each pane's view comes from the factory its subsystem registers; it is built once, on first show,
// and kept. A pane without a factory shows an empty page.
class MainView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int narrowBelow = 1100;
    static constexpr int libraryColumnWidth = 200;
    static constexpr int sidebarWidth = 212;
    static constexpr int railWidth = 56;
    static constexpr int rowPadding = 12;

    enum class Layer { toast, produceToasts, exportCard, designNotes, quitCard, crashCard, chooser, onboarding, shortcuts };
    static constexpr int layerCount = 9;
    enum class Shell { library, work };

    using PaneFactory = std::function<QWidget *(AppState &app, QWidget *parent)>;
    static void registerPane(MainPane pane, PaneFactory factory);
    // A new view of `pane` from its registered factory, or nullptr: the settings and presets windows
    // host their own copy of the page.
    static QWidget *makePane(MainPane pane, AppState &app, QWidget *parent);
    // A layer that a subsystem above the window fills (the design-notes overlay, the clip chooser): made by every MainView's
    // constructor, the harness's main window too.
    using LayerFactory = std::function<QWidget *(AppState &app, MainView &view)>;
    static void registerLayer(Layer layer, LayerFactory factory);

    // The developer harness's switch that folds the sidebar at any width; ordinary use never sets it.
    static bool demoFoldedSidebar();
    static void setDemoFoldedSidebar(bool folded);

    // The design-notes name of a pane's screen.
    static QString screenName(MainPane pane);

    explicit MainView(AppState &app, QWidget *parent = nullptr);
    ~MainView() override;

    // The quit card's "Quit" goes through the application's quit decision.
    void setLifecycle(AppLifecycle *lifecycle);
    // The export queue the pill, the editor toasts and the export card follow.
    void setExportCenter(ExportCenter *exports);

    // Puts `widget` (may be null) into a layer slot, filling the view, kept in the layer order.
    void setLayer(Layer layer, QWidget *widget);
    QWidget *layer(Layer layer) const { return m_layers[size_t(layer)]; }

    bool narrowWidth() const { return m_narrowWidth; }
    bool folded() const { return m_narrowWidth || demoFoldedSidebar(); }
    Shell shell() const;
    // The sidebar beside the pane (the library column, the full sidebar or a rail), or null.
    QWidget *sidebarView() const;
    // What fills the pane area now.
    QWidget *contentView() const { return m_content; }
    QRect rowRect() const;

    TopBar *topBar() const { return m_topBar; }
    QWidget *paneView(MainPane pane) const { return m_views.value(int(pane)); }
    CrashReportOverlay *crashOverlay() const { return m_crashOverlay; }
    QuitDuringExportCard *quitCard() const { return m_quitCard; }
    ToastBanner *toastBanner() const { return m_toast; }

    // The onboarding sheet's finish: the welcome counts as seen, the sheet closes, and the capture
    // sources are listed again now that permissions may have been granted (nothing waits for it).
    void finishOnboarding();

    // Every design-notes name under this view with its rect in this view's coordinates; ordered: each
    // name where it first appears in the walk.
    QHash<QString, QRectF> noteTargets() const;
    QList<std::pair<QString, QRectF>> orderedNoteTargets() const;
    QString screenName() const { return screenName(m_app.pane()); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void relayout();
    QWidget *viewFor(MainPane pane, QWidget *parent);
    void stackLayers();

    AppState &m_app;
    QPointer<AppLifecycle> m_lifecycle;
    TopBar *m_topBar;
    PanelBackground *m_libraryPanel;
    LibrarySidebar *m_libraryColumn;
    SidebarRail *m_libraryRail;
    Sidebar *m_sidebar;
    SidebarRail *m_workRail;
    QHash<int, QWidget *> m_views;
    QWidget *m_content = nullptr;
    std::array<QPointer<QWidget>, layerCount> m_layers;
    CrashReportOverlay *m_crashOverlay = nullptr;
    QuitDuringExportCard *m_quitCard = nullptr;
    ToastBanner *m_toast = nullptr;
    bool m_narrowWidth = false;
};

} // namespace corvelle
