#pragma once

#include "app/state/app_state.h"
#include "app/ui/shared_styles.h"

#include <QPointer>
#include <array>

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace corvelle {

class AutoEditTab;
class ExportTab;
class InspectorPage;
class LayoutTab;
class OverlaysTab;
class StyledButton;

// The tab row of the inspector: one equal-width button per tab, each its title (11.5-px semibold,
// white when selected, else #9A9AA6) over a 2-px underline in the accent for the selected one. A click
// sets AppState's inspector tab; the row follows that tab, wherever it is set. Tab reaches the row as
// one stop, ringed round the selected tab, and the Left and Right keys select the tab beside it.
class InspectorTabRow : public QWidget {
    Q_OBJECT

public:
    static constexpr double sidePadding = 14;
    static constexpr double topPadding = 6;
    static constexpr double labelTop = 10;
    static constexpr double gap = 8;
    static constexpr double underline = 2;

    explicit InspectorTabRow(AppState &app, QWidget *parent = nullptr);
    QRectF buttonRect(InspectorTab tab) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    AppState &m_app;
};

// The editor's right-hand inspector: the tab row, a hairline, the selected tab's page in its own
// scroll area, and on the Export tab only a footer with the Export button. The four pages are built
// once and kept in a stack; a page shown anew starts at the top with its view state fresh. It edits
// nothing itself: it switches tabs, scrolls on the developer tools' request and starts an export.
class InspectorView : public PanelBackground {
    Q_OBJECT

public:
    InspectorView(AppState &app, QWidget *parent = nullptr);
    ~InspectorView() override;

    OverlaysTab *overlaysTab() const { return m_overlays; }
    LayoutTab *layoutTab() const { return m_layout; }
    AutoEditTab *autoEditTab() const { return m_autoEdit; }
    ExportTab *exportTab() const { return m_export; }
    QScrollArea *scrollArea(InspectorTab tab) const;
    QWidget *footer() const { return m_footer; }
    StyledButton *exportButton() const { return m_exportButton; }
    InspectorTabRow *tabRow() const { return m_tabs; }

    // Brings the section of the current page whose scroll identity is `name` to the top; a name no
    // section of the page bears does nothing.
    void scrollToSection(const QString &name);

private:
    void showTab();
    void documentChanged();

    AppState &m_app;
    InspectorTabRow *m_tabs;
    QStackedWidget *m_stack;
    std::array<QScrollArea *, 4> m_scrolls {};
    std::array<InspectorPage *, 4> m_pages {};
    OverlaysTab *m_overlays;
    LayoutTab *m_layout;
    AutoEditTab *m_autoEdit = nullptr;
    ExportTab *m_export = nullptr;
    QWidget *m_footer;
    StyledButton *m_exportButton;
    QPointer<ProjectDocument> m_document;
};

} // namespace corvelle
