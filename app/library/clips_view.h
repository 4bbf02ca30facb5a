#pragma once

#include "app/library/tile_grid.h"
#include "app/state/app_state.h"
#include "app/ui/popup_surface.h"

#include <QPointer>
#include <QWidget>

class QStackedWidget;

namespace corvelle {

class AddPopup;
class LibDropdown;
class LibEmptyCard;
class LibSearchField;
class LibSegmented;
class LibViewToggle;
class LibraryErrorCard;
class ReplacePopup;
class ScreenTitle;
class StyledButton;

// Every clip of the library as one painted grid or list: the thumbnail, name, day and length, which
// projects use it, and the "Replace" (for used clips) and "Add to project" buttons, whose popups hang
// under the tile. No hover look, no drag source, no context menu.
class ClipCanvas : public TileCanvas {
    Q_OBJECT

public:
    enum class Button { replace, add };

    ClipCanvas(AppState &app, QWidget *parent = nullptr);

    const QList<ClipEntry> &entries() const { return m_entries; }
    void setEntries(const QList<ClipEntry> &entries, bool asList);
    int indexOf(const QUuid &clip) const;

    QRectF thumbRect(int index) const;
    QRectF buttonRect(int index, Button button) const;
    bool isOpen(int index) const;

    void pressReplace(int index);
    void pressAdd(int index);

    PopupSurface *replaceSurface() const { return m_replace.surface; }
    PopupSurface *addSurface() const { return m_add.surface; }
    ReplacePopup *replacePopup() const;
    AddPopup *addPopup() const;

protected:
    double tileHeight(bool list, double width) const override;
    void paintTile(QPainter &painter, int index, const QRectF &rect) override;
    bool event(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Hit {
        int index = -1;
        Button button = Button::add;
        bool operator==(const Hit &) const = default;
    };
    Hit buttonAt(const QPointF &pos) const;
    struct Slot {
        QPointer<PopupSurface> surface;
        QUuid clip;
    };
    void syncPopup();
    // Builds, moves or drops one popup; returns the bottom of its box, or 0.
    double syncSlot(Slot &slot, const std::optional<QUuid> &open, bool replace);

    AppState &m_app;
    LibraryUIState &m_ui;
    QList<ClipEntry> m_entries;
    Hit m_hover;
    Hit m_pressed;
    Slot m_replace;
    Slot m_add;
};

// The clips pane: "All clips" and its count, the filter, search, order and layout, the error card and
// the clips (or the "No clips yet" and no-match cards). Reloads the library when shown and closes its
// popups when left.
class ClipsView : public QWidget {
    Q_OBJECT

public:
    enum class Content { clips, noMatch, empty };

    ClipsView(AppState &app, QWidget *parent = nullptr);

    Content content() const;
    QList<ClipEntry> filteredEntries() const;
    ClipCanvas *canvas() const { return m_canvas; }
    ScreenTitle *screenTitle() const { return m_title; }
    LibSegmented *filterControl() const { return m_filter; }
    LibSearchField *searchField() const { return m_search; }
    LibDropdown *sortMenu() const { return m_sort; }
    LibViewToggle *layoutToggle() const { return m_toggle; }
    LibraryErrorCard *errorCard() const { return m_error; }
    LibEmptyCard *noMatchCard() const { return m_noMatch; }
    StyledButton *noMatchButton() const { return m_noMatchButton; }
    LibEmptyCard *emptyCard() const { return m_empty; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void refresh();

    AppState &m_app;
    ScreenTitle *m_title;
    LibSegmented *m_filter;
    LibSearchField *m_search;
    LibDropdown *m_sort;
    LibViewToggle *m_toggle;
    LibraryErrorCard *m_error;
    QStackedWidget *m_stack;
    ClipCanvas *m_canvas;
    LibEmptyCard *m_noMatch;
    StyledButton *m_noMatchButton;
    LibEmptyCard *m_empty;
};

} // namespace corvelle
