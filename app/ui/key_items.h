#pragma once

#include <QRectF>

#include <functional>

class QKeyEvent;
class QWidget;

namespace corvelle {

// The keyboard's place in a painted row or column of items that is one Tab stop (chips, navigation
// rows, segments): the focus ring goes round the item it is on, the arrow keys move it along, Space or
// Return presses that item. The owner forwards its focus-in and key events and says when its items
// moved.
class KeyItems {
public:
    struct Items {
        std::function<int()> count;
        std::function<QRectF(int)> rect; // in the owner's coordinates
        std::function<void(int)> press;
        std::function<int()> start; // where Tab lands; none: the first item
        double radius = 7;
    };

    // Makes `owner` a Tab stop whose ring follows the current item.
    KeyItems(QWidget *owner, Items items);

    int current() const { return m_current; }
    void focusIn();
    // True when the key was the items' own.
    bool keyPress(QKeyEvent *event);
    // The items changed: keep the place inside them and move the ring along.
    void refresh();

private:
    QWidget *m_owner;
    Items m_items;
    int m_current = 0;
};

} // namespace corvelle
