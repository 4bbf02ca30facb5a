#pragma once

#include "app/ui/note_target.h" // the design-notes tags, which views below the window set too

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;
class QWidget;

#include <functional>

namespace corvelle {

class AppState;

// What the navigation views (top bar, sidebars, rails) share: the two auxiliary windows they open and the
// symbol painting (the design-notes tags are in app/ui/note_target.h).
// What a control's board tip shows (title, key caps, hint); the board-tip layer reads it from the
// control's hit rect.
struct TipText {
    QString title;
    QStringList keys;
    QString hint;
    bool operator==(const TipText &) const = default;
};

namespace ShellNav {

// Opens or brings forward the presets window ("presets", 460 x 700, at least 400 x 420) and the
// settings window ("settings", 780 x 700, at least 640 x 480). Neither changes the pane.
void openPresets(AppState &app);
void openSettings(AppState &app);

// Symbol `name`, `side` px square, tinted, centred on `centre`.
void paintSymbol(QPainter &painter, const QString &name, QPointF centre, double side, const QColor &color,
                 double devicePixelRatio);

// Board tips follow widgets (hover enter and leave, the widget's rect as the anchor) while these
// views paint their controls. So each tip-bearing rect gets an invisible child widget, a hotspot,
// that the tip layer attaches to through the one registered attacher; the hotspot ignores every
// mouse event, so clicks and drags reach the painted view as before.
using TipAttacher = std::function<void(QWidget *hotspot, const TipText &tip)>;
void setTipAttacher(TipAttacher attacher);

class TipHotspots
{
public:
    explicit TipHotspots(QWidget *owner)
        : m_owner(owner)
    {
    }
    // One hotspot per rect, in order; a hotspot whose tip changes is made anew.
    void set(const QList<std::pair<QRectF, TipText>> &tips);
    QList<QWidget *> widgets() const;

private:
    QWidget *m_owner;
    QList<std::pair<QPointer<QWidget>, TipText>> m_hotspots;
};

} // namespace ShellNav
} // namespace corvelle
