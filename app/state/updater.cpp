/*
 * Carries the update checker's verdict to the upToDate flag. The checker calls the delegate,
 * post() queues the verdict to the application's thread, and onResult passes it to setUpToDate(),
 * which signals only real changes.
 */
#include "app/state/updater.h"

#include <QCoreApplication>
#include <QPointer>

namespace corvelle {

void Updater::Delegate::didFindValidUpdate()
{
    post(false);
}

void Updater::Delegate::didNotFindUpdate()
{
    post(true);
}

void Updater::Delegate::post(bool upToDate)
{
    // The queued call holds a weak reference, so a verdict still waiting when the delegate dies is
    // dropped instead of keeping it alive.
    const std::weak_ptr<Delegate> self = weak_from_this();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, upToDate] {
            const std::shared_ptr<Delegate> delegate = self.lock();
            if (delegate && delegate->onResult)
                delegate->onResult(upToDate);
        },
        Qt::QueuedConnection);
}

Updater::Updater(bool startingUpdater, UpdateController::Options options, QObject *parent)
    : QObject(parent)
    , m_delegate(std::make_shared<Delegate>())
{
    m_controller = std::make_unique<UpdateController>(startingUpdater, m_delegate, std::move(options));
    // Set after the checker exists, which is early enough: its constructor only arms a timer.
    m_delegate->onResult = [wrapper = QPointer<Updater>(this)](bool upToDate) {
        if (wrapper)
            wrapper->setUpToDate(upToDate);
    };
}

Updater::~Updater() = default;

void Updater::setUpToDate(bool upToDate)
{
    if (upToDate == m_upToDate)
        return;
    m_upToDate = upToDate;
    Q_EMIT upToDateChanged();
}

} // namespace corvelle
