/*
 * Builds a Tab order by recursion over the widget tree and moves the focus along it. chain()
 * gathers a scope's children that lead to a stop, order() sorts them by geometry with the help of
 * cut(), and visit() appends a widget before handing its own children back to order(). One Walk
 * carries the result through the recursion. Nothing is kept between calls, so move() follows the
 * layout as it stands at that moment.
 */
#include "app/ui/focus_order.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollArea>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace corvelle::FocusOrder {

namespace {

const char scopeProperty[] = "corvelle.focusScope";

// Edges this close count as apart: neighbours that touch or overlap by a hair still read as separate.
constexpr int slack = 2;

struct Walk {
    const QWidget *including;
    QList<QWidget *> out;
};

// A scrolling column is no stop of its own: Tab goes to what it holds and scrolls that into view.
bool takesTab(const QWidget *widget)
{
    // Qt::TabFocus is a single bit that StrongFocus and WheelFocus also contain, hence the mask. A
    // widget with a focus proxy is skipped because setFocus() on it would land on the proxy.
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && !widget->focusProxy()
        && widget->width() > 0 && widget->height() > 0 && !qobject_cast<const QScrollArea *>(widget);
}

bool shown(const QWidget *widget)
{
    // isHidden() tells of the widget's own state and not its ancestors', so a chain can be built
    // before the window is on screen.
    return !widget->isWindow() && !widget->isHidden();
}

void visit(QWidget *widget, Walk &walk);

// Whether anything under `widget` (itself included) goes into the chain.
bool holdsStops(const QWidget *widget, const Walk &walk)
{
    if (widget == walk.including || takesTab(widget))
        return true;
    for (QObject *child : widget->children()) {
        const auto *w = qobject_cast<const QWidget *>(child);
        if (w && shown(w) && holdsStops(w, walk))
            return true;
    }
    return false;
}

// The groups of `items` that lines no item crosses separate: vertical lines along x (`alongX`), else
// horizontal lines along y; each group in order.
QList<QList<QWidget *>> cut(QList<QWidget *> items, bool alongX)
{
    const auto start = [alongX](const QWidget *w) { return alongX ? w->geometry().left() : w->geometry().top(); };
    // Left plus width, not QRect::right(), which lies one pixel short of the real edge.
    const auto end = [alongX](const QWidget *w) {
        return alongX ? w->geometry().left() + w->width() : w->geometry().top() + w->height();
    };
    std::stable_sort(items.begin(), items.end(), [&](const QWidget *a, const QWidget *b) { return start(a) < start(b); });
    QList<QList<QWidget *>> groups;
    int reach = 0;
    for (QWidget *item : items) {
        // Spans 0–20, 19–40 and 30–50 give two groups: 19 >= 20 - 2 opens a second one, while 30 <
        // 40 - 2 stays in it and moves reach to 50.
        if (groups.isEmpty() || start(item) >= reach - slack) {
            groups.append(QList<QWidget *>());
            reach = end(item);
        } else {
            // A short item beside a long one must not pull the reach back, or a later item would
            // be cut off from the long one it overlaps.
            reach = std::max(reach, end(item));
        }
        groups.last().append(item);
    }
    return groups;
}

void order(const QList<QWidget *> &items, Walk &walk)
{
    if (items.size() > 1) {
        // Rows are tried before columns. Each group of a successful cut is smaller than `items`,
        // so the recursion ends.
        for (const bool alongX : { false, true }) {
            const QList<QList<QWidget *>> groups = cut(items, alongX);
            if (groups.size() > 1) {
                for (const QList<QWidget *> &group : groups)
                    order(group, walk);
                return;
            }
        }
    }
    QList<QWidget *> rest = items;
    std::stable_sort(rest.begin(), rest.end(), [](const QWidget *a, const QWidget *b) {
        const QRect ga = a->geometry();
        const QRect gb = b->geometry();
        return ga.top() != gb.top() ? ga.top() < gb.top() : ga.left() < gb.left();
    });
    for (QWidget *item : rest)
        visit(item, walk);
}

void visit(QWidget *widget, Walk &walk)
{
    if (widget == walk.including || takesTab(widget))
        walk.out.append(widget);
    QList<QWidget *> children;
    for (QObject *child : widget->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        // Children without a stop are left out before the cut; a decorative widget spanning
        // several rows would otherwise block the lines between them.
        if (w && shown(w) && holdsStops(w, walk))
            children.append(w);
    }
    order(children, walk);
}

} // namespace

QList<QWidget *> chain(const QWidget *scope, const QWidget *including)
{
    Walk walk { including, {} };
    QList<QWidget *> children;
    for (QObject *child : scope->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (w && shown(w) && holdsStops(w, walk))
            children.append(w);
    }
    order(children, walk);
    return walk.out;
}

bool opensMenu(const QKeyEvent &event)
{
    // Enter on the numeric keypad arrives with KeypadModifier, so that one modifier is let
    // through.
    if (event.modifiers() & ~Qt::KeypadModifier)
        return false;
    switch (event.key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}

void setScope(QWidget *widget)
{
    widget->setProperty(scopeProperty, true);
}

QWidget *scopeFor(QWidget *window)
{
    const auto isScope = [](const QWidget *w) { return w->property(scopeProperty).toBool() && w->isVisible(); };
    for (QWidget *w = QApplication::focusWidget(); w && w != window; w = w->parentWidget())
        if (w->window() == window && isScope(w))
            return w;
    // The focus stayed behind a scope that shows: the last one raised holds the keyboard.
    const QList<QWidget *> all = window->findChildren<QWidget *>();
    QWidget *top = nullptr;
    // The first scope found sets the parent, and only its later siblings can replace it. A scope
    // nested inside the pick therefore does not win over it.
    for (QWidget *w : all)
        if (isScope(w) && w->window() == window && (!top || w->parentWidget() == top->parentWidget()))
            top = w; // findChildren lists siblings in stacking order, the topmost last
    return top ? top : window;
}

bool move(QWidget *scope, bool next)
{
    QWidget *focus = QApplication::focusWidget();
    const bool inside = focus && scope->isAncestorOf(focus) && focus->isVisible();
    const QList<QWidget *> list = chain(scope, inside ? focus : nullptr);
    QList<QWidget *> stops;
    // A focused widget that Tab would not stop on is dropped from the stops but stays in `list`,
    // where it still marks the place to move on from.
    for (QWidget *w : list)
        if (w != focus || takesTab(w))
            stops.append(w);
    if (stops.isEmpty() || (stops.size() == 1 && stops.first() == focus))
        return false;
    QWidget *target = nullptr;
    // The scope itself is not in its chain, so a focus on it gives -1 too, and the move starts
    // from an end.
    const qsizetype at = inside ? list.indexOf(focus) : -1;
    if (at < 0) {
        target = next ? stops.first() : stops.last();
    } else {
        const qsizetype n = list.size();
        for (qsizetype step = 1; step <= n && !target; ++step) {
            // C++ keeps the sign in %, so n is added before the second %: with n = 4 and at = 0,
            // one step back is (-1 + 4) % 4 = 3.
            QWidget *candidate = list[((at + (next ? step : -step)) % n + n) % n];
            if (candidate != focus && takesTab(candidate))
                target = candidate;
        }
    }
    if (!target)
        return false;
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // Nested scroll areas are each scrolled, the innermost first.
    for (QWidget *w = target->parentWidget(); w && w != scope; w = w->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(w))
            area->ensureWidgetVisible(target, 8, 8);
    return true;
}

} // namespace corvelle::FocusOrder
