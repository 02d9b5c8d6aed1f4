/*
 * Copies this process's environment, points it at `home` and creates the runtime folder on disk.
 */
#include "TestSupport/PrivateSession.h"

#include <QString>

QProcessEnvironment privateSessionEnvironment(const std::filesystem::path& home)
{
    const std::filesystem::path runtime = home / "runtime";
    std::filesystem::create_directories(runtime);
    // A runtime folder must be open to its owner alone, so the mode is replaced whatever the umask
    // left.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", QString::fromStdString(home.string()));
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
    environment.remove("DISPLAY");
    return environment;
}
