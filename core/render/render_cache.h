#pragma once

#include <QByteArray>
#include <QHash>

#include <list>
#include <mutex>
#include <optional>
#include <utility>

namespace corvelle {

// A small thread-safe least-recently-used map for drawn images that repeat across frames. The key
// must hold every input the value depends on; values are copied out (QImage copies share data).
template <typename Value> class BoundedCache {
public:
    explicit BoundedCache(int capacity)
        : m_capacity(capacity)
    {
    }

    std::optional<Value> find(const QByteArray &key)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_index.find(key);
        if (it == m_index.end())
            return std::nullopt;
        m_order.splice(m_order.begin(), m_order, it.value());
        return it.value()->second;
    }

    void insert(const QByteArray &key, Value value)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_index.find(key);
        if (it != m_index.end()) {
            it.value()->second = std::move(value);
            m_order.splice(m_order.begin(), m_order, it.value());
            return;
        }
        m_order.emplace_front(key, std::move(value));
        m_index.insert(key, m_order.begin());
        while (int(m_order.size()) > m_capacity) {
            m_index.remove(m_order.back().first);
            m_order.pop_back();
        }
    }

    int size()
    {
        std::lock_guard lock(m_mutex);
        return int(m_order.size());
    }

    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_index.clear();
        m_order.clear();
    }

private:
    using Entry = std::pair<QByteArray, Value>;
    int m_capacity;
    std::mutex m_mutex;
    std::list<Entry> m_order;
    QHash<QByteArray, typename std::list<Entry>::iterator> m_index;
};

} // namespace corvelle
