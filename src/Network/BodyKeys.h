#pragma once

#include "Network/Route.h"
#include "Support/JsonKeys.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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
