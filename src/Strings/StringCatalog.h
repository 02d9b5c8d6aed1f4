#pragma once

#include <optional>
#include <string_view>

// The application's string catalogue: display texts looked up by key. Only English
// texts ship. A key without an entry gives the key itself, so a missing text shows up
// plainly instead of as an empty label; the two-argument form gives the caller's English
// default instead. The tables live beside this file, one per area of the interface.
std::string_view localizedString(std::string_view key);
std::string_view localizedString(std::string_view key, std::string_view englishDefault);
