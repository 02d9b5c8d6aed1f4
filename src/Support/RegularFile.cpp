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
    case Code::writeFailed:
        return std::generic_category().message(systemError);
    case Code::notRegular:
        return "not a regular file";
    case Code::tooLarge:
        return fmt::format("larger than {} bytes", size);
    }
    return {};
}

namespace {

// Non-blocking: opening a FIFO would otherwise wait for a writer. O_NOCTTY: a terminal
// must never become the process's controlling one. The check is made on the opened
// descriptor, so nothing swapped in after an earlier look gets through.
Result<FileDescriptor, RegularFileError> openRegularFile(const std::filesystem::path& path, struct stat& info)
{
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.isOpen())
        return fail(RegularFileError{RegularFileError::Code::cannotOpen, errno, 0});
    if (::fstat(file.get(), &info) != 0)
        return fail(RegularFileError{RegularFileError::Code::cannotOpen, errno, 0});
    if (!S_ISREG(info.st_mode))
        return fail(RegularFileError{RegularFileError::Code::notRegular, 0, 0});
    return file;
}

// Reads what is left of `from` into `to`.
Result<void, RegularFileError> copyContent(int from, int to)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t count = ::read(from, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return fail(RegularFileError{RegularFileError::Code::readFailed, errno, 0});
        }
        if (count == 0)
            return {};
        for (ssize_t written = 0; written < count;) {
            const ssize_t step = ::write(to, buffer + written, static_cast<std::size_t>(count - written));
            if (step < 0) {
                if (errno == EINTR)
                    continue;
                return fail(RegularFileError{RegularFileError::Code::writeFailed, errno, 0});
            }
            written += step;
        }
    }
}

} // namespace

Result<std::string, RegularFileError> readRegularFile(const std::filesystem::path& path, std::uintmax_t maxBytes)
{
    struct stat info {};
    Result<FileDescriptor, RegularFileError> opened = openRegularFile(path, info);
    if (!opened)
        return fail(opened.error());
    const FileDescriptor& file = *opened;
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

Result<void, RegularFileError> copyRegularFile(const std::filesystem::path& from, const std::filesystem::path& to)
{
    struct stat info {};
    Result<FileDescriptor, RegularFileError> source = openRegularFile(from, info);
    if (!source)
        return fail(source.error());
    FileDescriptor copy(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0644));
    if (!copy.isOpen())
        return fail(RegularFileError{RegularFileError::Code::writeFailed, errno, 0});
    Result<void, RegularFileError> copied = copyContent(source->get(), copy.get());
    if (copied && ::fsync(copy.get()) != 0)
        copied = fail(RegularFileError{RegularFileError::Code::writeFailed, errno, 0});
    if (copy.close() != 0 && copied)
        copied = fail(RegularFileError{RegularFileError::Code::writeFailed, errno, 0});
    if (!copied)
        ::unlink(to.c_str());
    return copied;
}
