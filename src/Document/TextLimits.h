#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

// The longest free texts the document takes from outside (the agent's tools, the local
// API), in characters: a title (a project's name, a window chrome's title or address) and a
// text overlay's text. Longer ones are refused rather than cut.
inline constexpr std::size_t maxTitleCharacters = 200;
inline constexpr std::size_t maxOverlayTextCharacters = 1'000;

// Characters of UTF-8 text (bytes that start a code point).
inline std::size_t characterCount(std::string_view text)
{
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}
