#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Reads a whole text as a signed decimal integer: at most one leading "+" or "-", then one
// or more digits and nothing else (no spaces). None for anything else, and for a value
// that does not fit in 64 bits.
std::optional<std::int64_t> parseSignedDecimal(std::string_view text);

// A port the settings accept: such an integer from 1 to 65535.
std::optional<std::int64_t> parsePort(std::string_view text);
