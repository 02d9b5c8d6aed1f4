#pragma once

#include "Support/Result.h"

#include <filesystem>
#include <string>

// Starting the application when the user logs in: an entry of the user's XDG autostart
// folder, named as the installed desktop entry and starting this executable.
namespace LaunchAtLogin {

// The installed desktop entry's name, which the autostart entry takes.
inline constexpr const char* entryFileName = "velnor-screen.desktop";

// $XDG_CONFIG_HOME/autostart, else ~/.config/autostart.
std::filesystem::path autostartFolder();
std::filesystem::path autostartEntry();

// The entry's text: the installed entry's essentials, with Exec naming `executable`.
std::string entryText(const std::filesystem::path& executable);

// Writes the entry at `entry` (its folder made when missing) or removes it. Removing an
// entry that is not there succeeds.
Result<void, std::string> apply(bool launches, const std::filesystem::path& executable,
                                const std::filesystem::path& entry);

} // namespace LaunchAtLogin
