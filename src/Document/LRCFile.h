#pragma once

#include "Document/CaptionsTrack.h"
#include "Support/Result.h"

#include <cstdint>
#include <filesystem>
#include <string>

struct LRCFileError {
    std::string message; // the text the user sees
};

// Caption files are small text; anything larger is refused before it is read.
inline constexpr std::uintmax_t kLRCFileSizeLimit = 10 * 1024 * 1024;

// Reads a UTF-8 LRC file and builds a track from it as CaptionsTrack::fromLRC does; a file
// that is not well-formed UTF-8 is refused. A file over kLRCFileSizeLimit is refused unread; one that
// grows past the limit while being read is refused too. Only a regular file is read: a
// folder, FIFO or device is refused at once.
Result<CaptionsTrack, LRCFileError> importLRCFile(const std::filesystem::path& path);

// Writes the track's LRC text as UTF-8, replacing the file atomically: a failure leaves
// an existing file as it was.
Result<void, LRCFileError> exportLRCFile(const CaptionsTrack& track, const std::filesystem::path& path);
