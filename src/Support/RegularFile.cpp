#include "Support/RegularFile.h"

#include "Support/FileDescriptor.h"

#include <fmt/format.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

std::string RegularFileError::reason() const
{
    switch (code) {
    case Code::cannotOpen:
    case Code::readFailed:
        return std::generic_category().message(systemError);
    case Code::notRegular:
        return "not a regular file";
    case Code::tooLarge:
        return fmt::format("larger than {} bytes", size);
    }
    return {};
}

Result<std::string, RegularFileError> readRegularFile(const std::filesystem::path& path, std::uintmax_t maxBytes)
{
    // Non-blocking: opening a FIFO would otherwise wait for a writer. O_NOCTTY: a terminal
    // must never become the process's controlling one.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.isOpen())
        return fail(RegularFileError{RegularFileError::Code::cannotOpen, errno, 0});
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        return fail(RegularFileError{RegularFileError::Code::cannotOpen, errno, 0});
    if (!S_ISREG(info.st_mode))
        return fail(RegularFileError{RegularFileError::Code::notRegular, 0, 0});
    const auto size = static_cast<std::uintmax_t>(info.st_size);
    if (size > maxBytes)
        return fail(RegularFileError{RegularFileError::Code::tooLarge, 0, size});

    // Read to the end rather than trusting the size: the file may change meanwhile.
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(size));
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return fail(RegularFileError{RegularFileError::Code::readFailed, errno, 0});
        }
        if (count == 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(count));
        if (bytes.size() > maxBytes)
            return fail(RegularFileError{RegularFileError::Code::tooLarge, 0, bytes.size()});
    }
}
