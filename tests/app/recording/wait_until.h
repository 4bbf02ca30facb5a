#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace corvelle::test {

// Turns the event loop until `done` holds or `timeoutMs` passed; returns whether it holds.
template <typename Predicate> bool waitUntil(Predicate done, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

} // namespace corvelle::test
