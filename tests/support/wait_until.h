#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace corvelle::test {

// Turns the event loop until `done` holds or `timeoutMs` pass; whether it held.
template <typename Done>
bool waitUntil(Done done, int timeoutMs = 10000)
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
