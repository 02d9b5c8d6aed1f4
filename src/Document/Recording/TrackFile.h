#pragma once

#include "Document/Recording/TrackError.h"
#include "Support/Result.h"

#include <filesystem>
#include <string>
#include <string_view>

// File access shared by the cursor and event tracks.
namespace TrackFile {

// The whole content of a regular file (never a FIFO or device, which could block).
Result<std::string, TrackError> read(const std::filesystem::path& path);

// Writes through a temporary file in the same folder that is flushed to disk and then
// renamed over `path` (the bundle's atomic write): a reader, or a crash, sees the old
// file or the new one, never a truncated one. On failure `path` is untouched.
Result<void, TrackError> writeAtomically(const std::filesystem::path& path, std::string_view bytes);

} // namespace TrackFile

#include "Document/Codec/JsonCodec.h"

namespace TrackFile {

template <class Track>
Result<Track, TrackError> readTrack(const std::filesystem::path& path)
{
    Result<std::string, TrackError> bytes = read(path);
    if (!bytes)
        return fail(std::move(bytes.error()));
    Result<Track, CodecError> track = decodeDocument<Track>(*bytes);
    if (!track)
        return fail(TrackError{TrackError::Code::decodeFailed, track.error().description()});
    return std::move(*track);
}

template <class Track>
Result<void, TrackError> writeTrack(const std::filesystem::path& path, const Track& track)
{
    const Result<std::string, CodecError> bytes = encodeDocument(track);
    if (!bytes)
        return fail(TrackError{TrackError::Code::writeFailed, bytes.error().description()});
    return writeAtomically(path, *bytes);
}

} // namespace TrackFile
