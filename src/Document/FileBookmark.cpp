#include "Document/FileBookmark.h"
#include "Support/FileDescriptor.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace FileBookmark {
namespace {

constexpr std::string_view kMagic = "velnor-bookmark:1:";

std::optional<fs::path> pathOf(const Bytes& bookmark)
{
    if (bookmark.size() <= kMagic.size() || !std::equal(kMagic.begin(), kMagic.end(), bookmark.begin()))
        return std::nullopt;
    const std::string text(bookmark.begin() + static_cast<std::ptrdiff_t>(kMagic.size()), bookmark.end());
    if (text.find('\0') != std::string::npos)
        return std::nullopt;
    fs::path path(text);
    if (!path.is_absolute())
        return std::nullopt;
    return path;
}

bool isReadableRegularFile(const struct stat& status, std::uintmax_t maxFileBytes)
{
    return S_ISREG(status.st_mode) && status.st_size >= 0 &&
           static_cast<std::uintmax_t>(status.st_size) <= maxFileBytes;
}

} // namespace

Result<Bytes, Error> make(const fs::path& file)
{
    std::error_code error;
    const fs::path absolute = fs::absolute(file, error).lexically_normal();
    if (error)
        return fail(Error{fmt::format("Cannot locate '{}': {}", file.string(), error.message())});
    if (!fs::is_regular_file(absolute, error))
        return fail(Error{fmt::format("'{}' is not a regular file.", absolute.string())});
    const std::string text = absolute.string();
    Bytes bookmark(kMagic.begin(), kMagic.end());
    bookmark.insert(bookmark.end(), text.begin(), text.end());
    return bookmark;
}

std::optional<fs::path> resolve(const Bytes& bookmark, std::uintmax_t maxFileBytes)
{
    const std::optional<fs::path> path = pathOf(bookmark);
    struct stat status {};
    if (!path || ::stat(path->c_str(), &status) != 0 || !isReadableRegularFile(status, maxFileBytes))
        return std::nullopt;
    return path;
}

std::optional<Bytes> read(const Bytes& bookmark, std::uintmax_t maxFileBytes)
{
    const std::optional<fs::path> path = pathOf(bookmark);
    if (!path)
        return std::nullopt;
    // Non-blocking, so that opening a FIFO returns at once instead of waiting for a writer.
    const FileDescriptor file(::open(path->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat status {};
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !isReadableRegularFile(status, maxFileBytes))
        return std::nullopt;
    // At most the size checked above, even if the file grows meanwhile.
    Bytes contents(static_cast<std::size_t>(status.st_size));
    std::size_t filled = 0;
    while (filled < contents.size()) {
        const ssize_t count = ::read(file.get(), contents.data() + filled, contents.size() - filled);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            break;
        filled += static_cast<std::size_t>(count);
    }
    contents.resize(filled);
    return contents;
}

} // namespace FileBookmark
