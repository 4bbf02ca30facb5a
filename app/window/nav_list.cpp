/*
 * Turns pointer, keyboard and tool tip input over a list of painted rects into entry actions. A
 * subclass fills m_entries in relayout(), and relayoutAndTips() then hands the new rects to the
 * key ring and the tip hotspots, on a resize as well as on refresh(). Clicks and keys both end in
 * trigger(), which finds the entry by its id.
 */
#include "app/window/nav_list.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolTip>

namespace corvelle {

NavList::NavList(QWidget *parent)
    : QWidget(parent)
    // One Tab stop walked by the arrow keys.
    , m_keys(this,
          { [this] { return int(m_entries.size()); }, [this](int i) { return m_entries.value(i).rect; },
              [this](int i) {
                  // The check guards m_entries[i], which must not be read past the end; value(i)
                  // above returns an empty entry there instead.
                  if (i < m_entries.size())
                      trigger(m_entries[i].id);
              },
              {}, 7 })
{
}

const NavList::Entry *NavList::entry(const QString &id) const
{
    for (const Entry &e : m_entries) {
        if (e.id == id)
            return &e;
    }
    return nullptr;
}

void NavList::trigger(const QString &id)
{
    if (const Entry *e = entry(id); e && e->action) {
        const auto action = e->action; // the action may relayout
        action();
    }
}

void NavList::refresh()
{
    relayoutAndTips();
    update();
}

void NavList::relayoutAndTips()
{
    relayout();
    // The key callbacks read m_entries, so this has to follow relayout().
    m_keys.refresh();
    QList<std::pair<QRectF, TipText>> tips;
    for (const Entry &e : std::as_const(m_entries)) {
        if (e.boardTip)
            tips.append({ e.rect, *e.boardTip });
    }
    m_tips.set(tips);
}

int NavList::entryAt(const QPointF &point) const
{
    // Where rects overlap or share an edge, the entry with the lower index wins.
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].rect.contains(point))
            return i;
    }
    return -1;
}

bool NavList::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int index = entryAt(help->pos());
        if (index >= 0 && !m_entries[index].toolTip.isEmpty())
            QToolTip::showText(help->globalPos(), m_entries[index].toolTip, this, m_entries[index].rect.toRect());
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void NavList::resizeEvent(QResizeEvent *)
{
    relayoutAndTips();
}

void NavList::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    m_keys.focusIn();
}

void NavList::keyPressEvent(QKeyEvent *event)
{
    if (!m_keys.keyPress(event))
        QWidget::keyPressEvent(event);
}

void NavList::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton ? entryAt(event->position()) : -1;
}

void NavList::mouseReleaseEvent(QMouseEvent *event)
{
    const int pressed = m_pressed;
    m_pressed = -1;
    // entryAt() returns only current indices, so the match also proves that pressed is still in
    // range if the list was laid out again since the press.
    if (pressed >= 0 && event->button() == Qt::LeftButton && entryAt(event->position()) == pressed)
        trigger(m_entries[pressed].id);
}

} // namespace corvelle
