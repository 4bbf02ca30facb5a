#pragma once

#include <QHash>
#include <QRectF>
#include <QString>

class QWidget;

namespace corvelle::NoteTarget {

// The design-notes names a widget carries (the whole widget, or named sub-rects of it), as dynamic
// properties so that views below the window's floor can tag themselves; the window collects them.
inline constexpr const char *nameProperty = "corvelleNoteTarget";
inline constexpr const char *rectsProperty = "corvelleNoteTargets";

void set(QWidget *widget, const QString &name);
void setRects(QWidget *widget, const QHash<QString, QRectF> &rects);

} // namespace corvelle::NoteTarget
