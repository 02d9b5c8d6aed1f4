/*
 * Finds the data folder from the running executable's path; the folder beside it is also the
 * answer when neither place holds "LUTs".
 */
#include "Support/ResourceFolder.h"

#include <system_error>

std::filesystem::path resourceFolder()
{
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    const std::filesystem::path beside = executable.parent_path();
    if (std::filesystem::is_directory(beside / "LUTs", error))
        return beside;
    // An executable in /usr/bin leads to /usr/share/velnor-screen.
    const std::filesystem::path installed = beside.parent_path() / "share" / "velnor-screen";
    return std::filesystem::is_directory(installed / "LUTs", error) ? installed : beside;
}
