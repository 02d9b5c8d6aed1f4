/*
 * Lists the shipped wallpaper files and finds one by name. Both functions read the folder anew on
 * each call.
 */
#include "Document/Wallpapers.h"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace Wallpapers {
namespace {

std::vector<fs::path> shippedFiles(const fs::path& resources)
{
    std::vector<fs::path> files;
    std::error_code error;
    // A folder that cannot be opened gives an empty list, and an error while advancing ends the
    // loop with the files found so far; neither throws.
    for (fs::directory_iterator it(resources / "Wallpapers", error), end; !error && it != end; it.increment(error)) {
        // Kept apart from `error` so that one unreadable entry is skipped without ending the loop.
        std::error_code statusError;
        if (it->is_regular_file(statusError))
            files.push_back(it->path());
    }
    return files;
}

} // namespace

std::vector<std::string> names(const fs::path& resources)
{
    std::vector<std::string> result;
    for (const fs::path& file : shippedFiles(resources))
        result.push_back(file.filename().string());
    // Directory iteration has no specified order.
    std::sort(result.begin(), result.end());
    return result;
}

std::optional<fs::path> file(std::string_view name, const fs::path& resources)
{
    for (const fs::path& file : shippedFiles(resources)) {
        if (file.filename().string() == name)
            return file;
    }
    return std::nullopt;
}

} // namespace Wallpapers
