#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

// A stored file reference ("bookmark" bytes) resolved to a readable file. On this
// platform the bytes are the file's absolute path in UTF-8; anything that is not an
// existing regular file resolves to nothing.
std::optional<std::filesystem::path> resolveBookmark(std::string_view bytes);
