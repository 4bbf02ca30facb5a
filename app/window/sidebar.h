#pragma once

#include "app/state/app_state.h"
#include "app/ui/key_items.h"
#include "app/window/shell_nav.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QWidget>

namespace corvelle {

// Whole minutes and seconds, "%02d:%02d", of a duration rounded half away from zero; minutes grow
// past two digits. Non-finite or out-of-range durations give "00:00".
QString sidebarDurationText(double seconds);

// The full navigation column beside the record, presets and settings panes: recent projects (with the
// empty-state card), the three newest clips (drag sources of the clip payload), the two library
// buttons, and the presets and settings entries. One painted widget that hit-tests its rows; it keeps
// nothing but the thumbnails it has read and recomputes its rows from AppState on every change.
class Sidebar : public QWidget
{
    Q_OBJECT

public:
    enum class Kind { projectRow, allProjects, clipRow, allClips, presets, settings };
    struct Item {
        Kind kind;
        int index = -1; // of the project or clip row
        QRectF rect;
    };

    explicit Sidebar(AppState &app, QWidget *parent = nullptr);

    // Newest recording first, equal instants in library order, at most 3.
    static QList<ClipEntry> recentClips(const QList<ClipEntry> &entries);

    QList<Item> items() const { return m_items; }
    // The project row that is the open project, or -1.
    int currentProjectRow() const;
    QList<LibraryItem> projectRows() const { return m_projects; }
    QList<ClipEntry> clipRows() const { return m_clips; }
    QString dateText(const ClipEntry &entry) const;
    QList<QWidget *> tipHotspots() const { return m_tips.widgets(); }
    static std::optional<TipText> boardTip(Kind kind);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QList<Item> pressable() const;
    void refresh();
    void relayout();
    const Item *itemAt(const QPointF &point) const;
    void activate(const Item &item);
    QImage thumbnail(const ClipEntry &entry);

    AppState &m_app;
    QList<LibraryItem> m_projects;
    QList<ClipEntry> m_clips;
    QList<Item> m_items;
    QRectF m_emptyCard;
    QRectF m_hint;
    QRectF m_divider;
    QRectF m_footnote;
    QHash<QUuid, QImage> m_thumbnails;
    QPointF m_pressPoint;
    int m_pressed = -1;
    ShellNav::TipHotspots m_tips{ this };
    KeyItems m_keys;
};

} // namespace corvelle
