#pragma once

#include "Platform/Media/MediaError.h"
#include "Support/Result.h"

#include <filesystem>
#include <memory>

struct AVFormatContext;

// Closes an input of openMediaInput() and the file it reads.
struct MediaInputClose {
    void operator()(AVFormatContext* c) const;
};
using MediaInput = std::unique_ptr<AVFormatContext, MediaInputClose>;

// The one way this folder opens a movie or sound file for reading. Only a regular file
// (links followed) is opened: a FIFO, a device, a socket or a folder fails at once with
// "Not a regular file" where FFmpeg would wait for a writer or read without end. FFmpeg
// reads the very descriptor that was checked, so nothing swapped in at the path later is
// read; the path still names the file to FFmpeg, whose format guess uses its extension.
// Files the input names (a playlist's segments, a reference movie's media) are not opened:
// they would escape the check. Stream information is not read yet.
Result<MediaInput, MediaError> openMediaInput(const std::filesystem::path& path);
