#pragma once

#include <string_view>

// The application's string catalogue: display texts looked up by key. Only English
// texts ship; a key without an entry gives the key itself, so a missing text shows up
// plainly instead of as an empty label.
std::string_view localizedString(std::string_view key);
