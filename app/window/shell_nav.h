#pragma once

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

// What the navigation views (top bar, sidebars, rails) share: the two auxiliary windows they open, the
// symbol painting, and the design-notes names they tag themselves with.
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

// Design-notes element names. A widget names itself (the whole widget) or named sub-rects of itself;
// noteTargets collects every visible one under `root` in `root`'s coordinates, a later widget in
// child order winning over an earlier one with the same name.
void setNoteTarget(QWidget *widget, const QString &name);
void setNoteTargets(QWidget *widget, const QHash<QString, QRectF> &rects);
QHash<QString, QRectF> noteTargets(const QWidget *root);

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
