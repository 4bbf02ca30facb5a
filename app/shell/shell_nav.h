#pragma once

#include <QColor>
#include <QHash>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;
class QWidget;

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

} // namespace ShellNav
} // namespace corvelle
