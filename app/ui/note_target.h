#pragma once

#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>

#include <utility>

class QWidget;

namespace corvelle::ShellNav {

// Design-notes element names. A widget names itself (the whole widget) or named sub-rects of itself;
// tagging changes neither layout nor hit testing. Any view may tag itself, so this sits below the views.
void setNoteTarget(QWidget *widget, const QString &name);
void setNoteTargets(QWidget *widget, const QHash<QString, QRectF> &rects);

// Every visible tag under `root` in `root`'s coordinates, depth first in child (stacking) order: each
// name at its first appearance, a later widget's rect with the same name replacing it in place. Rects are
// clipped to their ancestors' rects (a section scrolled out of its scroll area has none left) and empty
// ones are dropped.
QList<std::pair<QString, QRectF>> orderedNoteTargets(const QWidget *root);
QHash<QString, QRectF> noteTargets(const QWidget *root);

} // namespace corvelle::ShellNav
