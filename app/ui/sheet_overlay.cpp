/*
 * Keeps a dimming layer fitted to its parent and its content centred, and holds mouse presses and
 * keys while shown. An event filter on the parent and the content feeds size changes into place(),
 * and showEvent() refits and raises the sheet each time it appears.
 */
#include "app/ui/sheet_overlay.h"

#include "app/ui/focus_order.h"

#include <QKeyEvent>
#include <QPainter>

namespace corvelle {

SheetOverlay::SheetOverlay(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    FocusOrder::setScope(this);
    setAttribute(Qt::WA_NoMousePropagation);
    // The parent is used without a check, so it must not be null.
    parent->installEventFilter(this);
    setGeometry(parent->rect());
}

void SheetOverlay::setContent(QWidget *content)
{
    m_content = content;
    content->setParent(this);
    content->installEventFilter(this);
    place();
}

bool SheetOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        place();
    } else if (watched == m_content
        && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void SheetOverlay::setVisible(bool visible)
{
    // show() also comes through here. The condition is asked at the time of the call; a later
    // change of the flag needs another setVisible() to take effect.
    QWidget::setVisible(visible && (!m_shownWhile || m_shownWhile()));
}

void SheetOverlay::place()
{
    if (!m_content)
        return;
    // Takes the content's current size and does not resize it: content 400 wide in an 800 sheet
    // sits at x = 200, and content larger than the sheet overhangs on both sides.
    const QSize size = m_content->size();
    m_content->move((width() - size.width()) / 2, (height() - size.height()) / 2);
}

void SheetOverlay::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), QColor(0, 0, 0, qRound(255 * dimOpacity)));
}

void SheetOverlay::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void SheetOverlay::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && event->modifiers() == Qt::NoModifier) {
        if (m_defaultAction)
            m_defaultAction();
        return;
    }
    // Nothing below the sheet takes keys while it is shown.
    event->accept();
}

bool SheetOverlay::focusNextPrevChild(bool next)
{
    // Hiding hands the focus on from here: the window finds it a place outside.
    if (!isVisible())
        return QWidget::focusNextPrevChild(next);
    // Tab stays inside the sheet, in its reading order.
    FocusOrder::move(this, next);
    return true;
}

void SheetOverlay::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    setGeometry(parentWidget()->rect());
    place();
    raise();
    // A control inside the sheet that already has the focus keeps it; otherwise, also when there
    // is no focus widget, the sheet takes it so that keys reach keyPressEvent().
    if (!isAncestorOf(focusWidget()))
        setFocus(Qt::OtherFocusReason);
}

} // namespace corvelle
