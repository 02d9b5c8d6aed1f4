/*
 * Turns stored bytes into a path, checking the text before the disk.
 */
#include "Compositor/BookmarkFile.h"

#include <system_error>

std::optional<std::filesystem::path> resolveBookmark(std::string_view bytes)
{
    // System calls would end the path at a NUL.
    if (bytes.empty() || bytes.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::filesystem::path path(std::u8string(bytes.begin(), bytes.end()));
    // With this, a failed lookup returns false instead of throwing.
    std::error_code error;
    if (!path.is_absolute() || !std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    return path;
}
