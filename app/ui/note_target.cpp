/*
 * Stores a widget's design-note names as dynamic properties; each call replaces the value set
 * before.
 */
#include "app/ui/note_target.h"

#include <QVariantHash>
#include <QWidget>

namespace corvelle::NoteTarget {

void set(QWidget *widget, const QString &name)
{
    widget->setProperty(nameProperty, name);
}

void setRects(QWidget *widget, const QHash<QString, QRectF> &rects)
{
    QVariantHash hash;
    // Each rect becomes a QVariant of its own, so the property reads back as a plain QVariantHash.
    for (auto it = rects.cbegin(); it != rects.cend(); ++it)
        hash.insert(it.key(), it.value());
    widget->setProperty(rectsProperty, hash);
}

} // namespace corvelle::NoteTarget
