#pragma once

// The project-file codec. One configuration writes and reads every document value:
// members sorted by key at every depth (nlohmann::json keeps objects in a std::map),
// pretty-printed, "/" written as "\/", no null ever written, non-finite numbers refused.
//
// Every record type writes the same pair of free functions beside its definition.
// The header declares them (including only the light "Document/Codec/Json.h"):
//
//     Json toJson(const ShadowStyle& value);
//     DecodeResult fromJson(const Json& json, ShadowStyle& value);
//
// and the .cpp writes them with the object writer and reader below:
//
//     Json toJson(const ShadowStyle& value)
//     {
//         JsonObjectWriter out;
//         out.write("color", value.color);           // any type with a toJson
//         out.write("radius", value.radius);
//         out.write("label", value.label);           // a std::optional is left out when empty
//         return out.take();
//     }
//
//     DecodeResult fromJson(const Json& json, ShadowStyle& value)
//     {
//         JsonObjectReader in(json);
//         in.required("color", value.color);         // absent or null fails
//         in.required("radius", value.radius);
//         in.optional("label", value.label);         // absent or null gives std::nullopt
//         in.lenient("opacity", value.opacity, 0.45); // absent or null gives the default
//         return in.finish();                        // the first failure, with its JSON path
//     }
//
// A present member with a wrong value fails in all three readers. Unknown members are
// ignored. After the first failure the reader skips the remaining keys. Whole documents:
//     Result<std::string, CodecError> bytes = encodeDocument(project);
//     Result<Project, CodecError> project = decodeDocument<Project>(bytes);
//
// Enumerations with string raw values only need a RawValueNames specialisation
// (Math/RawValue.h); std::vector<T> is an array; std::map<Enum, T> is the flat
// [key1, value1, key2, value2, ...] array. Enumerations with payload (a std::variant)
// use writeCase/readCase below.

#include "Document/Codec/Json.h"
#include "Math/RawValue.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

// What a JSON value is, for messages: "a string", "null", "an object".
std::string describeJsonKind(const Json& json);

template <RawValueEnum E>
Json toJson(E value);
template <RawValueEnum E>
DecodeResult fromJson(const Json& json, E& value);
template <class T>
Json toJson(const std::vector<T>& values);
template <class T>
DecodeResult fromJson(const Json& json, std::vector<T>& values);
template <RawValueEnum K, class V>
Json toJson(const std::map<K, V>& entries);
template <RawValueEnum K, class V>
DecodeResult fromJson(const Json& json, std::map<K, V>& entries);

template <RawValueEnum E>
Json toJson(E value)
{
    return Json(std::string(rawValue(value)));
}

template <RawValueEnum E>
DecodeResult fromJson(const Json& json, E& value)
{
    std::string text;
    if (auto read = fromJson(json, text); !read)
        return read;
    if (const std::optional<E> found = fromRawValue<E>(text)) {
        value = *found;
        return {};
    }
    return fail(CodecError{fmt::format("Cannot initialize {} from invalid String value {}",
                                       RawValueNames<E>::typeName, text)});
}

template <class T>
Json toJson(const std::vector<T>& values)
{
    Json array = Json::array();
    for (const T& value : values)
        array.push_back(toJson(value));
    return array;
}

template <class T>
DecodeResult fromJson(const Json& json, std::vector<T>& values)
{
    if (!json.is_array())
        return fail(CodecError{fmt::format("Expected an array but found {}.", describeJsonKind(json))});
    std::vector<T> read;
    read.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
        T element{};
        if (auto result = fromJson(json[i], element); !result)
            return fail(std::move(result.error().nestedAt(i)));
        read.push_back(std::move(element));
    }
    values = std::move(read);
    return {};
}

// The only dictionary form in the file: [key1, value1, key2, value2, ...] with each key
// as its raw value. Written in the map's order; read in any order, a repeated key
// keeping its later value.
template <RawValueEnum K, class V>
Json toJson(const std::map<K, V>& entries)
{
    Json array = Json::array();
    for (const auto& [key, value] : entries) {
        array.push_back(toJson(key));
        array.push_back(toJson(value));
    }
    return array;
}

template <RawValueEnum K, class V>
DecodeResult fromJson(const Json& json, std::map<K, V>& entries)
{
    if (!json.is_array())
        return fail(CodecError{fmt::format("Expected an array but found {}.", describeJsonKind(json))});
    if (json.size() % 2 != 0)
        return fail(CodecError{"Expected key and value pairs but found an odd number of elements."});
    std::map<K, V> read;
    for (std::size_t i = 0; i < json.size(); i += 2) {
        K key{};
        if (auto result = fromJson(json[i], key); !result)
            return fail(std::move(result.error().nestedAt(i)));
        V value{};
        if (auto result = fromJson(json[i + 1], value); !result)
            return fail(std::move(result.error().nestedAt(i + 1)));
        read.insert_or_assign(key, std::move(value));
    }
    entries = std::move(read);
    return {};
}

// Builds one JSON object; members come out sorted whatever the order of the writes.
class JsonObjectWriter {
public:
    template <class T>
    void write(std::string_view key, const T& value)
    {
        object_[std::string(key)] = toJson(value);
    }
    template <class T>
    void write(std::string_view key, const std::optional<T>& value)
    {
        if (value)
            write(key, *value);
    }
    Json take() { return std::move(object_); }

private:
    Json object_ = Json::object();
};

// Reads the members of one JSON object into a record; keeps the first failure.
class JsonObjectReader {
public:
    explicit JsonObjectReader(const Json& json);

    template <class T>
    void required(std::string_view key, T& out)
    {
        if (failed())
            return;
        const Json* value = find(key);
        if (!value) {
            error_ = missingKey(key);
            return;
        }
        read(key, *value, out);
    }

    template <class T>
    void optional(std::string_view key, std::optional<T>& out)
    {
        if (failed())
            return;
        const Json* value = find(key);
        if (!value || value->is_null()) {
            out.reset();
            return;
        }
        T read_{};
        read(key, *value, read_);
        if (!failed())
            out = std::move(read_);
    }

    template <class T>
    void lenient(std::string_view key, T& out, const std::type_identity_t<T>& fallback)
    {
        if (failed())
            return;
        const Json* value = find(key);
        if (!value || value->is_null()) {
            out = fallback;
            return;
        }
        read(key, *value, out);
    }

    bool failed() const { return error_.has_value(); }
    DecodeResult finish() const;

private:
    const Json* find(std::string_view key) const;
    CodecError missingKey(std::string_view key) const;

    template <class T>
    void read(std::string_view key, const Json& value, T& out)
    {
        if (auto result = fromJson(value, out); !result)
            error_ = std::move(result.error().nestedIn(key));
    }

    const Json& json_;
    std::optional<CodecError> error_;
};

// Enumerations with payload: an object with exactly one member, keyed by the case
// name, whose value is an object with the case's payload ("_0" for an unlabelled
// value; {} for a case without payload).
Json writeCase(std::string_view caseName, Json payload);

struct JsonCase {
    std::string_view name; // one of the names given to readCase
    const Json* payload;   // decode it with a JsonObjectReader, nesting errors under the name
};
// Members whose keys name no case are not counted; zero or several case members fail
// with "Invalid number of keys found, expected one.".
Result<JsonCase, CodecError> readCase(const Json& json, std::span<const std::string_view> caseNames);

// How encodeJsonText lays the text out. Both sort members and write "/" as "\/".
enum class JsonLayout {
    indented, // the project file: two-space indentation, every double as the library writes it (2.0)
    compact,  // wire replies: no whitespace, a whole double as an integer (2, not 2.0)
};

// The whole-document forms. Encoding fails, before any text exists, when a number
// anywhere in the value is not finite.
Result<std::string, CodecError> encodeJsonText(const Json& json, JsonLayout layout = JsonLayout::indented);
// Refuses nesting deeper than kMaxJsonDepth (JsonTree.h) before building it.
Result<Json, CodecError> parseJsonText(std::string_view text);

template <class T>
Result<std::string, CodecError> encodeDocument(const T& value)
{
    return encodeJsonText(toJson(value));
}

template <class T>
Result<T, CodecError> decodeValue(const Json& json)
{
    T value{};
    if (auto result = fromJson(json, value); !result)
        return fail(std::move(result.error()));
    return value;
}

template <class T>
Result<T, CodecError> decodeDocument(std::string_view text)
{
    return parseJsonText(text).and_then([](const Json& json) { return decodeValue<T>(json); });
}
