#include "Capture/TrackFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

std::string TrackError::message() const
{
    switch (code) {
    case Code::readFailed:
        return "Could not read track file: " + detail;
    case Code::decodeFailed:
        return "Could not decode track file: " + detail;
    case Code::writeFailed:
        return "Could not write track file: " + detail;
    }
    return {};
}

namespace TrackFile {
namespace {

std::string lastSystemError()
{
    return std::error_code(errno, std::generic_category()).message();
}

// A file descriptor closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes now, reporting the error that a deferred write may only show here.
    bool close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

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

Result<std::string, TrackError> read(const fs::path& path)
{
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error)
        return fail(TrackError{TrackError::Code::readFailed, error.message()});
    if (!fs::is_regular_file(status))
        return fail(TrackError{TrackError::Code::readFailed, "not a regular file"});
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail(TrackError{TrackError::Code::readFailed, lastSystemError()});
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        return fail(TrackError{TrackError::Code::readFailed, lastSystemError()});
    return bytes;
}

Result<void, TrackError> writeAtomically(const fs::path& path, std::string_view bytes)
{
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::string temporary = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    Descriptor file(::mkstemp(temporary.data()));
    if (file.get() < 0)
        return fail(TrackError{TrackError::Code::writeFailed, lastSystemError()});

    const auto failAndRemove = [&](std::string detail) {
        ::unlink(temporary.c_str());
        return fail(TrackError{TrackError::Code::writeFailed, std::move(detail)});
    };
    // mkstemp makes the file private; a track is as readable as the rest of the bundle.
    if (::fchmod(file.get(), 0644) != 0 || !writeAll(file.get(), bytes) || ::fsync(file.get()) != 0 || !file.close())
        return failAndRemove(lastSystemError());
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        return failAndRemove(lastSystemError());

    // Make the rename itself durable; the data is already safe, so a failure here is not one.
    Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0)
        ::fsync(directory.get());
    return {};
}

} // namespace TrackFile
