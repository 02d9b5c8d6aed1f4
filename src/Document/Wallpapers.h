#pragma once

#include "Support/ResourceFolder.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The wallpaper images that ship in the "Wallpapers" folder of the application's
// resources, named by their file names.
namespace Wallpapers {

// File names of the regular files in the folder, sorted; empty when there is none.
std::vector<std::string> names(const std::filesystem::path& resources = resourceFolder());

// The shipped file of exactly this name. A name read from a project is only compared
// with the listed names, never joined into a path, so "../x" or an absolute path
// reaches nothing.
std::optional<std::filesystem::path> file(std::string_view name,
                                          const std::filesystem::path& resources = resourceFolder());

} // namespace Wallpapers
