#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>

// Enumerations stored by their case names. An enumeration opts in by specialising
// RawValueNames with its case names in declaration order (the enumerators must be
// 0, 1, 2, ... in that same order):
//
//   enum class Fruit { apple, pear };
//   template <> struct RawValueNames<Fruit> {
//       static constexpr std::array<std::string_view, 2> names{"apple", "pear"};
//       static constexpr std::string_view typeName = "Fruit";
//   };
template <class E>
struct RawValueNames;

template <class E>
concept RawValueEnum = std::is_enum_v<E> && requires {
    RawValueNames<E>::names;
    RawValueNames<E>::typeName;
};

template <RawValueEnum E>
constexpr std::string_view rawValue(E value)
{
    return RawValueNames<E>::names[static_cast<std::size_t>(value)];
}

// Exact, case-sensitive match; any other text gives no value.
template <RawValueEnum E>
constexpr std::optional<E> fromRawValue(std::string_view text)
{
    const auto& names = RawValueNames<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == text)
            return static_cast<E>(i);
    }
    return std::nullopt;
}

// Every case in declaration order.
template <RawValueEnum E>
constexpr auto allCases()
{
    constexpr std::size_t count = RawValueNames<E>::names.size();
    std::array<E, count> cases{};
    for (std::size_t i = 0; i < count; ++i)
        cases[i] = static_cast<E>(i);
    return cases;
}
