/*
 * Length and range checks a route runs on a body key before using it; true means the 400 has gone
 * out, so the caller must return at once.
 */
#include "Network/BodyKeys.h"

#include "Document/TextLimits.h"

#include <fmt/format.h>

#include <cmath>

bool refuseTextLongerThan(const RouteCall& call, std::string_view key, std::size_t limit)
{
    const std::optional<std::string> text = stringKey(call.input().body, key);
    if (!text || characterCount(*text) <= limit)
        return false;
    call.respondError(400, fmt::format("'{}' is too long: {} characters, at most {}", key, characterCount(*text), limit));
    return true;
}

bool refuseNumberOutside(const RouteCall& call, std::string_view key, double low, double high)
{
    const std::optional<double> value = numberKey(call.input().body, key);
    // Both bounds are themselves accepted, and an absent number passes.
    if (!value || (std::isfinite(*value) && *value >= low && *value <= high))
        return false;
    call.respondError(400, fmt::format("'{}' must be a number from {} to {}", key, low, high));
    return true;
}
