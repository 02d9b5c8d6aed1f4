/*
 * Reads a track's JSON file as a stream and writes track files atomically. streamItems opens the
 * file under a byte limit, feeds its pieces to a JsonPull and lets TrackReader walk the top-level
 * object, passing array elements to the caller's callbacks. Each element is offered to the fast
 * decoder while its text is captured; the slower tree decoder sees that text only when the fast
 * one declines. Failures come back as a TrackError, and those about size are also logged.
 */
#include "Document/Recording/TrackFile.h"

#include "Document/BundleFiles.h"
#include "Document/Codec/JsonPull.h"
#include "Document/Codec/JsonTree.h"
#include "Support/Log.h"
#include "Support/RegularFile.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace fs = std::filesystem;

namespace {

const Log trackFileLog{"TrackFile"};

constexpr double kMaxItemsPerSecond = 240;     // twice the trackers' 120 Hz
constexpr double kSlackSeconds = 60;
constexpr std::uintmax_t kMaxBytesPerItem = 256;  // an indented sample is about 150

// Where the elements of the items array stand, as JsonPull counts containers.
constexpr std::size_t kItemDepth = 2;
// 65,536 bytes. The cap refuses only items the fast decoder declined, because the captured text of
// a decoded one is dropped unread.
constexpr std::size_t kMaxItemBytes = std::size_t{64} << 10;
// A sample or a click written compactly takes about 45 bytes, indented about 150: room
// for a file's items by this measure is never short and only untouched when generous.
constexpr std::uintmax_t kLeastBytesPerUsualItem = 40;

// A stand-in of the same kind, for the decoder to word what it expected.
Json placeholder(JsonPull::Token token)
{
    switch (token) {
    case JsonPull::Token::objectStart: return Json::object();
    case JsonPull::Token::arrayStart: return Json::array();
    case JsonPull::Token::string: return Json("");
    case JsonPull::Token::boolean: return Json(false);
    case JsonPull::Token::null: return Json(nullptr);
    default: return Json(0);
    }
}

// Walks one document once. It keeps references to the parser, the bound and the callbacks, so they
// must outlive it, as they do in streamItems, where it is a temporary.
class TrackReader {
public:
    TrackReader(JsonPull& pull, const TrackBound& bound, std::string_view itemsKey, const TrackFile::TrackItems& items,
                std::uintmax_t fileBytes)
        : pull_(pull), bound_(bound), itemsKey_(itemsKey), items_(items), fileBytes_(fileBytes)
    {
    }

    // Takes the root, then key and value in turn, and last demands the end of the text, so
    // anything after the root value is an error. With itemsKey "items",
    // {"version":1,"items":[a,b]} gives {"items":[]}, while a and b go to the callbacks.
    Result<Json, TrackError> read()
    {
        const JsonPull::Token root = pull_.next();
        if (root == JsonPull::Token::error)
            return fail(syntaxError());
        // A root that is not an object is still read to its end and returned as an empty value of
        // its kind, which leaves the verdict to the track's own decoder.
        Json rest = placeholder(root);
        if (root == JsonPull::Token::objectStart) {
            for (;;) {
                const JsonPull::Token token = pull_.next();
                if (token == JsonPull::Token::objectEnd)
                    break;
                if (token != JsonPull::Token::key)
                    return fail(syntaxError());
                // Compared before the value is pulled, since the parser then moves on from the
                // key.
                const bool isItems = pull_.text() == itemsKey_;
                const JsonPull::Token value = pull_.next();
                if (value == JsonPull::Token::error)
                    return fail(syntaxError());
                // Set for a value of whatever kind, so a string under the items key reaches the
                // track's decoder as a string. When the key repeats, the later value replaces the
                // earlier one.
                if (isItems)
                    rest[std::string(itemsKey_)] = placeholder(value);
                if (isItems && value == JsonPull::Token::arrayStart) {
                    if (Result<void, TrackError> read = readItems(); !read)
                        return fail(std::move(read.error()));
                } else if (!pull_.skipValue()) {
                    return fail(syntaxError());
                }
            }
        } else if (!pull_.skipValue()) {
            return fail(syntaxError());
        }
        if (pull_.next() != JsonPull::Token::end)
            return fail(syntaxError());
        return rest;
    }

private:
    TrackError syntaxError() const { return TrackError{TrackError::Code::decodeFailed, pull_.error()}; }

    // The path to the error is built from the inside out: first the element's index, then the key
    // of the array that holds it.
    TrackError itemError(CodecError error, std::size_t index) const
    {
        error.nestedAt(index).nestedIn(itemsKey_);
        return TrackError{TrackError::Code::decodeFailed, error.description()};
    }

    // Expects the array's start to have been taken already and returns once its end has been, so
    // read() can go on with the next key.
    Result<void, TrackError> readItems()
    {
        // A 4,000-byte file asks for room for 100 items. The item limit caps the figure, so a big
        // file cannot reserve more than its recording allows.
        items_.restart(static_cast<std::size_t>(
            std::min<std::uintmax_t>(bound_.maxItems, fileBytes_ / kLeastBytesPerUsualItem)));
        for (std::size_t index = 0;; ++index) {
            const JsonPull::Token first = pull_.next();
            if (first == JsonPull::Token::arrayEnd)
                return {};
            if (first == JsonPull::Token::error)
                return fail(syntaxError());
            // Tested after the check for the array's end, so a file with exactly maxItems items is
            // accepted and only one more is refused.
            if (index >= bound_.maxItems)
                return fail(TrackError{TrackError::Code::tooLarge,
                                       fmt::format("more than {} items under \"{}\"", bound_.maxItems, itemsKey_)});
            // Capturing has to begin before the fast decoder runs: the parser only moves forward,
            // so if that decoder gives up partway, the captured text is what lets the item be
            // decoded again from its start.
            pull_.startCapture(kMaxItemBytes);
            const bool decoded = items_.decodeFast(pull_);
            // Whatever the fast path left of the item is read to its end.
            while (pull_.depth() > kItemDepth)
                if (const JsonPull::Token token = pull_.next();
                    token == JsonPull::Token::error || token == JsonPull::Token::end)
                    return fail(syntaxError());
            // Stopped for decoded items too, so that each item gets a capture of its own. No text
            // here means the item outgrew the cap.
            std::optional<std::string> text = pull_.stopCapture();
            if (decoded)
                continue;
            if (!text)
                return fail(itemError(CodecError{fmt::format("The item is larger than {} bytes.", kMaxItemBytes)}, index));
            Result<Json, CodecError> json = parseJsonText(*text);
            if (!json)
                return fail(itemError(std::move(json.error()), index));
            if (DecodeResult taken = items_.decode(*json); !taken)
                return fail(itemError(std::move(taken.error()), index));
        }
    }

    JsonPull& pull_;
    const TrackBound& bound_;
    std::string_view itemsKey_;
    const TrackFile::TrackItems& items_;
    std::uintmax_t fileBytes_;
};

// Size gets a code of its own because refused() logs only that one; other failures to open or read
// become readFailed.
TrackError readError(const RegularFileError& error, const TrackBound& bound)
{
    if (error.code == RegularFileError::Code::tooLarge)
        return TrackError{TrackError::Code::tooLarge,
                          fmt::format("{} bytes, the limit is {}", error.size, bound.maxBytes)};
    return TrackError{TrackError::Code::readFailed, error.reason()};
}

// Damaged tracks read as empty without a word; one too large for its recording is worth a
// line, since the clip then shows no cursor or clicks for no other visible cause.
Result<Json, TrackError> refused(const fs::path& path, TrackError error)
{
    if (error.code == TrackError::Code::tooLarge)
        trackFileLog.error("{} is left out: {}", path.filename().string(), error.message());
    return fail(std::move(error));
}

} // namespace

std::string TrackError::message() const
{
    switch (code) {
    case Code::readFailed:
        return "Could not read track file: " + detail;
    case Code::decodeFailed:
        return "Could not decode track file: " + detail;
    case Code::tooLarge:
        return "Track file is larger than its recording can explain: " + detail;
    case Code::writeFailed:
        return "Could not write track file: " + detail;
    }
    // Reached only by a code that is none of the enumerators.
    return {};
}

// A 10 s recording gets (10 + 60) × 240 = 16,800 items and 16,800 × 256 = 4,300,800 bytes.
TrackBound TrackBound::forRecording(ProjectTime length)
{
    const double seconds = std::isfinite(length.seconds) ? std::max(length.seconds, 0.0) : 0.0;
    // Far beyond any recording, and still a count that fits.
    const double items = std::min((seconds + kSlackSeconds) * kMaxItemsPerSecond, 1e12);
    const auto maxItems = static_cast<std::size_t>(std::ceil(items));
    return {maxItems, static_cast<std::uintmax_t>(maxItems) * kMaxBytesPerItem};
}

namespace TrackFile {

// The callbacks may already have taken some items when a later one fails, so a caller must discard
// what it collected on an error, as readTrack does by returning before it assigns the list.
Result<Json, TrackError> streamItems(const fs::path& path, const TrackBound& bound, std::string_view itemsKey,
                                     const TrackFile::TrackItems& items)
{
    Result<RegularFileStream, RegularFileError> stream = RegularFileStream::open(path, bound.maxBytes);
    if (!stream)
        return refused(path, readError(stream.error(), bound));
    // The callback can hand the parser nothing but text, so a failed read is kept here for the
    // check after parsing.
    std::optional<RegularFileError> readFailure;
    JsonPull pull(
        [&]() -> std::string_view {
            Result<std::string_view, RegularFileError> piece = stream->next();
            if (piece)
                return *piece;
            readFailure = piece.error();
            return {};
        },
        kMaxJsonDepth);
    Result<Json, TrackError> read = TrackReader(pull, bound, itemsKey, items, stream->size()).read();
    // Checked before the parser's result: a failed read gives the parser an empty piece, and the
    // syntax error that may follow would hide the real cause.
    if (readFailure)
        return refused(path, readError(*readFailure, bound));
    if (!read)
        return refused(path, std::move(read.error()));
    return read;
}

Result<void, TrackError> writeAtomically(const fs::path& path, std::string_view bytes)
{
    return writeFileAtomically(path, bytes).map_error([](const ProjectBundleError& error) {
        return TrackError{TrackError::Code::writeFailed, error.description()};
    });
}

} // namespace TrackFile
