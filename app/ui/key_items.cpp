/*
 * Keeps an index into items that the owner holds, reaching them only through the callbacks. The
 * ring asks for its rectangle from that index, so each move ends in FocusRing::refresh.
 */
#include "app/ui/key_items.h"

#include "app/ui/focus_ring.h"

#include <QKeyEvent>
#include <QWidget>

#include <algorithm>

namespace corvelle {

KeyItems::KeyItems(QWidget *owner, Items items)
    : m_owner(owner)
    , m_items(std::move(items))
{
    owner->setFocusPolicy(Qt::TabFocus);
    FocusRing::Shape ring;
    // The function captures this object, so it must stay at its address for as long as the owner's
    // ring can be asked for.
    ring.rect = [this] { return m_items.count() > 0 ? m_items.rect(m_current) : QRectF(); };
    ring.radius = m_items.radius;
    FocusRing::setShape(owner, ring);
}

void KeyItems::focusIn()
{
    m_current = m_items.start ? m_items.start() : 0;
    refresh();
}

bool KeyItems::keyPress(QKeyEvent *event)
{
    // Arrows and Enter on the keypad carry KeypadModifier; with another modifier the key is left
    // to others.
    if (event->modifiers() & ~Qt::KeypadModifier)
        return false;
    const int count = m_items.count();
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down: {
        const bool back = event->key() == Qt::Key_Left || event->key() == Qt::Key_Up;
        // At item 0, Left clamps -1 back to 0 and the key still counts as used. With no items the
        // upper bound is 0, since clamp needs it not below the lower.
        m_current = std::clamp(m_current + (back ? -1 : 1), 0, std::max(0, count - 1));
        FocusRing::refresh(m_owner);
        return true;
    }
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_current >= 0 && m_current < count && m_items.press)
            m_items.press(m_current);
        return true;
    default:
        return false;
    }
}

void KeyItems::refresh()
{
    m_current = std::clamp(m_current, 0, std::max(0, m_items.count() - 1));
    FocusRing::refresh(m_owner);
}

} // namespace corvelle
