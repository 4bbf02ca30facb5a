#pragma once

#include <optional>
#include <type_traits>
#include <utility>

namespace corvelle {

// An optional value kept on the heap behind one pointer: 8 bytes where std::optional<QString> takes 32.
// For fields that are nearly always absent in records kept by the million (an input event's text, say).
// It reads and writes like std::optional<T> (absent, *, ->, value_or, reset, ==) and converts to and
// from it; copies copy the value.
template <typename T> class CompactOptional {
public:
    using value_type = T;

    CompactOptional() noexcept = default;
    CompactOptional(std::nullopt_t) noexcept { }
    template <typename U = T,
        typename = std::enable_if_t<std::is_constructible_v<T, U &&>
            && !std::is_same_v<std::remove_cvref_t<U>, CompactOptional>
            && !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t>
            && !std::is_same_v<std::remove_cvref_t<U>, std::optional<T>>>>
    CompactOptional(U &&value)
        : m_value(new T(std::forward<U>(value)))
    {
    }
    CompactOptional(const std::optional<T> &value)
        : m_value(value ? new T(*value) : nullptr)
    {
    }
    CompactOptional(std::optional<T> &&value)
        : m_value(value ? new T(std::move(*value)) : nullptr)
    {
    }
    CompactOptional(const CompactOptional &other)
        : m_value(other.m_value ? new T(*other.m_value) : nullptr)
    {
    }
    CompactOptional(CompactOptional &&other) noexcept
        : m_value(std::exchange(other.m_value, nullptr))
    {
    }
    ~CompactOptional() { delete m_value; }

    CompactOptional &operator=(CompactOptional other) noexcept
    {
        std::swap(m_value, other.m_value);
        return *this;
    }

    bool has_value() const noexcept { return m_value != nullptr; }
    explicit operator bool() const noexcept { return m_value != nullptr; }

    // As with std::optional, only when a value is present.
    T &operator*() & { return *m_value; }
    const T &operator*() const & { return *m_value; }
    T &&operator*() && { return std::move(*m_value); }
    T *operator->() { return m_value; }
    const T *operator->() const { return m_value; }

    T &value() &
    {
        if (!m_value)
            throw std::bad_optional_access();
        return *m_value;
    }
    const T &value() const &
    {
        if (!m_value)
            throw std::bad_optional_access();
        return *m_value;
    }
    template <typename U> T value_or(U &&fallback) const
    {
        return m_value ? *m_value : T(std::forward<U>(fallback));
    }

    void reset() noexcept
    {
        delete m_value;
        m_value = nullptr;
    }
    template <typename... Args> T &emplace(Args &&...args)
    {
        reset();
        m_value = new T(std::forward<Args>(args)...);
        return *m_value;
    }

    operator std::optional<T>() const { return m_value ? std::optional<T>(*m_value) : std::nullopt; }

    friend bool operator==(const CompactOptional &a, const CompactOptional &b)
    {
        return a.m_value && b.m_value ? *a.m_value == *b.m_value : a.m_value == b.m_value;
    }
    friend bool operator==(const CompactOptional &a, std::nullopt_t) noexcept { return !a.m_value; }
    friend bool operator==(const CompactOptional &a, const std::optional<T> &b)
    {
        return a.m_value && b ? *a.m_value == *b : bool(a.m_value) == bool(b);
    }
    friend bool operator==(const CompactOptional &a, const T &b) { return a.m_value && *a.m_value == b; }

private:
    T *m_value = nullptr;
};

} // namespace corvelle
