#pragma once

#include "Document/Codec/Json.h"
#include "Document/Recording/TrackBound.h"
#include "Document/Recording/TrackError.h"
#include "Support/Result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class JsonPull;

// File access shared by the cursor and event tracks.
namespace TrackFile {

// What streamItems() does with the elements of a track's items array.
struct TrackItems {
    // The items member begins (again, when the key repeats), with room for about as many
    // items as the file can hold: growing the list as it fills costs more than the reading.
    std::function<void(std::size_t room)> restart;
    // Decodes an item of the usual shape straight from the text, its first token just read;
    // false leaves it, read whole, to `decode`, which words the errors.
    std::function<bool(JsonPull&)> decodeFast;
    std::function<DecodeResult(const Json&)> decode;
};

// Reads the track file's top-level object piece by piece, never the whole file at once,
// handing each element of its array member `itemsKey` to `items` as it is read. The object
// comes back with that member as an empty array and every other member left out (members
// the track does not know are ignored anyway), for the track's own decoder to check.
// Regular files only (never a FIFO or device, which could block); refuses a file or an
// item count beyond `bound`, and an item larger than 64 KiB.
Result<Json, TrackError> streamItems(const std::filesystem::path& path, const TrackBound& bound,
                                     std::string_view itemsKey, const TrackItems& items);

// Writes through a temporary file in the same folder that is flushed to disk and then
// renamed over `path` (the bundle's atomic write): a reader, or a crash, sees the old
// file or the new one, never a truncated one. On failure `path` is untouched.
Result<void, TrackError> writeAtomically(const std::filesystem::path& path, std::string_view bytes);

} // namespace TrackFile

#include "Document/Codec/JsonCodec.h"

namespace TrackFile {

// A track whose one field is the vector `items`, stored under `itemsKey`; `decodeFast`
// reads one item of the usual shape (see TrackItems).
template <class Track, class Item>
Result<Track, TrackError> readTrack(const std::filesystem::path& path, const TrackBound& bound,
                                    std::string_view itemsKey, std::vector<Item> Track::*items,
                                    bool (*decodeFast)(JsonPull&, Item&))
{
    std::vector<Item> read;
    const TrackItems handling{
        [&](std::size_t room) {
            read.clear();
            read.reserve(room);
        },
        [&](JsonPull& pull) {
            Item item{};
            if (!decodeFast(pull, item))
                return false;
            read.push_back(std::move(item));
            return true;
        },
        [&](const Json& json) -> DecodeResult {
            Item item{};
            if (DecodeResult decoded = fromJson(json, item); !decoded)
                return decoded;
            read.push_back(std::move(item));
            return {};
        },
    };
    Result<Json, TrackError> rest = streamItems(path, bound, itemsKey, handling);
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
