/*
 * Reads and copies files once the opened descriptor has proved to be a regular file. openChecked()
 * is the common way in: openRegularFile() hands its descriptor out, RegularFileStream adds a size
 * limit and a buffer, and copyRegularFile() passes it on to copyContent(). readRegularFile() is a
 * loop over the stream that ends at the first empty piece. Failures travel as a RegularFileError
 * with an errno value or a size, which reason() turns into text.
 */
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
Result<FileDescriptor, RegularFileError> openChecked(const std::filesystem::path& path, struct stat& info)
{
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.isOpen())
        return fail(RegularFileError{RegularFileError::Code::cannotOpen, errno, 0});
    // On failure errno is copied into the error before `file` closes its descriptor on the way
    // out, which could change it.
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
            // A signal that came before any byte was read is not an error; the same read is made
            // again.
            if (errno == EINTR)
                continue;
            return fail(RegularFileError{RegularFileError::Code::readFailed, errno, 0});
        }
        if (count == 0)
            return {};
        // write() may take fewer bytes than it is given, so the rest is offered again: if 40000 of
        // 65536 are taken, the next call writes 25536 from offset 40000.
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

namespace {
constexpr std::size_t kPieceBytes = 1 << 16;
} // namespace

RegularFileStream::RegularFileStream(FileDescriptor file, std::uintmax_t size, std::uintmax_t maxBytes)
    : file_(std::move(file)), size_(size), maxBytes_(maxBytes), buffer_(std::make_unique<char[]>(kPieceBytes))
{
}

Result<RegularFileStream, RegularFileError> RegularFileStream::open(const std::filesystem::path& path,
                                                                    std::uintmax_t maxBytes)
{
    struct stat info {};
    Result<FileDescriptor, RegularFileError> opened = openChecked(path, info);
    if (!opened)
        return fail(opened.error());
    const auto size = static_cast<std::uintmax_t>(info.st_size);
    if (size > maxBytes)
        return fail(RegularFileError{RegularFileError::Code::tooLarge, 0, size});
    return RegularFileStream(std::move(*opened), size, maxBytes);
}

// Reads to the end rather than trusting the size: the file may change meanwhile.
Result<std::string_view, RegularFileError> RegularFileStream::next()
{
    for (;;) {
        const ssize_t count = ::read(file_.get(), buffer_.get(), kPieceBytes);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return fail(RegularFileError{RegularFileError::Code::readFailed, errno, 0});
        }
        // Counted before the piece is handed out, so no byte past the limit reaches the caller:
        // with a limit of 100000, a second piece of 65536 makes 131072 and fails. At the end of
        // the file count is 0, which gives the empty piece.
        readSoFar_ += static_cast<std::uintmax_t>(count);
        if (readSoFar_ > maxBytes_)
            return fail(RegularFileError{RegularFileError::Code::tooLarge, 0, readSoFar_});
        return std::string_view(buffer_.get(), static_cast<std::size_t>(count));
    }
}

Result<FileDescriptor, RegularFileError> openRegularFile(const std::filesystem::path& path)
{
    struct stat info {};
    return openChecked(path, info);
}

Result<std::string, RegularFileError> readRegularFile(const std::filesystem::path& path, std::uintmax_t maxBytes)
{
    Result<RegularFileStream, RegularFileError> stream = RegularFileStream::open(path, maxBytes);
    if (!stream)
        return fail(stream.error());
    std::string bytes;
    // open() has already found this size within maxBytes, so the limit also bounds the
    // reservation; a file that grows meanwhile only makes the string grow.
    bytes.reserve(static_cast<std::size_t>(stream->size()));
    for (;;) {
        Result<std::string_view, RegularFileError> piece = stream->next();
        if (!piece)
            return fail(piece.error());
        if (piece->empty())
            return bytes;
        bytes.append(*piece);
    }
}

Result<void, RegularFileError> copyRegularFile(const std::filesystem::path& from, const std::filesystem::path& to)
{
    struct stat info {};
    Result<FileDescriptor, RegularFileError> source = openChecked(from, info);
    if (!source)
        return fail(source.error());
    // Opened only after the source has passed, because O_TRUNC empties a file already at `to`; a
    // refused source leaves that file as it was.
    FileDescriptor copy(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0644));
    if (!copy.isOpen())
        return fail(RegularFileError{RegularFileError::Code::writeFailed, errno, 0});
    Result<void, RegularFileError> copied = copyContent(source->get(), copy.get());
    if (copied && ::fsync(copy.get()) != 0)
        copied = fail(RegularFileError{RegularFileError::Code::writeFailed, errno, 0});
    // close() stands first in the condition so that it runs after a failure too; its own error
    // counts only when nothing failed earlier, which keeps the first cause.
    if (copy.close() != 0 && copied)
        copied = fail(RegularFileError{RegularFileError::Code::writeFailed, errno, 0});
    if (!copied)
        ::unlink(to.c_str());
    return copied;
}
