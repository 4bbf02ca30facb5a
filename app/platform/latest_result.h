#pragma once

#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <utility>

namespace corvelle {

// Runs blocking work on the global thread pool and hands its result to `done` on the thread of
// `receiver` (the GUI thread), dropping every result but that of the newest request. At most one
// piece of work runs at a time: requests made meanwhile collapse into one run after it, so a burst
// of requests costs two listings, not one each. The work never touches the receiver; once the owner
// calls cancel() (from its destructor), nothing more is posted or started.
class LatestResult {
public:
    LatestResult()
        : m_state(std::make_shared<State>())
    {
    }
    ~LatestResult() { cancel(); }
    LatestResult(const LatestResult &) = delete;
    LatestResult &operator=(const LatestResult &) = delete;

    template <typename Work, typename Done> void run(QObject *receiver, Work work, Done done)
    {
        std::shared_ptr<State> state = m_state;
        QMutexLocker lock(&state->mutex);
        const quint64 generation = ++state->generation;
        std::function<void()> task
            = [state, generation, receiver, work = std::move(work), done = std::move(done)]() mutable {
                  auto result = work();
                  QMutexLocker lock(&state->mutex);
                  if (!state->cancelled && state->generation == generation)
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
                  startNext(*state);
              };
        if (state->running) {
            state->next = std::move(task);
            return;
        }
        state->running = true;
        QThreadPool::globalInstance()->start(std::move(task));
    }

    void cancel()
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->cancelled = true;
        m_state->next = nullptr;
    }

private:
    struct State {
        QMutex mutex;
        quint64 generation = 0;
        bool cancelled = false;
        bool running = false;
        std::function<void()> next;
    };

    // Called with the mutex held, when a run ends.
    static void startNext(State &state)
    {
        if (state.cancelled || !state.next) {
            state.running = false;
            state.next = nullptr;
            return;
        }
        QThreadPool::globalInstance()->start(std::exchange(state.next, nullptr));
    }

    std::shared_ptr<State> m_state;
};

} // namespace corvelle
