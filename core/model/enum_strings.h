#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <optional>
#include <type_traits>

namespace corvelle {

// Every stored enumeration specialises EnumTraits with its cases in declaration order and their raw
// strings, so that one generic coder handles them all:
//   template <> struct EnumTraits<X> { static constexpr std::array cases{...}; static constexpr std::array
//   raw{...}; };
template <typename E> struct EnumTraits;

template <typename E>
concept StoredEnum = std::is_enum_v<E> && requires
{
    EnumTraits<E>::cases;
    EnumTraits<E>::raw;
};

// Every case in declaration order.
template <StoredEnum E> constexpr const auto &allCases()
{
    return EnumTraits<E>::cases;
}

template <StoredEnum E> QString rawValue(E value)
{
    const auto &cases = EnumTraits<E>::cases;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (cases[i] == value)
            return QString::fromLatin1(EnumTraits<E>::raw[i]);
    }
    return {};
}

// The case whose raw string is exactly text (letter case counts), or nothing.
template <StoredEnum E> std::optional<E> enumFromRaw(const QString &text)
{
    const auto &cases = EnumTraits<E>::cases;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (text == QLatin1String(EnumTraits<E>::raw[i]))
            return cases[i];
    }
    return std::nullopt;
}

} // namespace corvelle
