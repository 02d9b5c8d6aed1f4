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
    // over a file of that folder when finished.
    static Result<TempFile, std::string> inFolder(const std::filesystem::path& folder, std::string_view prefix,
                                                  std::string_view extension);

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
    explicit TempFile(std::filesystem::path path) : path_(std::move(path)) {}
    void remove();

    std::filesystem::path path_;   // empty once moved into place or away
};

// The private folder, made on first use; an error when it cannot be made.
Result<std::filesystem::path, std::string> privateTempFolder();
