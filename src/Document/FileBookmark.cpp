/*
 * Packs a file's path into storable bytes and unpacks it again. make() checks that the file exists
 * before writing prefix and path; resolve() and read() both decode through pathOf(), then
 * resolve() stats the path while read() leaves the file checks to readRegularFile().
 */
#include "Document/FileBookmark.h"
#include "Support/RegularFile.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <system_error>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace FileBookmark {
namespace {

// Bookmarks already stored in projects begin with these bytes, so changing them makes pathOf()
// reject those.
constexpr std::string_view kMagic = "velnor-bookmark:1:";

std::optional<fs::path> pathOf(const Bytes& bookmark)
{
    // The size test runs first so that std::equal stays inside the buffer; `<=` also rejects a
    // prefix with no path after it.
    if (bookmark.size() <= kMagic.size() || !std::equal(kMagic.begin(), kMagic.end(), bookmark.begin()))
        return std::nullopt;
    const std::string text(bookmark.begin() + static_cast<std::ptrdiff_t>(kMagic.size()), bookmark.end());
    // stat() stops at the first NUL, so it would look at a shorter path than the one stored.
    if (text.find('\0') != std::string::npos)
        return std::nullopt;
    fs::path path(text);
    if (!path.is_absolute())
        return std::nullopt;
    return path;
}

bool isReadableRegularFile(const struct stat& status, std::uintmax_t maxFileBytes)
{
    // The sign is tested before the cast, which would turn -1 into a huge unsigned size.
    return S_ISREG(status.st_mode) && status.st_size >= 0 &&
           static_cast<std::uintmax_t>(status.st_size) <= maxFileBytes;
}

} // namespace

Result<Bytes, Error> make(const fs::path& file)
{
    std::error_code error;
    // Normalising is textual only: /a/b/../c becomes /a/c without touching the disk.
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
    const Result<std::string, RegularFileError> contents = readRegularFile(*path, maxFileBytes);
    if (!contents)
        return std::nullopt;
    return Bytes(contents->begin(), contents->end());
}

} // namespace FileBookmark
