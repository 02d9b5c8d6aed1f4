#include "Document/Recording/TrackFile.h"

#include "Document/BundleFiles.h"
#include "Document/Codec/JsonTree.h"
#include "Support/RegularFile.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>

namespace fs = std::filesystem;

namespace {

constexpr double kMaxItemsPerSecond = 240;     // twice the trackers' 120 Hz
constexpr double kSlackSeconds = 60;
constexpr std::uintmax_t kMaxBytesPerItem = 256;  // an indented sample is about 150
// A sample holds six values, an event up to nine; unknown keys beside them are allowed.
constexpr std::size_t kMaxValuesPerItem = 256;

// The file's bytes for the parser, a piece at a time; a read error ends the input and is
// kept for the caller.
class PieceInput {
public:
    explicit PieceInput(RegularFileStream& stream) : stream_(stream) {}

    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = char;
        using difference_type = std::ptrdiff_t;
        using pointer = const char*;
        using reference = const char&;

        iterator() = default;
        explicit iterator(PieceInput* input) : input_(input) {}
        reference operator*() const { return input_->piece_[input_->at_]; }
        iterator& operator++()
        {
            input_->advance();
            return *this;
        }
        iterator operator++(int)
        {
            iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.atEnd() == b.atEnd(); }

    private:
        bool atEnd() const { return !input_ || input_->at_ >= input_->piece_.size(); }
        PieceInput* input_ = nullptr;
    };

    iterator begin()
    {
        refill();
        return iterator(this);
    }
    iterator end() { return iterator(); }
    const std::optional<RegularFileError>& error() const { return error_; }

private:
    void advance()
    {
        if (++at_ >= piece_.size())
            refill();
    }
    void refill()
    {
        at_ = 0;
        Result<std::string_view, RegularFileError> next = stream_.next();
        if (next) {
            piece_ = *next;
            return;
        }
        piece_ = {};
        error_ = next.error();
    }

    RegularFileStream& stream_;
    std::string_view piece_;
    std::size_t at_ = 0;
    std::optional<RegularFileError> error_;
};

// Parser events of a track file: the items array's elements become small trees one at a
// time; the rest of the top-level object is kept only as far as the decoder needs it.
class TrackItemEvents final : public nlohmann::json_sax<Json> {
public:
    using TakeItem = std::function<DecodeResult(Json, std::size_t)>;

    TrackItemEvents(const TrackBound& bound, std::string_view itemsKey, const TakeItem& takeItem)
        : bound_(bound), itemsKey_(itemsKey), takeItem_(takeItem)
    {
    }

    bool null() override { return scalar(Json(nullptr)); }
    bool boolean(bool value) override { return scalar(Json(value)); }
    bool number_integer(number_integer_t value) override { return scalar(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return scalar(Json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return scalar(Json(value)); }
    bool string(string_t& value) override { return scalar(Json(std::move(value))); }
    bool binary(binary_t& value) override { return scalar(Json::binary(std::move(value))); }
    bool start_object(std::size_t) override { return open(Json::object()); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& key) override
    {
        if (inItem())
            return item_.key(key);
        if (depth_ == 1)
            rootKey_ = std::move(key);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override
    {
        return stop(TrackError{TrackError::Code::decodeFailed,
                               fmt::format("The given data was not valid JSON. {}", error.what())});
    }

    Json takeRest() { return std::move(rest_); }
    const std::optional<TrackError>& error() const { return error_; }

private:
    bool inItem() const { return itemsOpen_ && depth_ >= 3; }
    bool atItemsMember() const { return depth_ == 1 && rest_.is_object() && rootKey_ == itemsKey_; }

    bool stop(TrackError error)
    {
        if (!error_)
            error_ = std::move(error);
        return false;
    }

    bool scalar(Json value)
    {
        if (depth_ == 0)
            rest_ = std::move(value);
        else if (atItemsMember())
            rest_[rootKey_] = std::move(value);
        else if (itemsOpen_ && depth_ == 2)
            return deliver(std::move(value));
        else if (inItem())
            return item_.value(std::move(value)) || refusedItem();
        return true;
    }

    bool open(Json container)
    {
        if (depth_ >= kMaxJsonDepth)
            return stop(TrackError{TrackError::Code::decodeFailed,
                                   fmt::format("The document is nested deeper than {} levels.", kMaxJsonDepth)});
        if (depth_ == 0) {
            rest_ = container.is_object() ? Json::object() : Json::array();
        } else if (atItemsMember()) {
            itemsOpen_ = container.is_array();
            rest_[rootKey_] = container.is_array() ? Json::array() : Json::object();
            count_ = 0;
        } else if (itemsOpen_ && depth_ == 2) {
            item_ = JsonTreeBuilder(kMaxJsonDepth, kMaxValuesPerItem);
            if (!item_.open(std::move(container)))
                return refusedItem();
        } else if (inItem() && !item_.open(std::move(container))) {
            return refusedItem();
        }
        ++depth_;
        return true;
    }

    bool close()
    {
        if (inItem())
            item_.close();
        --depth_;
        if (itemsOpen_ && depth_ == 2 && item_.isComplete())
            return deliver(item_.take());
        if (itemsOpen_ && depth_ == 1)
            itemsOpen_ = false;
        return true;
    }

    bool refusedItem()
    {
        CodecError error{fmt::format("The item is {}.", item_.refusal().value_or(""))};
        error.nestedAt(count_).nestedIn(itemsKey_);
        return stop(TrackError{TrackError::Code::decodeFailed, error.description()});
    }

    bool deliver(Json item)
    {
        if (count_ >= bound_.maxItems)
            return stop(TrackError{TrackError::Code::tooLarge,
                                   fmt::format("more than {} items under \"{}\"", bound_.maxItems, itemsKey_)});
        if (DecodeResult taken = takeItem_(std::move(item), count_); !taken) {
            CodecError error = std::move(taken.error());
            error.nestedAt(count_).nestedIn(itemsKey_);
            return stop(TrackError{TrackError::Code::decodeFailed, error.description()});
        }
        ++count_;
        return true;
    }

    const TrackBound& bound_;
    std::string_view itemsKey_;
    const TakeItem& takeItem_;
    Json rest_;
    std::string rootKey_;
    std::size_t depth_ = 0;
    bool itemsOpen_ = false;
    std::size_t count_ = 0;
    JsonTreeBuilder item_;
    std::optional<TrackError> error_;
};

TrackError readError(const RegularFileError& error, const TrackBound& bound)
{
    if (error.code == RegularFileError::Code::tooLarge)
        return TrackError{TrackError::Code::tooLarge,
                          fmt::format("{} bytes, the limit is {}", error.size, bound.maxBytes)};
    return TrackError{TrackError::Code::readFailed, error.reason()};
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
    return {};
}

TrackBound TrackBound::forRecording(ProjectTime length)
{
    const double seconds = std::isfinite(length.seconds) ? std::max(length.seconds, 0.0) : 0.0;
    // Far beyond any recording, and still a count that fits.
    const double items = std::min((seconds + kSlackSeconds) * kMaxItemsPerSecond, 1e12);
    const auto maxItems = static_cast<std::size_t>(std::ceil(items));
    return {maxItems, static_cast<std::uintmax_t>(maxItems) * kMaxBytesPerItem};
}

namespace TrackFile {

Result<Json, TrackError> streamItems(const fs::path& path, const TrackBound& bound, std::string_view itemsKey,
                                     const std::function<DecodeResult(Json item, std::size_t index)>& takeItem)
{
    Result<RegularFileStream, RegularFileError> stream = RegularFileStream::open(path, bound.maxBytes);
    if (!stream)
        return fail(readError(stream.error(), bound));
    PieceInput input(*stream);
    TrackItemEvents events(bound, itemsKey, takeItem);
    const bool parsed = Json::sax_parse(input.begin(), input.end(), &events);
    if (input.error())
        return fail(readError(*input.error(), bound));
    if (!parsed)
        return fail(*events.error());
    return events.takeRest();
}

Result<void, TrackError> writeAtomically(const fs::path& path, std::string_view bytes)
{
    return writeFileAtomically(path, bytes).map_error([](const ProjectBundleError& error) {
        return TrackError{TrackError::Code::writeFailed, error.description()};
    });
}

} // namespace TrackFile
