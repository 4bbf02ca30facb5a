/*
 * Runs a callback once straight away, then on each upToDateChanged signal through a guarded
 * pointer; an empty callback makes no connection and yields an invalid one.
 */
#include "app/state/observing_updater.h"

#include "app/state/updater.h"

#include <QPointer>

namespace corvelle {

QMetaObject::Connection observeUpdater(
    Updater &updater, QObject *context, std::function<void(Updater &)> content)
{
    if (!content)
        return {};
    content(updater);
    QPointer<Updater> observed(&updater);
    return QObject::connect(&updater, &Updater::upToDateChanged, context, [observed, content] {
        if (observed)
            content(*observed);
    });
}

} // namespace corvelle
