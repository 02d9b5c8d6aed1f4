#include "Network/BodyKeys.h"

#include "Document/TextLimits.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

namespace {

const Json* keyOf(const std::optional<Json>& body, std::string_view key)
{
    if (!body || !body->is_object())
        return nullptr;
    const auto found = body->find(key);
    return found == body->end() ? nullptr : &*found;
}

} // namespace

std::optional<double> numberKey(const std::optional<Json>& body, std::string_view key)
{
    const Json* value = keyOf(body, key);
    if (!value || !value->is_number())
        return std::nullopt;
    return value->get<double>();
}

std::optional<std::string> stringKey(const std::optional<Json>& body, std::string_view key)
{
    const Json* value = keyOf(body, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

std::optional<bool> boolKey(const std::optional<Json>& body, std::string_view key)
{
    const Json* value = keyOf(body, key);
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

std::optional<std::int64_t> wholeNumberKey(const std::optional<Json>& body, std::string_view key)
{
    const Json* value = keyOf(body, key);
    return value ? wholeNumberValue(*value) : std::nullopt;
}

std::optional<std::int64_t> wholeNumberValue(const Json& value)
{
    constexpr auto lowest = static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min());
    constexpr auto highest = static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max());
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        return number <= static_cast<std::uint64_t>(highest) ? std::optional(static_cast<std::int64_t>(number))
                                                              : std::nullopt;
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        return number >= lowest && number <= highest ? std::optional(number) : std::nullopt;
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (!std::isfinite(number) || std::trunc(number) != number || number < double(lowest) || number > double(highest))
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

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
    if (!value || (std::isfinite(*value) && *value >= low && *value <= high))
        return false;
    call.respondError(400, fmt::format("'{}' must be a number from {} to {}", key, low, high));
    return true;
}
