#pragma once

#include "Math/RawValue.h"

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Field-by-field hashing of value types. A type takes part by offering a free
// `std::size_t hashValue(const T&)` next to its definition, usually written as
//   std::size_t hashValue(const ShadowStyle& s) { return hashFields(s.color, s.radius, ...); }
// with the fields in declaration order. Containers and optionals of such types hash too.

inline void hashCombine(std::size_t& seed, std::size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// -0 hashes as +0 so that values that compare equal hash alike.
inline std::size_t hashValue(double value)
{
    return std::hash<std::uint64_t>{}(std::bit_cast<std::uint64_t>(value == 0.0 ? 0.0 : value));
}
inline std::size_t hashValue(float value) { return hashValue(static_cast<double>(value)); }
inline std::size_t hashValue(bool value) { return value ? 1u : 0u; }
template <std::integral I>
    requires(!std::same_as<I, bool>)
std::size_t hashValue(I value)
{
    return std::hash<I>{}(value);
}
inline std::size_t hashValue(std::string_view value) { return std::hash<std::string_view>{}(value); }
inline std::size_t hashValue(const std::string& value) { return hashValue(std::string_view(value)); }
template <RawValueEnum E>
std::size_t hashValue(E value)
{
    return hashValue(rawValue(value));
}

template <class T>
std::size_t hashValue(const std::optional<T>& value);
template <class T>
std::size_t hashValue(const std::vector<T>& values);
template <class K, class V>
std::size_t hashValue(const std::map<K, V>& entries);

template <class... Fields>
std::size_t hashFields(const Fields&... fields)
{
    std::size_t seed = 0;
    (hashCombine(seed, hashValue(fields)), ...);
    return seed;
}

template <class T>
std::size_t hashValue(const std::optional<T>& value)
{
    return value ? hashFields(true, *value) : hashValue(false);
}

// The length first, then each element in order.
template <class T>
std::size_t hashValue(const std::vector<T>& values)
{
    std::size_t seed = hashValue(values.size());
    for (const T& value : values)
        hashCombine(seed, hashValue(value));
    return seed;
}

// Each entry hashed on its own and summed, so the result does not depend on order.
template <class K, class V>
std::size_t hashValue(const std::map<K, V>& entries)
{
    std::size_t sum = hashValue(entries.size());
    for (const auto& [key, value] : entries)
        sum += hashFields(key, value);
    return sum;
}

// For unordered containers: std::unordered_set<Clip, ValueHash<Clip>>.
template <class T>
struct ValueHash {
    std::size_t operator()(const T& value) const { return hashValue(value); }
};
