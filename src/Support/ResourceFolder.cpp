#include "Support/ResourceFolder.h"

#include <system_error>

std::filesystem::path resourceFolder()
{
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path{} : executable.parent_path();
}
