#pragma once

// Records whose JSON members are exactly their fields, keyed by the field names, list
// their fields once, in declaration order, and derive writing, strict reading and
// hashing from that one list:
//
//     constexpr auto strokeFields = [](auto& stroke, auto&& field) {
//         field("width", stroke.width);
//         field("color", stroke.color);
//     };
//     Json toJson(const StrokeStyle& s) { return writeRecord(s, strokeFields); }
//     DecodeResult fromJson(const Json& j, StrokeStyle& s) { return readRecord(j, s, strokeFields); }
//     std::size_t hashValue(const StrokeStyle& s) { return hashRecord(s, strokeFields); }
//
// Every field is required, except a std::optional one, which is left out when empty and
// read as empty when absent or null. Include this only from .cpp files.

#include "Document/Codec/JsonCodec.h"
#include "Math/Hashing.h"

#include <optional>
#include <string_view>
#include <type_traits>

template <class T>
inline constexpr bool kIsOptionalField = false;
template <class T>
inline constexpr bool kIsOptionalField<std::optional<T>> = true;

template <class Record, class Fields>
Json writeRecord(const Record& record, Fields fields)
{
    JsonObjectWriter out;
    fields(record, [&](std::string_view key, const auto& value) { out.write(key, value); });
    return out.take();
}

template <class Record, class Fields>
DecodeResult readRecord(const Json& json, Record& record, Fields fields)
{
    JsonObjectReader in(json);
    fields(record, [&](std::string_view key, auto& value) {
        if constexpr (kIsOptionalField<std::remove_cvref_t<decltype(value)>>)
            in.optional(key, value);
        else
            in.required(key, value);
    });
    return in.finish();
}

// The same value as hashFields over the fields in the listed order.
template <class Record, class Fields>
std::size_t hashRecord(const Record& record, Fields fields)
{
    std::size_t seed = 0;
    fields(record, [&](std::string_view, const auto& value) { hashCombine(seed, hashValue(value)); });
    return seed;
}
