#pragma once

#include <filesystem>

// Where the application's shipped data lives: the folder of the running executable,
// which holds the "LUTs" and "Wallpapers" folders the build places beside velnor-screen.
// Empty when the executable's path cannot be read.
std::filesystem::path resourceFolder();
