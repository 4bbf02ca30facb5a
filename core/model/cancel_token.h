#pragma once

#include <atomic>
#include <memory>

namespace corvelle {

// A cancellation flag shared between the owner of long work and the work itself. cancel() may be
// called from any thread; the work reads isCancelled() at every turn of its loops. Copies share the flag.
class CancelToken {
public:
    CancelToken()
        : m_flag(std::make_shared<std::atomic<bool>>(false))
    {
    }

    void cancel() const noexcept { m_flag->store(true, std::memory_order_release); }
    bool isCancelled() const noexcept { return m_flag->load(std::memory_order_acquire); }

private:
    std::shared_ptr<std::atomic<bool>> m_flag;
};

} // namespace corvelle
