#pragma once

#include "Support/FileDescriptor.h"
#include "Support/Result.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

// Why readRegularFile() gave nothing.
struct RegularFileError {
    enum class Code {
        cannotOpen,   // missing, no permission, …: `systemError` says which
        notRegular,   // a folder, a FIFO, a device or a socket
        tooLarge,     // more than the caller's limit: `size` is what was seen
        readFailed,   // a read error part-way: `systemError` says which
        writeFailed,  // the copy could not be created or written: `systemError` says which
    };
    Code code;
    int systemError = 0;
    std::uintmax_t size = 0;

    // The system's text for cannotOpen, readFailed and writeFailed, "not a regular file", or
    // "larger than <size> bytes" (callers word tooLarge themselves).
    std::string reason() const;
};

// The whole content of the regular file at `path` (links followed), at most `maxBytes`.
// The file is opened without blocking and checked on the opened descriptor, so a FIFO
// or a device at the path (even one swapped in after a check) returns at once with
// notRegular instead of waiting for a writer or reading without end. A file that grows
// past the limit while it is read is refused too.
Result<std::string, RegularFileError> readRegularFile(const std::filesystem::path& path, std::uintmax_t maxBytes);

// The regular file at `path` (links followed), opened for reading as readRegularFile()
// opens it, for a reader that reads it its own way (a media demuxer): a FIFO, a device, a
// socket or a folder is refused at once with notRegular, also one swapped in after a check.
// Reads from a regular file never wait on O_NONBLOCK, so the descriptor reads as usual.
Result<FileDescriptor, RegularFileError> openRegularFile(const std::filesystem::path& path);

// A regular file opened as readRegularFile() opens it, read a piece at a time, so a
// reader that decodes as it goes never holds the whole file.
class RegularFileStream {
public:
    // Refuses what readRegularFile() refuses; tooLarge is decided by the size at opening.
    static Result<RegularFileStream, RegularFileError> open(const std::filesystem::path& path, std::uintmax_t maxBytes);

    // The size the file had when it was opened.
    std::uintmax_t size() const { return size_; }
    // The next piece, empty at the end; valid until the next call. A file that grows past
    // the limit while it is read fails with tooLarge.
    Result<std::string_view, RegularFileError> next();

private:
    RegularFileStream(FileDescriptor file, std::uintmax_t size, std::uintmax_t maxBytes);

    FileDescriptor file_;
    std::uintmax_t size_;
    std::uintmax_t maxBytes_;
    std::uintmax_t readSoFar_ = 0;
    std::unique_ptr<char[]> buffer_;
};

// Copies the regular file at `from` (links followed) to `to`, replacing a file there. The
// source is checked on its opened descriptor as readRegularFile() does, so a FIFO or a
// device is refused at once. The copy is flushed to the disk before it returns; one that
// fails part-way is removed.
Result<void, RegularFileError> copyRegularFile(const std::filesystem::path& from, const std::filesystem::path& to);
