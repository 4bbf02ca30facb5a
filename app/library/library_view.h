#pragma once

#include "app/library/tile_grid.h"
#include "app/state/app_state.h"
#include "app/ui/info_card.h"
#include "app/ui/popup_surface.h"

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QStackedWidget;
class QTimer;

namespace corvelle {

class LibDropdown;
class LibEmptyCard;
class LibSearchField;
class LibViewToggle;
class LibraryErrorCard;
class ScreenTitle;
class StyledButton;

// The projects of the library as one painted grid or list: cards of a 16:9 thumbnail (the "More"
// button over its corner while hovered or open) and the name with its day and length, or 52-px rows.
// A click on the thumbnail (grid) or the row (list) opens the project, a double click on the name
// renames it in place, the "More" popup and the context menu rename, duplicate, show and trash it.
class ProjectCanvas : public TileCanvas {
    Q_OBJECT

public:
    ProjectCanvas(AppState &app, QWidget *parent = nullptr);

    const QList<LibraryItem> &items() const { return m_items; }
    void setItems(const QList<LibraryItem> &items, bool asList);
    int indexOf(const QString &bundle) const;

    // Tile parts, in canvas coordinates.
    QRectF thumbRect(int index) const;
    QRectF moreRect(int index) const;
    QRectF nameRect(int index) const;
    // The "Recovered" badge beside the name (or its rename field) of a recovered project; empty for others.
    QRectF badgeRect(int index) const;
    bool moreVisible(int index) const;
    int hoveredTile() const { return m_hover; }

    // The tile's operations.
    void handleTap(int index);
    void toggleMenu(int index);
    void beginRename(int index);
    void commitRename();
    void cancelRename();
    void requestTrash(int index);

    QLineEdit *renameField() const { return m_renameField; }
    PopupSurface *menuPopup() const { return m_menu; }
    // The context menu's entries for a tile, as it opens.
    QMenu *buildContextMenu(int index, QWidget *parent);

protected:
    double tileHeight(bool list, double width) const override;
    void paintTile(QPainter &painter, int index, const QRectF &rect) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void syncOverlays();
    void setHover(int index);
    QRectF renameFrame(int index) const;
    // The room the badge takes from the name row: its width and the gap before it, or 0.
    double badgeRoom(int index) const;

    AppState &m_app;
    LibraryUIState &m_ui;
    QList<LibraryItem> m_items;
    int m_hover = -1;
    QLineEdit *m_renameField;
    QString m_renameURL;
    QPointer<PopupSurface> m_menu;
    QString m_menuURL;
    QTimer *m_tapTimer;
    QString m_pendingTap; // bundle URL of a list click waiting for a second one
};

// The Trash confirmation over the projects screen: 45 % black (a click cancels) and a warning card.
class TrashConfirmLayer : public QWidget {
    Q_OBJECT

public:
    TrashConfirmLayer(AppState &app, QWidget *parent = nullptr);
    // The item the confirmation names, if it is listed.
    std::optional<LibraryItem> pending() const;
    InfoCard *card() const { return m_card; }
    StyledButton *cancelButton() const { return m_cancel; }
    StyledButton *confirmButton() const { return m_confirm; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    AppState &m_app;
    QPointer<InfoCard> m_card;
    StyledButton *m_cancel = nullptr;
    StyledButton *m_confirm = nullptr;
};

// The projects pane: title and count, search, order, layout, the error card, and the projects (or the
// "No recordings yet" and no-match cards), with the Trash confirmation above. Reloads the library when
// shown and closes its popups when left.
class LibraryView : public QWidget {
    Q_OBJECT

public:
    enum class Content { projects, noMatch, empty };

    LibraryView(AppState &app, QWidget *parent = nullptr);

    Content content() const;
    ProjectCanvas *canvas() const { return m_canvas; }
    ScreenTitle *screenTitle() const { return m_title; }
    LibSearchField *searchField() const { return m_search; }
    LibDropdown *sortMenu() const { return m_sort; }
    LibViewToggle *layoutToggle() const { return m_toggle; }
    LibraryErrorCard *errorCard() const { return m_error; }
    LibEmptyCard *noMatchCard() const { return m_noMatch; }
    LibEmptyCard *emptyCard() const { return m_empty; }
    TrashConfirmLayer *confirmLayer() const { return m_confirm; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    AppState &m_app;
    ScreenTitle *m_title;
    LibSearchField *m_search;
    LibDropdown *m_sort;
    LibViewToggle *m_toggle;
    LibraryErrorCard *m_error;
    QStackedWidget *m_stack;
    ProjectCanvas *m_canvas;
    TileScrollArea *m_scroll;
    LibEmptyCard *m_noMatch;
    LibEmptyCard *m_empty;
    TrashConfirmLayer *m_confirm;
};

} // namespace corvelle
