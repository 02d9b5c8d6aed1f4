#pragma once

#include "Network/Route.h"

#include <optional>
#include <string>
#include <string_view>

// Reading the keys of a request's JSON object body. A key whose value has another JSON
// type than the one asked for counts as absent; a missing body has no keys. Booleans are
// not numbers.
std::optional<double> bodyNumber(const std::optional<Json>& body, std::string_view key);
std::optional<std::string> bodyString(const std::optional<Json>& body, std::string_view key);
std::optional<bool> bodyBool(const std::optional<Json>& body, std::string_view key);

// A path whose first component is "~" starts in the user's home folder instead; every other
// path (also "~name") is returned unchanged.
std::string expandingTilde(const std::string& path);
