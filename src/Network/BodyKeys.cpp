#include "Network/BodyKeys.h"

#include <fmt/format.h>

#include <cmath>

bool refuseNumberOutside(const RouteCall& call, std::string_view key, double low, double high)
{
    const std::optional<double> value = numberKey(call.input().body, key);
    if (!value || (std::isfinite(*value) && *value >= low && *value <= high))
        return false;
    call.respondError(400, fmt::format("'{}' must be a number from {} to {}", key, low, high));
    return true;
}
