#pragma once

#include "Support/Result.h"

#include <filesystem>
#include <string>
#include <string_view>

// A file that one step (an export, an upload, an audio extraction) makes and removes when
// the step ends, on success and on failure alike (a failed removal is ignored), unless it
// was moved into place. It is created exclusively, so it never reuses or truncates a file
// that was already there. Names are a fixed prefix beginning with "velnor-", a fresh
// uppercase UUID and an extension (".mov"). An error is the system's description of what
// failed.
class TempFile {
public:
    // In this process's private export folder (mode 0700, made on first use under the
    // system temporary folder, removed at exit), owner-only (0600).
    static Result<TempFile, std::string> inPrivateFolder(std::string_view prefix, std::string_view extension);
    // In `folder`, with the permissions a new file there gets, so that it can be renamed
    // over a file of that folder when finished. While it exists it is listed in the user's
    // record of unfinished files, so that a process killed before its step ended (an
    // export, a thumbnail write) leaves nothing for the next start to miss.
    static Result<TempFile, std::string> inFolder(const std::filesystem::path& folder, std::string_view prefix,
                                                  std::string_view extension);

    // Run at start: removes the files of the record whose process has ended without
    // removing them, and their entries; files of running processes stay. Returns how many
    // files were removed.
    static int removeLeftovers();
    // The record's folder: "velnor-screen/unfinished" in $XDG_STATE_HOME (~/.local/state).
    static std::filesystem::path recordFolder();

    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&& other) noexcept;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();

    const std::filesystem::path& path() const { return path_; }

    // Flushes the file to disk and renames it over `destination` (same file system); the
    // destination is replaced whole or not at all. Afterwards this object owns nothing.
    Result<void, std::string> moveOver(const std::filesystem::path& destination);

private:
    explicit TempFile(std::filesystem::path path, std::filesystem::path entry = {})
        : path_(std::move(path)), entry_(std::move(entry))
    {
    }
    void remove();
    void forgetEntry();

    std::filesystem::path path_;   // empty once moved into place or away
    std::filesystem::path entry_;  // the record's entry for it, when it has one
};

// The private folder, made on first use; an error when it cannot be made.
Result<std::filesystem::path, std::string> privateTempFolder();
