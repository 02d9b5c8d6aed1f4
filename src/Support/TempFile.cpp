/*
 * Makes uniquely named temporary files that are deleted with their TempFile object unless
 * moveOver() has renamed them into place. inPrivateFolder() uses one folder per process;
 * inFolder() uses the caller's folder and first writes an entry in recordFolder() that carries the
 * process id and the file's path. removeLeftovers() goes through those entries and deletes the
 * files of processes that are gone. An entry is removed after its file has been dealt with, so a
 * kill in between still leaves a trace.
 */
#include "Support/TempFile.h"

#include <QDir>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdlib.h>
#include <unistd.h>
#include <vector>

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

// Returns 0, or the errno value of the step that failed. A read-only descriptor is enough for
// fsync(), which lets moveOver() use this for a folder too.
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
    // Made by the first call. If that fails, later calls report the same error without trying
    // again.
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
    // O_EXCL makes the call fail on a name already taken, a link included, instead of opening what
    // is there. The empty file holds the name; only its path is kept.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return noFile(path, errno);
    ::close(fd);
    return TempFile(path);
}

std::filesystem::path TempFile::recordFolder()
{
    const QByteArray state = qgetenv("XDG_STATE_HOME");
    // A relative value is passed over: it would point elsewhere with each working directory, and a
    // later start could not find the entries.
    const std::filesystem::path base = !state.isEmpty() && state.startsWith('/')
                                           ? std::filesystem::path(state.toStdString())
                                           : std::filesystem::path(QDir::homePath().toStdString()) / ".local" / "state";
    return base / "velnor-screen" / "unfinished";
}

Result<TempFile, std::string> TempFile::inFolder(const std::filesystem::path& folder, std::string_view prefix,
                                                 std::string_view extension)
{
    std::error_code error;
    const std::string name = freshName(prefix, extension);
    // Made absolute because the entry may be read by a process with another working directory;
    // removeLeftovers() refuses relative paths.
    const std::filesystem::path path = std::filesystem::absolute(folder / name, error);
    if (error)
        return noFile(folder / name, error.value());
    // Listed before it exists, so that no kill can leave it unlisted. Without a record the
    // file is still made: it is only not found by the next start.
    std::filesystem::path entry = recordFolder() / (std::to_string(::getpid()) + "-" + name);
    std::filesystem::create_directories(entry.parent_path(), error);
    {
        std::ofstream listed(entry, std::ios::binary | std::ios::trunc);
        listed << path.string();
        // `error` still holds the outcome of create_directories(). An emptied `entry` means no
        // record, and forgetEntry() then does nothing.
        if (error || !listed) {
            std::filesystem::remove(entry, error);
            entry.clear();
        }
    }
    // The umask narrows 0666 as for an ordinary new file, since moveOver() carries this mode along
    // to the destination.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Kept at once, as removing the entry may change errno.
        const int openError = errno;
        if (!entry.empty())
            std::filesystem::remove(entry, error);
        return noFile(path, openError);
    }
    ::close(fd);
    return TempFile(path, std::move(entry));
}

int TempFile::removeLeftovers()
{
    int removed = 0;
    std::error_code error;
    const pid_t self = ::getpid();
    // Collected first, because the loop below removes entries, and whether a running directory
    // iterator notices that is unspecified. A missing folder gives an empty list.
    std::vector<std::filesystem::path> entries;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(recordFolder(), error))
        entries.push_back(entry.path());
    for (const std::filesystem::path& entry : entries) {
        // "<process>-<file name>"
        const std::string name = entry.filename().string();
        // The first dash ends the process id; later ones belong to the file name. "4321-a-b.mp4"
        // gives owner 4321 and file "a-b.mp4".
        const std::size_t dash = name.find('-');
        pid_t owner = 0;
        const auto parsed = std::from_chars(name.data(), name.data() + std::min(dash, name.size()), owner);
        // The number must reach right up to the dash: "12x-a" stops at "x", so the entry is
        // malformed and dropped. The test for npos comes first because `dash` is used as an offset
        // after it.
        if (dash == std::string::npos || parsed.ec != std::errc{} || parsed.ptr != name.data() + dash || owner <= 0) {
            std::filesystem::remove(entry, error);
            continue;
        }
        // Signal 0 is not delivered; it only asks whether the process exists. EPERM means that it
        // does, but belongs to another user.
        if (owner == self || ::kill(owner, 0) == 0 || errno == EPERM)
            continue;   // still at work
        std::ifstream listed(entry, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(listed)), {});
        const std::filesystem::path file(text);
        // Only the very file the entry was made for: its name is in the entry's own.
        if (file.is_absolute() && file.filename().string() == name.substr(dash + 1)
            && std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error))
            && std::filesystem::remove(file, error))
            ++removed;
        std::filesystem::remove(entry, error);
    }
    return removed;
}

TempFile::TempFile(TempFile&& other) noexcept : path_(std::move(other.path_)), entry_(std::move(other.entry_))
{
    // A moved-from path has no specified value. Clearing it makes sure that only one object
    // deletes the file.
    other.path_.clear();
    other.entry_.clear();
}

TempFile& TempFile::operator=(TempFile&& other) noexcept
{
    if (this != &other) {
        remove();
        path_ = std::move(other.path_);
        entry_ = std::move(other.entry_);
        other.path_.clear();
        other.entry_.clear();
    }
    return *this;
}

TempFile::~TempFile() { remove(); }

void TempFile::remove()
{
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
        path_.clear();
    }
    forgetEntry();
}

void TempFile::forgetEntry()
{
    if (entry_.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove(entry_, ignored);
    entry_.clear();
}

Result<void, std::string> TempFile::moveOver(const std::filesystem::path& destination)
{
    // Flushed before the rename, so that after a crash the destination does not name a file whose
    // content never reached the disk. On this failure or the next, path_ stays set and the
    // destructor still deletes the file.
    if (const int error = syncPath(path_, O_RDONLY))
        return fail(systemError("Cannot flush '" + path_.string() + "'", error));
    // Replaces an existing destination in one step, but fails across file systems, so the
    // temporary file has to lie on the destination's own.
    if (::rename(path_.c_str(), destination.c_str()) != 0)
        return fail(systemError("Cannot move the export to '" + destination.string() + "'", errno));
    // The file now belongs to the destination; with path_ empty, remove() has nothing left to
    // delete.
    path_.clear();
    forgetEntry();
    // The rename itself reaches the disk with the folder.
    syncPath(destination.parent_path().empty() ? "." : destination.parent_path(), O_RDONLY | O_DIRECTORY);
    return {};
}
