#pragma once

#include "Export/ExporterError.h"
#include "Support/Result.h"

#include <filesystem>
#include <string_view>

// A file that one export step makes and removes when the step ends, on success and on
// failure alike (a failed removal is ignored), unless it was moved into place. It is
// created exclusively, so it never reuses or truncates a file that was already there.
// Names are a fixed prefix beginning with "velnor-", a fresh uppercase UUID and an
// extension (".mov").
class ExportTempFile {
public:
    // In this process's private export folder (mode 0700, made on first use under the
    // system temporary folder, removed at exit), owner-only (0600).
    static Result<ExportTempFile, ExporterError> inPrivateFolder(std::string_view prefix, std::string_view extension);
    // In `folder`, with the permissions a new file there gets, so that it can be renamed
    // over a file of that folder when finished.
    static Result<ExportTempFile, ExporterError> inFolder(const std::filesystem::path& folder, std::string_view prefix,
                                                          std::string_view extension);

    ExportTempFile(ExportTempFile&& other) noexcept;
    ExportTempFile& operator=(ExportTempFile&& other) noexcept;
    ExportTempFile(const ExportTempFile&) = delete;
    ExportTempFile& operator=(const ExportTempFile&) = delete;
    ~ExportTempFile();

    const std::filesystem::path& path() const { return path_; }

    // Flushes the file to disk and renames it over `destination` (same file system); the
    // destination is replaced whole or not at all. Afterwards this object owns nothing.
    Result<void, ExporterError> moveOver(const std::filesystem::path& destination);

private:
    explicit ExportTempFile(std::filesystem::path path) : path_(std::move(path)) {}
    void remove();

    std::filesystem::path path_;   // empty once moved into place or away
};

// The private folder, made on first use; an error when it cannot be made.
Result<std::filesystem::path, ExporterError> privateExportFolder();
