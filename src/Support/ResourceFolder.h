#pragma once

#include <filesystem>

// Where the application's shipped data lives, holding the "LUTs" and "Wallpapers" folders:
// in a build tree the folder of the running executable (the build places them beside
// velnor-screen); once installed, "share/velnor-screen" under the installation prefix.
// Empty when the executable's path cannot be read.
std::filesystem::path resourceFolder();
