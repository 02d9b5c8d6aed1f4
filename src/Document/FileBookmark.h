#pragma once

#include "Document/Codec/Json.h"
#include "Support/Result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// A persistent reference to a file the user picked (a custom background image, an
// image overlay, a ".cube" table), stored in the project as opaque bytes: a short
// magic prefix followed by the file's absolute path in UTF-8. Stored bytes are written
// back unchanged whether or not they still resolve.
namespace FileBookmark {

struct Error {
    std::string message;
};

// The bookmark of an existing regular file; a relative path is made absolute.
Result<Bytes, Error> make(const std::filesystem::path& file);

// The file a bookmark refers to, if it is still a regular file (after following links)
// of at most maxFileBytes. Anything else - foreign or damaged bytes, a missing file, a
// folder, a FIFO or a device, an oversized file - resolves to nothing, as a stale
// bookmark does.
std::optional<std::filesystem::path> resolve(const Bytes& bookmark, std::uintmax_t maxFileBytes);

// The contents of the bookmarked file under the same rules. The checks are made on the
// opened file itself, so a file swapped for a FIFO after resolve() still gives nothing
// and never blocks.
std::optional<Bytes> read(const Bytes& bookmark, std::uintmax_t maxFileBytes);

} // namespace FileBookmark
