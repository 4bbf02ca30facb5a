#pragma once

#include "app/ui/key_items.h"
#include "app/window/shell_nav.h"

#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace corvelle {

// The base of the painted navigation columns (library column, icon rail, folded sidebar): a list of
// clickable rects, each with an action and an ordinary tool tip, laid out by the subclass and
// re-derived from the central state on its change signals. A click runs the action of the rect it
// was pressed and released in. Tab reaches the column as one stop; the arrow keys walk the ring along
// its entries and Space or Return runs the one it is on.
class NavList : public QWidget
{
    Q_OBJECT

public:
    struct Entry {
        QString id; // what tests and design notes name it by
        QRectF rect;
        std::function<void()> action;
        QString toolTip;
        std::optional<TipText> boardTip;
    };

    explicit NavList(QWidget *parent = nullptr);

    const QList<Entry> &entries() const { return m_entries; }
    const Entry *entry(const QString &id) const;
    // Runs the entry's action, as a click would.
    void trigger(const QString &id);
    // The board-tip hotspots, one per entry with a tip, in entry order.
    QList<QWidget *> tipHotspots() const { return m_tips.widgets(); }

protected:
    // Fills m_entries for the current size and state.
    virtual void relayout() = 0;
    void refresh();

    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

    QList<Entry> m_entries;

private:
    void relayoutAndTips();
    ShellNav::TipHotspots m_tips{ this };
    int entryAt(const QPointF &point) const;
    int m_pressed = -1;
    KeyItems m_keys;
};

} // namespace corvelle
