#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The keys of a JSON object (a request's body, a tool's input), each counted only with its
// own JSON type: a key of another type, or a missing object, is absent. JSON true and false
// are never numbers.
std::optional<double> numberKey(const std::optional<nlohmann::json>& body, std::string_view key);
std::optional<std::string> stringKey(const std::optional<nlohmann::json>& body, std::string_view key);
std::optional<bool> boolKey(const std::optional<nlohmann::json>& body, std::string_view key);

// A number that is exactly a whole number within the 32-bit range (640 and 640.0, not
// 640.5, "640" or 2^40), so that no later conversion can overflow.
std::optional<std::int64_t> wholeNumberKey(const std::optional<nlohmann::json>& body, std::string_view key);
// The same rule for one JSON value.
std::optional<std::int64_t> wholeNumberValue(const nlohmann::json& value);
