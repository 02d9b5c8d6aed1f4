#pragma once

#include <string_view>
#include <vector>

// The values of the request's header lines named `name` (compared without regard to ASCII
// case), in order, trimmed of spaces and tabs. The head runs from the second line to the
// first empty line or the end of the text. The server reads only heads whose lines all end
// in CR LF (RequestFraming.h); a stray LF alone still ends a line here.
std::vector<std::string_view> headerValues(std::string_view request, std::string_view name);

bool equalsIgnoringCase(std::string_view a, std::string_view b);
