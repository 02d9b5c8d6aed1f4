/*
 * Replaces a file in one step and reads a project file within a size limit. A replacement writes a
 * temporary file, flushes and closes it, renames it over the target and then flushes the folder;
 * this order is what keeps the target whole. Failures come back as ProjectBundleError values with
 * a message that names the action and the path.
 */
#include "Document/BundleFiles.h"
#include "Support/FileDescriptor.h"
#include "Support/RegularFile.h"

#include <fmt/format.h>

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace {

ProjectBundleError fileError(std::string_view action, const std::filesystem::path& path, int error)
{
    return ProjectBundleError{ProjectBundleError::Code::fileSystem,
                              fmt::format("Could not {} \"{}\": {}", action, path.string(),
                                          std::generic_category().message(error))};
}

// write may take fewer bytes than offered, so the loop drops what was taken and offers the rest:
// of 10 bytes with 4 taken, the next call gets 6. A call interrupted by a signal is repeated. On
// false, errno still holds the cause for the caller.
bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

Result<void, ProjectBundleError> writeFileAtomically(const std::filesystem::path& target, std::string_view bytes)
{
    std::filesystem::path temporary = target;
    temporary += ".new";
    // Finding no leftover is the normal case, so ENOENT is not a failure.
    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT)
        return fail(fileError("remove", temporary, errno));

    // O_EXCL makes the open fail if anything, even a symbolic link, has appeared at the path since
    // the unlink.
    FileDescriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!file.isOpen())
        return fail(fileError("create", temporary, errno));
    // A write that fails (a full disk) leaves the target as it was and no temporary behind.
    const auto dropTemporary = [&](std::string_view action, const std::filesystem::path& path) {
        // Saved before the unlink, which may overwrite errno.
        const int error = errno;
        ::unlink(temporary.c_str());
        return fileError(action, path, error);
    };
    if (!writeAll(file.get(), bytes))
        return fail(dropTemporary("write", temporary));
    // Must come before the rename; otherwise a crash could leave the new name on data that never
    // reached the disk.
    if (::fsync(file.get()) != 0)
        return fail(dropTemporary("flush", temporary));
    // Closed by hand because close can still report a write error.
    if (file.close() != 0)
        return fail(dropTemporary("close", temporary));

    if (::rename(temporary.c_str(), target.c_str()) != 0)
        return fail(dropTemporary("replace", target));

    // A bare file name has an empty parent path, which open would reject, so the current folder
    // stands in.
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // From here on the target already holds the new bytes; an error means only that the rename may
    // not survive a crash.
    if (!directory.isOpen())
        return fail(fileError("open", folder, errno));
    if (::fsync(directory.get()) != 0)
        return fail(fileError("flush", folder, errno));
    return {};
}

Result<std::string, ProjectBundleError> readProjectFile(const std::filesystem::path& file)
{
    Result<std::string, RegularFileError> bytes = readRegularFile(file, kMaxProjectFileBytes);
    if (bytes)
        return std::move(*bytes);
    const RegularFileError& error = bytes.error();
    if (error.code == RegularFileError::Code::tooLarge)
        return fail(ProjectBundleError{ProjectBundleError::Code::fileTooLarge,
                                       fmt::format("The project file \"{}\" is too large to open ({} bytes; the limit "
                                                   "is {} MiB).",
                                                   file.string(), error.size, kMaxProjectFileBytes >> 20)});
    return fail(ProjectBundleError{ProjectBundleError::Code::fileSystem,
                                   fmt::format("Could not read \"{}\": {}", file.string(), error.reason())});
}
