#pragma once

#include "app/state/app_state.h"
#include "app/ui/sheet_overlay.h"

#include <QPointer>

#include <QWidget>

namespace corvelle {

class LibSearchField;
class StyledButton;
class WrappedText;

// The chooser's list: one painted 52-px row per candidate (thumbnail, name, usage line, day and
// length), the accent wash under the pointer; a click picks the row.
class ChooseClipList : public QWidget {
    Q_OBJECT

public:
    static constexpr double rowHeight = 52;
    static constexpr double rowSpacing = 4;

    explicit ChooseClipList(QWidget *parent = nullptr);
    void setEntries(const QList<ClipEntry> &entries);
    const QList<ClipEntry> &entries() const { return m_entries; }
    QRectF rowRect(int index) const;
    int rowAt(const QPointF &pos) const;

Q_SIGNALS:
    void picked(const ClipEntry &entry);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QList<ClipEntry> m_entries;
    int m_hover = -1;
};

// The sheet that picks the clip replacing `request.clipID` in `request.projects`: "Choose a clip", its
// subtitle, a name search of its own, the other clips of the library and "Cancel". Picking a row closes
// the sheet and replaces the clip through the central state.
class ChooseClipSheet : public QWidget {
    Q_OBJECT

public:
    ChooseClipSheet(AppState &app, const LibraryUIState::ChooseRequest &request, QWidget *parent = nullptr);

    const LibraryUIState::ChooseRequest &request() const { return m_request; }
    QList<ClipEntry> candidates() const;
    QString subtitle() const;
    LibSearchField *searchField() const { return m_search; }
    ChooseClipList *list() const { return m_list; }
    bool showsNoOtherClips() const;
    StyledButton *cancelButton() const { return m_cancel; }

    void pick(const ClipEntry &entry);
    void cancel();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    AppState &m_app;
    LibraryUIState::ChooseRequest m_request;
    LibSearchField *m_search;
    ChooseClipList *m_list;
    QWidget *m_noOther;
    StyledButton *m_cancel;
};

// The chooser's host over the main window: shown while a replacement request is pending on the clips
// or editor pane, a new sheet for every request.
class ChooseClipOverlay : public SheetOverlay {
    Q_OBJECT

public:
    ChooseClipOverlay(AppState &app, QWidget *parent);
    ChooseClipSheet *sheet() const { return m_sheet; }

private:
    void refresh();

    AppState &m_app;
    QPointer<ChooseClipSheet> m_sheet;
    QUuid m_requestID;
};

} // namespace corvelle
