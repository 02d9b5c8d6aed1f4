#include "Support/TempFile.h"

#include <QDir>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <stdlib.h>
#include <unistd.h>

namespace {

std::string systemError(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// The folder lives as long as the process; what is still in it at exit is removed with it.
struct PrivateFolder {
    std::filesystem::path path;
    int error = 0;

    PrivateFolder()
    {
        std::string pattern = (std::filesystem::path(QDir::tempPath().toStdString()) / "velnor-export-XXXXXX").string();
        if (mkdtemp(pattern.data()))   // mode 0700
            path = pattern;
        else
            error = errno;
    }
    ~PrivateFolder()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
};

Result<TempFile, std::string> noFile(const std::filesystem::path& path, int error)
{
    return fail(systemError("Cannot create the temporary file '" + path.string() + "'", error));
}

std::string freshName(std::string_view prefix, std::string_view extension)
{
    return std::string(prefix) + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString()
           + std::string(extension);
}

int syncPath(const std::filesystem::path& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

}   // namespace

Result<std::filesystem::path, std::string> privateTempFolder()
{
    static PrivateFolder folder;
    if (folder.path.empty())
        return fail(systemError("Cannot create the private export folder", folder.error));
    return folder.path;
}

Result<TempFile, std::string> TempFile::inPrivateFolder(std::string_view prefix, std::string_view extension)
{
    Result<std::filesystem::path, std::string> folder = privateTempFolder();
    if (!folder)
        return fail(folder.error());
    const std::filesystem::path path = *folder / freshName(prefix, extension);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return noFile(path, errno);
    ::close(fd);
    return TempFile(path);
}

Result<TempFile, std::string> TempFile::inFolder(const std::filesystem::path& folder, std::string_view prefix,
                                                 std::string_view extension)
{
    const std::filesystem::path path = folder / freshName(prefix, extension);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return noFile(path, errno);
    ::close(fd);
    return TempFile(path);
}

TempFile::TempFile(TempFile&& other) noexcept : path_(std::move(other.path_))
{
    other.path_.clear();
}

TempFile& TempFile::operator=(TempFile&& other) noexcept
{
    if (this != &other) {
        remove();
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

TempFile::~TempFile() { remove(); }

void TempFile::remove()
{
    if (path_.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
    path_.clear();
}

Result<void, std::string> TempFile::moveOver(const std::filesystem::path& destination)
{
    if (const int error = syncPath(path_, O_RDONLY))
        return fail(systemError("Cannot flush '" + path_.string() + "'", error));
    if (::rename(path_.c_str(), destination.c_str()) != 0)
        return fail(systemError("Cannot move the export to '" + destination.string() + "'", errno));
    path_.clear();
    // The rename itself reaches the disk with the folder.
    syncPath(destination.parent_path().empty() ? "." : destination.parent_path(), O_RDONLY | O_DIRECTORY);
    return {};
}
