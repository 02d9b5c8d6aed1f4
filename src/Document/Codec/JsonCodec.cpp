/*
 * Converts document values to JSON trees and text, and back. Encoding builds a tree with the
 * toJson overloads, and encodeJsonText checks it for non-finite numbers before writing it out;
 * decoding runs the other way, from parseJsonText through the fromJson overloads. A failed
 * fromJson here leaves its output value as it was and returns a CodecError whose path starts at
 * "$", which the callers lengthen from the inside out as the error travels up. Records go through
 * JsonObjectReader, which stores the first failure and hands it over in finish().
 */
#include "Document/Codec/JsonCodec.h"

#include "Document/Codec/JsonTree.h"
#include "Document/Uuid.h"
#include "Math/Geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

std::string CodecError::description() const { return fmt::format("{} (at {})", message, path); }

// Puts the key in front of the path built so far, so the innermost step has to be added first. An
// error at "$" becomes "$.color", then "$[1].color" through nestedAt(1), then "$.stops[1].color"
// through nestedIn("stops"). The path must begin with "$", because substr(1) cuts that one
// character off before the new root is written.
CodecError& CodecError::nestedIn(std::string_view key)
{
    path = fmt::format("$.{}{}", key, std::string_view(path).substr(1));
    return *this;
}

CodecError& CodecError::nestedAt(std::size_t index)
{
    path = fmt::format("$[{}]{}", index, std::string_view(path).substr(1));
    return *this;
}

// The integer, unsigned and floating kinds share one name, so a message built from this cannot
// tell 30 from 30.5; callers that care about the difference print the number itself.
std::string describeJsonKind(const Json& json)
{
    switch (json.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::object: return "an object";
    case Json::value_t::array: return "an array";
    case Json::value_t::string: return "a string";
    case Json::value_t::boolean: return "a Boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "a number";
    case Json::value_t::binary: return "binary data";
    case Json::value_t::discarded: break;
    }
    return "nothing";
}

namespace {

CodecError typeMismatch(std::string_view expected, const Json& found)
{
    return CodecError{fmt::format("Expected {} but found {}.", expected, describeJsonKind(found))};
}

} // namespace

// ---- leaf values

Json toJson(double value) { return Json(value); }
// Widening a float is exact, so narrowing the stored double on reading gives the same float back.
// The file shows the widened digits: 0.1f appears as 0.10000000149011612.
Json toJson(float value) { return Json(static_cast<double>(value)); }
Json toJson(bool value) { return Json(value); }
Json toJson(std::int64_t value) { return Json(value); }
Json toJson(const std::string& value) { return Json(value); }
// Without this overload a string literal would pick toJson(bool), since a pointer converts to bool
// more readily than to std::string. The pointer must not be null.
Json toJson(const char* value) { return Json(std::string(value)); }
Json toJson(const Uuid& value) { return Json(value.uuidString()); }
Json toJson(Date value) { return Json(iso8601String(value)); }
Json toJson(const Bytes& value) { return Json(base64String(value)); }
// Width comes first, then height; the Size reader relies on that order.
Json toJson(const Size& value) { return Json::array({value.width, value.height}); }

DecodeResult fromJson(const Json& json, double& value)
{
    // Integers pass as well, so 2 reads as 2.0. An integer beyond 2^53 may be rounded to the
    // nearest double.
    if (!json.is_number())
        return fail(typeMismatch("a number", json));
    value = json.get<double>();
    return {};
}

DecodeResult fromJson(const Json& json, float& value)
{
    double wide = 0;
    if (auto read = fromJson(json, wide); !read)
        return read;
    // The range is tested before the cast because converting a double outside the float range is
    // undefined. 1e39 fails here, while 0.1 passes and is merely rounded to the nearest float.
    if (std::fabs(wide) > std::numeric_limits<float>::max())
        return fail(CodecError{fmt::format("Number {} does not fit in a single-precision value.", json.dump())});
    value = static_cast<float>(wide);
    return {};
}

DecodeResult fromJson(const Json& json, bool& value)
{
    // Numbers do not stand in for Booleans: 0 and 1 fail.
    if (!json.is_boolean())
        return fail(typeMismatch("a Boolean", json));
    value = json.get<bool>();
    return {};
}

DecodeResult fromJson(const Json& json, std::int64_t& value)
{
    // This branch must come first. The parser stores non-negative integers as unsigned, and
    // is_number_integer() is true for those too, so the signed branch would wrap
    // 9223372036854775808 to a negative number instead of refusing it.
    if (json.is_number_unsigned()) {
        const auto wide = json.get<std::uint64_t>();
        if (wide > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return fail(CodecError{fmt::format("Number {} does not fit in a 64-bit integer.", json.dump())});
        value = static_cast<std::int64_t>(wide);
        return {};
    }
    if (json.is_number_integer()) {
        value = json.get<std::int64_t>();
        return {};
    }
    if (json.is_number_float()) {
        const double number = json.get<double>();
        // A number that the parser could only hold as a double is exact up to 2^53;
        // beyond that it may already be rounded (-9223372036854775809 reads as -2^63).
        constexpr double kLimit = 9007199254740992.0;
        // Written as a negated range so that NaN, which fails both comparisons, is refused as
        // well. Past this test the cast to a 64-bit integer below is well defined.
        if (!(number >= -kLimit && number <= kLimit))
            return fail(CodecError{fmt::format("Number {} does not fit in a 64-bit integer.", json.dump())});
        // 30.0 equals its truncation and reads as 30; 30.5 truncates to 30 and is refused.
        if (std::trunc(number) != number)
            return fail(CodecError{fmt::format("Expected an integer but found the number {}.", json.dump())});
        value = static_cast<std::int64_t>(number);
        return {};
    }
    return fail(typeMismatch("an integer", json));
}

DecodeResult fromJson(const Json& json, std::string& value)
{
    if (!json.is_string())
        return fail(typeMismatch("a string", json));
    value = json.get<std::string>();
    return {};
}

namespace {

// Values written as a string in a form of their own (UUID, date, Base64).
template <class T, class Parse>
DecodeResult fromStringForm(const Json& json, T& value, Parse parse)
{
    // Decoding to a local string first gives a non-string the usual "Expected a string" error, and
    // the output is assigned only once the parse has succeeded.
    std::string text;
    if (auto read = fromJson(json, text); !read)
        return read;
    Result<T, CodecError> parsed = parse(text);
    if (!parsed)
        return fail(std::move(parsed.error()));
    value = std::move(*parsed);
    return {};
}

} // namespace

DecodeResult fromJson(const Json& json, Uuid& value)
{
    // Uuid::fromString reports failure as an empty optional; the lambda turns that into a
    // CodecError quoting the text, which is the result type fromStringForm expects.
    return fromStringForm(json, value, [](const std::string& text) -> Result<Uuid, CodecError> {
        if (const std::optional<Uuid> uuid = Uuid::fromString(text))
            return *uuid;
        return fail(CodecError{fmt::format("Attempted to decode UUID from invalid UUID string {}.", text)});
    });
}

DecodeResult fromJson(const Json& json, Date& value) { return fromStringForm(json, value, dateFromIso8601); }

DecodeResult fromJson(const Json& json, Bytes& value) { return fromStringForm(json, value, bytesFromBase64); }

DecodeResult fromJson(const Json& json, Size& value)
{
    // The order of the tests matters: indexing a const array past its end is undefined, so the
    // size is known to be 2 before either element is looked at.
    if (!json.is_array() || json.size() != 2 || !json[0].is_number() || !json[1].is_number())
        return fail(CodecError{fmt::format("Expected an array of two numbers for a size but found {}.", json.dump())});
    value = Size{json[0].get<double>(), json[1].get<double>()};
    return {};
}

// ---- dates

namespace {

using std::chrono::days;
using std::chrono::seconds;

// The seconds of a time point must fit the clock's nanosecond count.
constexpr std::int64_t kMaxDateSeconds = std::numeric_limits<Date::rep>::max() / 1'000'000'000;

// The caller must have checked that at + count lies within the text. Signs and spaces are refused,
// since only the characters 0 to 9 pass. "09" gives 0, then 0 * 10 + 9 = 9. After a failure, out
// holds whatever was read so far.
bool readDigits(std::string_view text, std::size_t at, std::size_t count, int& out)
{
    out = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

CodecError invalidDate(std::string_view text)
{
    return CodecError{fmt::format("Expected date string to be ISO8601-formatted but found {}.", text)};
}

} // namespace

std::string iso8601String(Date date)
{
    // Rounding goes down rather than towards zero, which matters before 1970: half a second before
    // the epoch becomes second -1 and is written 1969-12-31T23:59:59Z. Flooring to the day as well
    // keeps the time of day non-negative.
    const auto whole = std::chrono::floor<seconds>(date);
    const auto day = std::chrono::floor<days>(whole);
    const std::chrono::year_month_day ymd{day};
    const std::chrono::hh_mm_ss time{whole - day};
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                       time.hours().count(), time.minutes().count(), time.seconds().count());
}

Result<Date, CodecError> dateFromIso8601(std::string_view text)
{
    // yyyy-MM-ddTHH:mm:ssZ
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':'
        || text[16] != ':' || text[19] != 'Z')
        return fail(invalidDate(text));
    // The text is now known to be 20 characters long, so the fixed offsets below stay inside it.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!readDigits(text, 0, 4, year) || !readDigits(text, 5, 2, month) || !readDigits(text, 8, 2, day)
        || !readDigits(text, 11, 2, hour) || !readDigits(text, 14, 2, minute) || !readDigits(text, 17, 2, second))
        return fail(invalidDate(text));
    const std::chrono::year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                          std::chrono::day{static_cast<unsigned>(day)}};
    // ok() refuses dates the calendar lacks, such as February 30, month 13 or day 0. A leap second
    // written as :60 is refused too.
    if (!ymd.ok() || hour > 23 || minute > 59 || second > 59)
        return fail(invalidDate(text));
    // The sum is done in 64 bits from the day count on, so no four-digit year can overflow it.
    // 1970-01-02T00:00:01Z gives 1 * 86400 + 1 = 86401.
    const std::int64_t total = std::int64_t{std::chrono::sys_days{ymd}.time_since_epoch().count()} * 86400
                               + hour * 3600 + minute * 60 + second;
    // A valid calendar date can still be too far away for the clock: the limit of 9223372036
    // seconds is reached in the year 2262, so a date in 9999 fails here. The check has to precede
    // the conversion below, which multiplies up to clock ticks and would overflow.
    if (total > kMaxDateSeconds || total < -kMaxDateSeconds)
        return fail(CodecError{fmt::format("Date {} lies outside the supported range.", text)});
    return Date{std::chrono::duration_cast<Date::duration>(seconds{total})};
}

// ---- Base64

namespace {

// A character's position is its six-bit value, from 'A' = 0 to '/' = 63, so the order must not
// change.
constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// '=' is not in the alphabet and gives -1, which is how padding in the wrong place gets refused.
int base64Value(char c)
{
    const std::size_t at = kBase64Alphabet.find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

} // namespace

std::string base64String(const Bytes& bytes)
{
    std::string text;
    // This is the exact output length: four characters for each started group of three bytes, so 4
    // bytes need (4 + 2) / 3 * 4 = 8.
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
        // The first byte takes the top of a 24-bit group, and bytes missing from a short last
        // group stay zero.
        std::uint32_t group = std::uint32_t{bytes[i]} << 16;
        if (count > 1)
            group |= std::uint32_t{bytes[i + 1]} << 8;
        if (count > 2)
            group |= bytes[i + 2];
        // A group of count bytes yields count + 1 digits and '=' for the rest. The single byte
        // 0x4D makes the group 0x4D0000, whose first two digits are 19 and 16, giving "TQ==".
        for (std::size_t k = 0; k < 4; ++k)
            text.push_back(k <= count ? kBase64Alphabet[(group >> (18 - 6 * k)) & 0x3F] : '=');
    }
    return text;
}

Result<Bytes, CodecError> bytesFromBase64(std::string_view text)
{
    const CodecError invalid{"Encountered Data is not valid Base64."};
    // Empty text passes this test, skips the loop and decodes to no bytes.
    if (text.size() % 4 != 0)
        return fail(invalid);
    const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
    Bytes bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // Padding shortens only the last group. In "T===" two characters count as padding, the
        // third '=' is looked up as a digit and the text is refused.
        const std::size_t digits = last ? 4 - padding : 4;
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const int value = k < digits ? base64Value(text[i + k]) : 0;
            if (value < 0)
                return fail(invalid);
            group = (group << 6) | static_cast<std::uint32_t>(value);
        }
        // Two digits carry one byte, three carry two and four carry three; each cast keeps the low
        // eight bits of the shifted group.
        bytes.push_back(static_cast<std::uint8_t>(group >> 16));
        if (digits > 2)
            bytes.push_back(static_cast<std::uint8_t>(group >> 8));
        if (digits > 3)
            bytes.push_back(static_cast<std::uint8_t>(group));
    }
    return bytes;
}

// ---- objects

JsonObjectReader::JsonObjectReader(const Json& json)
    : json_(json)
{
    // With the error set here, the read methods return before calling find(), which therefore only
    // sees an object. The reader keeps a reference, so the JSON value must outlive it.
    if (!json.is_object())
        error_ = typeMismatch("an object", json);
}

// Returns nullptr only for an absent key; a member holding null gives a pointer to that null, and
// the caller decides what it means. The pointer refers into the tree being read.
const Json* JsonObjectReader::find(std::string_view key) const
{
    const auto member = json_.find(std::string(key));
    return member == json_.end() ? nullptr : &*member;
}

// The path names the absent member itself, such as "$.radius", rather than the object that lacks
// it.
CodecError JsonObjectReader::missingKey(std::string_view key) const
{
    CodecError error{fmt::format("No value associated with key \"{}\".", key)};
    error.nestedIn(key);
    return error;
}

// The read methods return nothing, so a failure reaches the caller only through this call, made
// after the last read.
DecodeResult JsonObjectReader::finish() const
{
    if (error_)
        return fail(*error_);
    return {};
}

// The payload is not checked here, but readCase accepts only an object, so an empty case needs {}
// and not null.
Json writeCase(std::string_view caseName, Json payload)
{
    Json object = Json::object();
    object[std::string(caseName)] = std::move(payload);
    return object;
}

// Looks up the known names instead of walking the members. The result owns nothing: its name views
// the caller's caseNames and its payload points into json, so both must outlive it.
Result<JsonCase, CodecError> readCase(const Json& json, std::span<const std::string_view> caseNames)
{
    if (!json.is_object())
        return fail(typeMismatch("an object", json));
    std::optional<JsonCase> found;
    std::size_t count = 0;
    for (std::string_view name : caseNames) {
        const auto member = json.find(std::string(name));
        if (member == json.end())
            continue;
        ++count;
        found = JsonCase{name, &*member};
    }
    // This also guards the dereference below: found is set whenever count is 1.
    if (count != 1)
        return fail(CodecError{"Invalid number of keys found, expected one."});
    if (!found->payload->is_object()) {
        CodecError error = typeMismatch("an object", *found->payload);
        return fail(std::move(error.nestedIn(found->name)));
    }
    return *found;
}

// ---- documents

namespace {

// Searches depth first, stops at the first NaN or infinity and builds its path while the recursion
// returns. It is needed because the library's dump() would quietly write such a number as null.
std::optional<CodecError> findNonFinite(const Json& json)
{
    if (json.is_number_float()) {
        const double value = json.get<double>();
        if (!std::isfinite(value))
            return CodecError{fmt::format("Unable to encode {} directly in JSON.", value)};
        return std::nullopt;
    }
    if (json.is_object()) {
        for (const auto& [key, member] : json.items()) {
            if (auto error = findNonFinite(member))
                return std::move(error->nestedIn(key));
        }
    } else if (json.is_array()) {
        for (std::size_t i = 0; i < json.size(); ++i) {
            if (auto error = findNonFinite(json[i]))
                return std::move(error->nestedAt(i));
        }
    }
    return std::nullopt;
}

// A copy with every whole double that a 64-bit integer holds exactly turned into that
// integer, so that it is written without a fraction part.
Json withWholeNumbersAsIntegers(const Json& json)
{
    if (json.is_number_float()) {
        const double value = json.get<double>();
        constexpr double kLimit = 9223372036854775808.0; // 2^63
        // The range is half open because -2^63 fits a signed 64-bit integer and 2^63 does not. 2.0
        // becomes 2 and -0.0 becomes 0, while 2.5 and 1e300 stay doubles.
        if (std::trunc(value) == value && value >= -kLimit && value < kLimit)
            return Json(static_cast<std::int64_t>(value));
        return json;
    }
    if (json.is_object()) {
        Json object = Json::object();
        for (const auto& [key, member] : json.items())
            object[key] = withWholeNumbersAsIntegers(member);
        return object;
    }
    if (json.is_array()) {
        Json array = Json::array();
        for (const Json& element : json)
            array.push_back(withWholeNumbersAsIntegers(element));
        return array;
    }
    return json;
}

} // namespace

Result<std::string, CodecError> encodeJsonText(const Json& json, JsonLayout layout)
{
    if (std::optional<CodecError> error = findNonFinite(json))
        return fail(std::move(*error));
    // Text is made valid where it enters the document (makeValidUtf8); replacing here
    // as well keeps a save from ever throwing on a string that slipped through.
    const std::string text = layout == JsonLayout::indented
                                 ? json.dump(2, ' ', false, Json::error_handler_t::replace)
                                 : withWholeNumbersAsIntegers(json).dump(-1, ' ', false, Json::error_handler_t::replace);
    // "/" occurs only inside strings in JSON text, so escaping every one is exact.
    std::string escaped;
    // Leaves room for one slash in sixteen characters before the string has to grow.
    escaped.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '/')
            escaped.push_back('\\');
        escaped.push_back(c);
    }
    return escaped;
}

// The parser sends its events through JsonTreeEvents to the builder, and the finished tree is
// taken only when sax_parse reports success.
Result<Json, CodecError> parseJsonText(std::string_view text)
{
    JsonTreeBuilder builder;
    JsonTreeEvents events(builder);
    if (Json::sax_parse(text.begin(), text.end(), &events))
        return builder.take();
    // A refusal is the builder's own reason for stopping, so it is looked for first; only without
    // one is the failure reported as a syntax error.
    if (const std::optional<std::string>& refusal = builder.refusal())
        return fail(CodecError{fmt::format("The document is {}.", *refusal)});
    return fail(CodecError{fmt::format("The given data was not valid JSON. {}", events.syntaxError().value_or(""))});
}
