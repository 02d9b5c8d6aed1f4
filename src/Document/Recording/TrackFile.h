#pragma once

#include "Document/Codec/Json.h"
#include "Document/Recording/TrackError.h"
#include "Math/ProjectTime.h"
#include "Support/Result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// How much a recording of a given length can have put into one track file: the trackers
// take at most 120 items a second, so twice that over the recording and a minute more,
// at a few hundred bytes an item as the file writes them, is generous slack. Anything
// beyond is not a track of that recording and is refused before it costs memory.
struct TrackBound {
    std::size_t maxItems = 0;
    std::uintmax_t maxBytes = 0;

    // A length that is negative, NaN or unknown counts as zero (the minute of slack stays).
    static TrackBound forRecording(ProjectTime length);
};

// File access shared by the cursor and event tracks.
namespace TrackFile {

// Reads the track file's top-level object piece by piece, never the whole file at once.
// Each element of its array member `itemsKey` goes to `takeItem` as soon as it has been
// parsed, with its index (0 again if the member repeats); the object comes back with that
// member as an empty array, for the track's own decoder to check the rest. Regular files
// only (never a FIFO or device, which could block); refuses a file or an item count beyond
// `bound`, and an item nested deeply or holding many values.
Result<Json, TrackError> streamItems(const std::filesystem::path& path, const TrackBound& bound,
                                     std::string_view itemsKey,
                                     const std::function<DecodeResult(Json item, std::size_t index)>& takeItem);

// Writes through a temporary file in the same folder that is flushed to disk and then
// renamed over `path` (the bundle's atomic write): a reader, or a crash, sees the old
// file or the new one, never a truncated one. On failure `path` is untouched.
Result<void, TrackError> writeAtomically(const std::filesystem::path& path, std::string_view bytes);

} // namespace TrackFile

#include "Document/Codec/JsonCodec.h"

namespace TrackFile {

// A track whose one field is the vector `items`, stored under `itemsKey`.
template <class Track, class Item>
Result<Track, TrackError> readTrack(const std::filesystem::path& path, const TrackBound& bound,
                                    std::string_view itemsKey, std::vector<Item> Track::*items)
{
    std::vector<Item> read;
    Result<Json, TrackError> rest = streamItems(path, bound, itemsKey, [&](Json json, std::size_t index) -> DecodeResult {
        if (index == 0)
            read.clear();
        Item item{};
        if (DecodeResult decoded = fromJson(json, item); !decoded)
            return decoded;
        read.push_back(std::move(item));
        return {};
    });
    if (!rest)
        return fail(std::move(rest.error()));
    Result<Track, CodecError> track = decodeValue<Track>(*rest);
    if (!track)
        return fail(TrackError{TrackError::Code::decodeFailed, track.error().description()});
    (*track).*items = std::move(read);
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
