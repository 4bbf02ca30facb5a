#include "app/ui/note_target.h"

#include <QVariant>
#include <QWidget>

namespace corvelle::ShellNav {

namespace {

const char *const noteNameProperty = "corvelleNoteTarget";
const char *const noteRectsProperty = "corvelleNoteTargets";

struct Collected {
    QList<std::pair<QString, QRectF>> ordered;
    QHash<QString, qsizetype> index;

    void put(const QString &name, const QRectF &rect)
    {
        if (rect.isEmpty())
            return;
        const auto at = index.constFind(name);
        if (at != index.cend()) {
            ordered[*at].second = rect;
            return;
        }
        index.insert(name, ordered.size());
        ordered.append({ name, rect });
    }
};

void collect(const QWidget *root, const QWidget *widget, const QRectF &ancestors, Collected &out)
{
    const QRectF own(widget->mapTo(root, QPoint(0, 0)), widget->size());
    const QRectF visible = own.intersected(ancestors);
    const QString name = widget->property(noteNameProperty).toString();
    if (!name.isEmpty())
        out.put(name, visible);
    const QVariantHash rects = widget->property(noteRectsProperty).toHash();
    for (auto it = rects.cbegin(); it != rects.cend(); ++it)
        out.put(it.key(), it.value().toRectF().translated(own.topLeft()).intersected(visible));
    for (const QObject *child : widget->children()) {
        const auto *w = qobject_cast<const QWidget *>(child);
        if (w && !w->isWindow() && w->isVisibleTo(root))
            collect(root, w, visible, out);
    }
}

} // namespace

void setNoteTarget(QWidget *widget, const QString &name)
{
    widget->setProperty(noteNameProperty, name);
}

void setNoteTargets(QWidget *widget, const QHash<QString, QRectF> &rects)
{
    QVariantHash value;
    for (auto it = rects.cbegin(); it != rects.cend(); ++it)
        value.insert(it.key(), it.value());
    widget->setProperty(noteRectsProperty, value);
}

QList<std::pair<QString, QRectF>> orderedNoteTargets(const QWidget *root)
{
    Collected out;
    if (root)
        collect(root, root, QRectF(QPointF(0, 0), root->size()), out);
    return out.ordered;
}

QHash<QString, QRectF> noteTargets(const QWidget *root)
{
    QHash<QString, QRectF> out;
    for (const auto &[name, rect] : orderedNoteTargets(root))
        out.insert(name, rect);
    return out;
}

} // namespace corvelle::ShellNav
