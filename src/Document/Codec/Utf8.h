#pragma once

#include <string>
#include <string_view>

// Text that enters the document from outside (file names, typed or transcribed text,
// titles from the window system) passes through here, so that a save can never fail
// on it: every ill-formed UTF-8 sequence becomes U+FFFD, well-formed text is unchanged.
std::string makeValidUtf8(std::string_view text);

// Whether makeValidUtf8 would leave the text unchanged.
bool isValidUtf8(std::string_view text);
