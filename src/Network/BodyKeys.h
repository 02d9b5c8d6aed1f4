#pragma once

#include "Network/Route.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The keys of a request's JSON object body, each counted only with its own JSON type: a
// key of another type, or a missing body, is absent. JSON true and false are never numbers.
std::optional<double> numberKey(const std::optional<Json>& body, std::string_view key);
std::optional<std::string> stringKey(const std::optional<Json>& body, std::string_view key);
std::optional<bool> boolKey(const std::optional<Json>& body, std::string_view key);
// Answers 400 "'<key>' must be a number from <low> to <high>" when `key` of the body is a
// number outside that range, and says so; false when the route may go on. Used where a value
// out of range would be stored as nonsense rather than clamped (an aspect of 0, a time
// that no clock reaches).
bool refuseNumberOutside(const RouteCall& call, std::string_view key, double low, double high);

// Answers 400 "'<key>' is too long: <n> characters, at most <limit>" when `key` of the body
// is a text of more than `limit` characters, and says so; false when the route may go on.
bool refuseTextLongerThan(const RouteCall& call, std::string_view key, std::size_t limit);

// The longest time, in seconds, that a route takes for a time or a duration: about eleven
// days, far beyond any recording and still exact at every time scale.
inline constexpr double maxRouteSeconds = 1'000'000;

// A number that is exactly a whole number within the 32-bit range (640 and 640.0, not
// 640.5, "640" or 2^40), so that no later conversion can overflow.
std::optional<std::int64_t> wholeNumberKey(const std::optional<Json>& body, std::string_view key);
// The same rule for one JSON value; the agent's tool inputs read whole numbers with it too.
std::optional<std::int64_t> wholeNumberValue(const Json& value);
