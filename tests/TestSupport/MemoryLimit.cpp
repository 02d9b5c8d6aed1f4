/*
 * Re-executes the running test binary through a shell that caps its address space, and marks the
 * child with an environment variable.
 */
#include "TestSupport/MemoryLimit.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace {
constexpr const char* kMarker = "VELNOR_UNDER_MEMORY_LIMIT";
} // namespace

int runTestUnderMemoryLimit(const std::string& fullTestName, std::uint64_t limitMiB)
{
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const std::string command = "ulimit -v " + std::to_string(limitMiB * 1024) + " && " + kMarker + "=1 exec '" +
                                self.string() + "' --gtest_filter='" + fullTestName + "'";
    const int status = std::system(command.c_str());
    // A child ended by a signal reports 128 plus its number, as shells do: SIGABRT, 6, gives 134.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool underMemoryLimit()
{
    return std::getenv(kMarker) != nullptr;
}
