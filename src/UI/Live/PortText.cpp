/*
 * Turns typed text into a number in two steps: parseSignedDecimal settles the syntax, and
 * parsePort only narrows the range of what it accepted, so "+80" is a port as well.
 */
#include "UI/Live/PortText.h"

#include <charconv>
#include <limits>

std::optional<std::int64_t> parseSignedDecimal(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Unsigned digits only (from_chars takes no sign for them), so that the lowest value
    // fits before its sign is applied.
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    // from_chars stops without an error at the first character it cannot use, so the check of end
    // is what refuses "80a".
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!negative)
        return magnitude <= largest ? std::optional<std::int64_t>(static_cast<std::int64_t>(magnitude)) : std::nullopt;
    if (magnitude > largest + 1)
        return std::nullopt;
    // The lowest value has no positive counterpart in 64 bits, so it is returned directly instead
    // of being cast and negated.
    return magnitude == largest + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
}

std::optional<std::int64_t> parsePort(std::string_view text)
{
    const std::optional<std::int64_t> value = parseSignedDecimal(text);
    if (!value || *value < 1 || *value > 65535)
        return std::nullopt;
    return value;
}
