#pragma once

#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QThreadPool>

#include <memory>
#include <utility>

namespace corvelle {

// Runs blocking work on the global thread pool and hands its result to `done` on the thread of
// `receiver` (the GUI thread), dropping every result but that of the newest request. The work never
// touches the receiver; once the owner calls cancel() (from its destructor), nothing more is
// posted, so a listing that outlives its list is simply thrown away.
class LatestResult
{
public:
    LatestResult() : m_state(std::make_shared<State>()) {}
    ~LatestResult() { cancel(); }
    LatestResult(const LatestResult &) = delete;
    LatestResult &operator=(const LatestResult &) = delete;

    template<typename Work, typename Done>
    void run(QObject *receiver, Work work, Done done)
    {
        quint64 generation = 0;
        {
            QMutexLocker lock(&m_state->mutex);
            generation = ++m_state->generation;
        }
        std::shared_ptr<State> state = m_state;
        QThreadPool::globalInstance()->start([state, generation, receiver, work = std::move(work),
                                              done = std::move(done)]() mutable {
            auto result = work();
            QMutexLocker lock(&state->mutex);
            if (state->cancelled || state->generation != generation)
                return;
            QMetaObject::invokeMethod(
                receiver,
                [state, generation, done = std::move(done), result = std::move(result)]() mutable {
                    {
                        QMutexLocker lock(&state->mutex);
                        if (state->cancelled || state->generation != generation)
                            return;
                    }
                    done(std::move(result));
                },
                Qt::QueuedConnection);
        });
    }

    void cancel()
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->cancelled = true;
    }

private:
    struct State {
        QMutex mutex;
        quint64 generation = 0;
        bool cancelled = false;
    };
    std::shared_ptr<State> m_state;
};

} // namespace corvelle
