/*
 * Pins down the JSON text format: what the codec writes, what it reads back, and which input it
 * refuses with which path and message. Most tests use Basket, a record with its own toJson and
 * fromJson; sampleBasket fills it and basketWith yields its text with one member altered, so a
 * failure can be traced to that member. encodeDocument and decodeDocument carry the record through
 * text, while other tests call the layout, depth limit, date, Base64, UUID and UTF-8 helpers
 * directly.
 */
#include "Document/Codec/JsonCodec.h"
#include "Document/Codec/Utf8.h"
#include "Document/Uuid.h"
#include "Math/Geometry.h"

#include "TestSupport/CommaLocale.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

namespace {

enum class Fruit { apple, pearTree };

} // namespace

// A template can be specialized only in a namespace that encloses it, so the unnamed namespace is
// closed here and opened again below. The names follow the order of the enumerators and are
// matched with their case: "Apple" is refused. typeName appears in that error message.
template <>
struct RawValueNames<Fruit> {
    static constexpr std::array<std::string_view, 2> names{"apple", "pearTree"};
    static constexpr std::string_view typeName = "Fruit";
};

namespace {

// A record that uses every form of the codec, written the way document records are.
struct Basket {
    std::string label;
    std::int64_t count = 0;
    double weight = 0;
    bool sealed = false;
    Uuid id;
    Date packedAt;
    Bytes tag;
    // Stored as an array of two numbers, [1920, 1080], not as an object with named members.
    Size box;
    Fruit kind = Fruit::apple;
    std::vector<double> sizes;
    // Stored as one flat array in which keys and values alternate, such as ["apple", [1],
    // "pearTree", [2, 3]]. Error paths therefore give keys even indices and values odd ones.
    std::map<Fruit, std::vector<double>> byFruit;
    // When empty, the key is left out of the text; null is not written for it.
    std::optional<std::string> note;
    double shelf = 0; // lenient, 3.5 when absent
    // Compares all members, so a field added to the struct but forgotten in toJson or fromJson
    // makes the round trips fail once the sample gives it a value other than its default.
    friend bool operator==(const Basket&, const Basket&) = default;
};

// Stands in the same namespace as Basket so that the codec's templates can find it through the
// argument's type. The order of the calls does not show in the text, because members come out
// sorted.
Json toJson(const Basket& value)
{
    JsonObjectWriter out;
    out.write("label", value.label);
    out.write("count", value.count);
    out.write("weight", value.weight);
    out.write("sealed", value.sealed);
    out.write("id", value.id);
    out.write("packedAt", value.packedAt);
    out.write("tag", value.tag);
    out.write("box", value.box);
    out.write("kind", value.kind);
    out.write("sizes", value.sizes);
    out.write("byFruit", value.byFruit);
    out.write("note", value.note);
    out.write("shelf", value.shelf);
    return out.take();
}

// The single reads return nothing that is checked here; a failure in one of them surfaces through
// finish, so its result has to be returned. Keys must match those in toJson.
DecodeResult fromJson(const Json& json, Basket& value)
{
    JsonObjectReader in(json);
    in.required("label", value.label);
    in.required("count", value.count);
    in.required("weight", value.weight);
    in.required("sealed", value.sealed);
    in.required("id", value.id);
    in.required("packedAt", value.packedAt);
    in.required("tag", value.tag);
    in.required("box", value.box);
    in.required("kind", value.kind);
    in.required("sizes", value.sizes);
    in.required("byFruit", value.byFruit);
    in.optional("note", value.note);
    // The fallback covers an absent key and null only. A value of the wrong type, such as "high",
    // still fails the whole document.
    in.lenient("shelf", value.shelf, 3.5);
    return in.finish();
}

// The milliseconds are added to the seconds, also before the epoch: dateAt(-1, 500) is half a
// second before 1970, not one and a half.
Date dateAt(std::int64_t secondsSinceEpoch, std::int64_t extraMilliseconds = 0)
{
    return Date{std::chrono::seconds{secondsSinceEpoch} + std::chrono::milliseconds{extraMilliseconds}};
}

Basket sampleBasket()
{
    Basket basket;
    basket.label = "crates/2025 \"east\"";
    // The largest signed 64-bit integer. A double cannot hold it exactly, so a detour through
    // floating point would change it and break the round trip.
    basket.count = 9223372036854775807;
    basket.weight = 0.1;
    basket.sealed = true;
    basket.id = *Uuid::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    basket.packedAt = dateAt(1741944413); // 2025-03-14T09:26:53Z
    basket.tag = {0x00, 0xFF, 0x10, 0x80};
    basket.box = {1920, 1080};
    basket.kind = Fruit::pearTree;
    basket.sizes = {-0.5, 1e-300, 1e300};
    basket.byFruit = {{Fruit::apple, {1}}, {Fruit::pearTree, {2, 3}}};
    basket.note = "first";
    // Differs from both the member's default of 0 and the lenient fallback of 3.5, so a value lost
    // on the way is noticed.
    basket.shelf = -2;
    return basket;
}

// A valid basket object with one member changed (or removed when `value` is empty).
std::string basketWith(const std::string& key, const std::optional<std::string>& value)
{
    // The value is JSON text, so a string needs quotes of its own: "\"0.1\"" sets a string and
    // "0.1" a number. The text "null" stores a null member, whereas an empty optional removes the
    // key. A key that Basket does not know is added.
    Json json = toJson(sampleBasket());
    if (value)
        json[key] = Json::parse(*value);
    else
        json.erase(key);
    return json.dump();
}

TEST(JsonCodec, RecordRoundTripsThroughAFile)
{
    const TempDir dir;
    const Basket basket = sampleBasket();
    const auto encoded = encodeDocument(basket);
    ASSERT_TRUE(encoded) << encoded.error().description();
    {
        // The inner block closes the stream, and so flushes it, before the file is read back.
        // Binary mode keeps line ends from being translated on platforms that do so.
        std::ofstream out(dir / "basket.json", std::ios::binary);
        out << *encoded;
    }
    const auto decoded = decodeDocument<Basket>(readTextFile(dir / "basket.json"));
    ASSERT_TRUE(decoded) << decoded.error().description();
    EXPECT_EQ(*decoded, basket);
}

TEST(JsonCodec, WritesSortedPrettyTextWithEscapedSlashesAndNoNull)
{
    Basket basket = sampleBasket();
    // Without a note the text must hold neither the key nor a null anywhere, which the two
    // searches for "null" and "note" confirm.
    basket.note.reset();
    const auto encoded = encodeDocument(basket);
    ASSERT_TRUE(encoded);
    const std::string& text = *encoded;

    EXPECT_NE(text.find("\n  \"box\": [\n"), std::string::npos) << text;
    // The first position of each key shows the sorting: "box" comes before "byFruit", although
    // toJson writes it earlier only by chance, and "tag" before "weight", although toJson writes
    // weight first.
    EXPECT_LT(text.find("\"box\""), text.find("\"byFruit\""));
    EXPECT_LT(text.find("\"byFruit\""), text.find("\"count\""));
    EXPECT_LT(text.find("\"tag\""), text.find("\"weight\""));
    EXPECT_NE(text.find(R"("crates\/2025 \"east\"")"), std::string::npos);
    EXPECT_EQ(text.find("null"), std::string::npos);
    EXPECT_EQ(text.find("note"), std::string::npos);
    EXPECT_NE(text.find(R"("id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F")"), std::string::npos);
    EXPECT_NE(text.find(R"("packedAt": "2025-03-14T09:26:53Z")"), std::string::npos);
    // The first three bytes, 00 FF 10, give AP8Q; the one left over, 80, gives gA and two padding
    // signs.
    EXPECT_NE(text.find(R"("tag": "AP8QgA==")"), std::string::npos);
    EXPECT_NE(text.find(R"("kind": "pearTree")"), std::string::npos);
}

TEST(JsonCodec, SortsMembersAtEveryDepth)
{
    const Json nested = {{"zeta", {{"b", 1}, {"a", {{"y", 2}, {"x", 3}}}}}, {"alpha", 0}};
    const auto text = encodeJsonText(nested);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "{\n  \"alpha\": 0,\n  \"zeta\": {\n    \"a\": {\n      \"x\": 3,\n      \"y\": 2\n    },\n"
                     "    \"b\": 1\n  }\n}");
}

TEST(JsonCodec, CompactLayoutWritesWholeDoublesWithoutFraction)
{
    struct Case { const char* name; Json value; const char* text; };
    // Whole doubles lose their fraction as long as they fit a signed 64-bit integer.
    // 9223372036854774784 is 2^63 - 1024, the last double below that bound, and is written digit
    // by digit, while 1e20 lies beyond it and keeps its exponent. Negative zero loses its sign.
    const Case cases[] = {
        {"one member", {{"ok", true}}, R"({"ok":true})"},
        {"sorted at every depth", {{"b", {{"z", 1}, {"y", 2}}}, {"a", Json::array({1, 2})}},
         R"({"a":[1,2],"b":{"y":2,"z":1}})"},
        {"whole double", Json(2.0), "2"},
        {"negative whole double", Json(-500.0), "-500"},
        {"half", Json(2.5), "2.5"},
        {"hundredths", Json(3.14), "3.14"},
        {"negative zero", Json(-0.0), "0"},
        {"largest whole double below 2^63", Json(9223372036854774784.0), "9223372036854774784"},
        {"whole double beyond 64 bits", Json(1e20), "1e+20"},
        {"integer", Json(std::int64_t{-7}), "-7"},
        {"slashes", Json("/tmp/a"), R"("\/tmp\/a")"},
        {"null", Json(nullptr), "null"},
        {"whole doubles inside arrays", {{"sizes", Json::array({1.0, 0.5})}}, R"({"sizes":[1,0.5]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto text = encodeJsonText(c.value, JsonLayout::compact);
        ASSERT_TRUE(text);
        EXPECT_EQ(*text, c.text);
    }
    // Only the compact layout drops the fraction; the default one must go on writing 2.0.
    EXPECT_EQ(encodeJsonText(Json(2.0)), "2.0") << "the project file keeps its number form";
    const auto nonFinite = encodeJsonText({{"duration", std::nan("")}}, JsonLayout::compact);
    ASSERT_FALSE(nonFinite);
    EXPECT_EQ(nonFinite.error().path, "$.duration");
}

// Nesting up to the limit builds the tree the library's own parser would; one level more
// is refused before anything of it is kept, however deep the rest of the text goes.
TEST(JsonCodec, ParsingRefusesNestingDeeperThanTheLimit)
{
    const auto nested = [](std::size_t depth, char open, char close) {
        return std::string(depth, open) + std::string(depth, close);
    };
    // Objects and arrays count alike towards the limit: an object around 63 arrays is 64 levels
    // deep and parses, but around 64 arrays it makes 65 and is refused.
    const struct {
        std::string text;
        bool parses;
    } cases[] = {
        {nested(64, '[', ']'), true},
        {nested(65, '[', ']'), false},
        {nested(1'000'000, '[', ']'), false},
        {"{\"a\":" + nested(63, '[', ']') + "}", true},
        {"{\"a\":" + nested(64, '[', ']') + "}", false},
        {nested(200, '[', ' '), false},  // unclosed as well: the depth is what stops it first
    };
    for (const auto& c : cases) {
        // Only the start of the text goes into the trace, as the longest case has two million
        // characters.
        SCOPED_TRACE(c.text.substr(0, 70));
        const Result<Json, CodecError> parsed = parseJsonText(c.text);
        if (c.parses) {
            ASSERT_TRUE(parsed) << parsed.error().description();
            EXPECT_EQ(*parsed, Json::parse(c.text));
        } else {
            ASSERT_FALSE(parsed);
            EXPECT_EQ(parsed.error().message, "The document is nested deeper than 64 levels.");
        }
    }
    // Searching backwards from position 0 finds the prefix only at the very start, so this checks
    // how the message begins and leaves the parser's own wording open.
    EXPECT_EQ(parseJsonText("[1,").error().message.rfind("The given data was not valid JSON. ", 0), 0u);
}

TEST(JsonCodec, ReadsPlainAndEscapedSlashesAlike)
{
    for (const char* slash : {"/", "\\/"}) {
        SCOPED_TRACE(slash);
        const std::string text = basketWith("label", std::string("\"a") + slash + "b\"");
        const auto decoded = decodeDocument<Basket>(text);
        ASSERT_TRUE(decoded) << decoded.error().description();
        EXPECT_EQ(decoded->label, "a/b");
    }
}

TEST(JsonCodec, OptionalAndLenientKeysTreatAbsentAndNullAlike)
{
    // The empty optional removes the member and the text "null" keeps it with a null value; both
    // must read the same.
    for (const std::optional<std::string>& member : {std::optional<std::string>{}, std::optional<std::string>{"null"}}) {
        SCOPED_TRACE(member.value_or("absent"));
        const auto decoded = decodeDocument<Basket>(basketWith("note", member));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->note, std::nullopt);
        const auto lenient = decodeDocument<Basket>(basketWith("shelf", member));
        ASSERT_TRUE(lenient);
        EXPECT_EQ(lenient->shelf, 3.5);
    }
    // A member the record does not know is passed over, so the result equals the unchanged sample.
    const auto extra = decodeDocument<Basket>(basketWith("unknownMember", "[1, 2]"));
    ASSERT_TRUE(extra);
    EXPECT_EQ(*extra, sampleBasket());
}

TEST(JsonCodec, RefusesNonFiniteNumbersWithTheirPath)
{
    struct Case { const char* name; double value; };
    const Case cases[] = {
        {"not a number", std::nan("")},
        {"plus infinity", std::numeric_limits<double>::infinity()},
        {"minus infinity", -std::numeric_limits<double>::infinity()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Basket basket = sampleBasket();
        // The path counts positions in the flat array: apple is at 0, its list at 1, pearTree at 2
        // and its list at 3. The second number of that last list is therefore $.byFruit[3][1].
        basket.byFruit[Fruit::pearTree][1] = c.value;
        const auto encoded = encodeDocument(basket);
        ASSERT_FALSE(encoded);
        EXPECT_EQ(encoded.error().path, "$.byFruit[3][1]");
    }
}

struct StrictCase {
    const char* name;
    const char* key;
    std::optional<std::string> value; // empty: the member is removed
    const char* path;
    const char* message;              // empty: any message
};

// Each row spoils one member of a valid basket, and the path must lead to the exact spot. Integers
// are refused just past either 64-bit bound, and so is 1e19, which is whole but above 2^63, about
// 9.22e18. In the pair list "glow" is the third element, hence [2].
const StrictCase kStrictCases[] = {
    {"missing key", "weight", std::nullopt, "$.weight", "No value associated with key \"weight\"."},
    {"null for a required key", "weight", "null", "$.weight", "Expected a number but found null."},
    {"string for a number", "weight", "\"0.1\"", "$.weight", "Expected a number but found a string."},
    {"number for a Boolean", "sealed", "1", "$.sealed", "Expected a Boolean but found a number."},
    {"fraction for an integer", "count", "29.97", "$.count", "Expected an integer but found the number 29.97."},
    {"Boolean for an integer", "count", "true", "$.count", "Expected an integer but found a Boolean."},
    {"integer above 64 bits", "count", "9223372036854775808", "$.count", ""},
    {"integer below 64 bits", "count", "-9223372036854775809", "$.count", ""},
    {"huge whole number", "count", "1e19", "$.count", ""},
    {"unknown raw value", "kind", "\"Apple\"", "$.kind", "Cannot initialize Fruit from invalid String value Apple"},
    {"short UUID", "id", "\"E621E1F8-C36C-495A-93FC-0C247A3E6E5\"", "$.id", ""},
    {"UUID with braces", "id", "\"{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}\"", "$.id", ""},
    {"UUID with a non-hex digit", "id", "\"G621E1F8-C36C-495A-93FC-0C247A3E6E5F\"", "$.id", ""},
    {"UUID without hyphens", "id", "\"E621E1F8C36C495A93FC0C247A3E6E5F\"", "$.id", ""},
    {"date without zone", "packedAt", "\"2025-03-14T09:26:53\"", "$.packedAt", ""},
    {"date on 30 February", "packedAt", "\"2025-02-30T09:26:53Z\"", "$.packedAt", ""},
    {"date at hour 24", "packedAt", "\"2025-03-14T24:00:00Z\"", "$.packedAt", ""},
    {"date as a number", "packedAt", "1741944413", "$.packedAt", ""},
    {"Base64 of wrong length", "tag", "\"AP8Qg\"", "$.tag", "Encountered Data is not valid Base64."},
    {"Base64 with a bad character", "tag", "\"AP8*gA==\"", "$.tag", ""},
    {"Base64 padding inside", "tag", "\"AP==AP8Q\"", "$.tag", ""},
    {"size of three numbers", "box", "[1, 2, 3]", "$.box", ""},
    {"size with a string", "box", "[1, \"2\"]", "$.box", ""},
    {"array element of wrong type", "sizes", "[1, \"x\"]", "$.sizes[1]", "Expected a number but found a string."},
    {"pairs of odd length", "byFruit", "[\"apple\"]", "$.byFruit", ""},
    {"pair with unknown key", "byFruit", "[\"apple\", [], \"glow\", []]", "$.byFruit[2]", ""},
    {"present optional of wrong type", "note", "7", "$.note", "Expected a string but found a number."},
    {"present lenient key of wrong type", "shelf", "\"high\"", "$.shelf", "Expected a number but found a string."},
};

TEST(JsonCodec, StrictDecodingFailsTheWholeDocument)
{
    for (const StrictCase& c : kStrictCases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decodeDocument<Basket>(basketWith(c.key, c.value));
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().path, c.path);
        // An empty message means that the wording is left open for this row; the path is checked
        // regardless.
        if (*c.message) {
            EXPECT_EQ(decoded.error().message, c.message);
        }
    }
}

TEST(JsonCodec, RefusesTextThatIsNotJsonOrNotAnObject)
{
    // An array and a string are valid JSON but not objects, and the last text has a byte, FF, that
    // cannot occur in UTF-8.
    for (const char* text : {"", "{", "[]", "\"basket\"", "{\"label\": \"\xFF\"}"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(decodeDocument<Basket>(text));
    }
}

TEST(JsonCodec, ReadsIntegersOnlyWhenExact)
{
    struct Case { const char* json; std::int64_t expected; };
    const Case cases[] = {
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"30.0", 30},
        {"-0", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // Starts at a value none of the cases expects, so a read that succeeds without storing
        // anything is caught.
        std::int64_t value = -1;
        // The leading :: reaches the codec's own overloads. A plain name would find the Basket
        // overload in this namespace first and stop looking there.
        ASSERT_TRUE(::fromJson(Json::parse(c.json), value));
        EXPECT_EQ(value, c.expected);
    }
}

TEST(JsonCodec, CaseObjectsNeedExactlyOneKnownCase)
{
    static constexpr std::string_view kCases[] = {"solid", "gradient", "none"};
    struct Case { const char* json; std::optional<std::string_view> found; };
    // Unknown names are ignored in the count: "none" beside "mystery" is one known case and is
    // found. Two known names, or no known one, give the same error.
    const Case cases[] = {
        {R"({"solid": {"_0": 1}})", "solid"},
        {R"({"none": {}, "mystery": {"_0": 2}})", "none"},
        {R"({"solid": {"_0": 1}, "none": {}})", std::nullopt},
        {R"({})", std::nullopt},
        {R"({"mystery": {}})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const Json json = Json::parse(c.json);
        const auto found = readCase(json, kCases);
        if (c.found) {
            ASSERT_TRUE(found);
            EXPECT_EQ(found->name, *c.found);
        } else {
            ASSERT_FALSE(found);
            EXPECT_EQ(found.error().message, "Invalid number of keys found, expected one.");
        }
    }
    // A case that carries no value is still written as an object, an empty one.
    EXPECT_EQ(writeCase("none", Json::object()).dump(), R"({"none":{}})");
}

TEST(JsonCodec, FlatPairsReadInAnyOrderAndKeepTheLaterDuplicate)
{
    const std::map<Fruit, std::vector<double>> expected = {{Fruit::apple, {1}}, {Fruit::pearTree, {2, 3}}};
    // The last input names apple twice; its later list, [1], replaces the earlier [9].
    for (const char* json : {R"(["apple", [1], "pearTree", [2, 3]])", R"(["pearTree", [2, 3], "apple", [1]])",
                             R"(["apple", [9], "pearTree", [2, 3], "apple", [1]])"}) {
        SCOPED_TRACE(json);
        std::map<Fruit, std::vector<double>> read;
        ASSERT_TRUE(::fromJson(Json::parse(json), read));
        EXPECT_EQ(read, expected);
    }
    // An empty map keeps the array form and does not turn into {}.
    EXPECT_EQ(::toJson(std::map<Fruit, double>{}).dump(), "[]");
}

TEST(JsonCodec, DatesAreWrittenInWholeSeconds)
{
    struct Case { Date date; const char* text; };
    // Fractions are cut towards the past, not towards zero. Half a second before the epoch becomes
    // 23:59:59 of the day before, where cutting towards zero would give midnight of 1970-01-01.
    const Case cases[] = {
        {dateAt(1741944413, 999), "2025-03-14T09:26:53Z"},
        {dateAt(0), "1970-01-01T00:00:00Z"},
        {dateAt(-1, 500), "1969-12-31T23:59:59Z"},
        {dateAt(951782400), "2000-02-29T00:00:00Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(iso8601String(c.date), c.text);
        const auto read = dateFromIso8601(c.text);
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, std::chrono::floor<std::chrono::seconds>(c.date));
    }
    EXPECT_FALSE(dateFromIso8601("9999-12-31T23:59:59Z")); // beyond the clock's range
}

TEST(JsonCodec, Base64MatchesTheStandardAlphabet)
{
    struct Case { const char* text; const char* encoded; };
    // The prefixes of "foobar" go through each remainder of the length divided by three: one byte
    // left over ends in two padding signs, two bytes in one, and none in no padding.
    const Case cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
                          {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string_view text = c.text;
        const Bytes bytes(text.begin(), text.end());
        EXPECT_EQ(base64String(bytes), c.encoded);
        const auto read = bytesFromBase64(c.encoded);
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, bytes);
    }
    // Sends each byte value through once. With 256 bytes, 85 groups of three and one byte left,
    // the padded end is covered too.
    const Bytes all = [] { Bytes b; for (int i = 0; i < 256; ++i) b.push_back(static_cast<std::uint8_t>(i)); return b; }();
    EXPECT_EQ(bytesFromBase64(base64String(all)), all);
}

TEST(JsonCodec, UuidsAreUpperCaseAndReadInEitherCase)
{
    const auto lower = Uuid::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower->uuidString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(Uuid::fromString(lower->uuidString()), lower);
    const Uuid fresh = Uuid::random();
    EXPECT_NE(fresh, Uuid::random());
    // Index 14 is the first digit of the third group, after 8 digits, a hyphen, 4 digits and a
    // hyphen. It holds the version, 4 for random UUIDs.
    EXPECT_EQ(fresh.uuidString()[14], '4');
    EXPECT_EQ(Uuid::fromString(fresh.uuidString()), fresh);
}

TEST(JsonCodec, NumbersIgnoreTheCommaDecimalLocale)
{
    const CommaLocale german;
    // If the switch had not taken effect, the checks below would pass without proving anything
    // about commas.
    ASSERT_TRUE(CommaLocale::active()) << "could not switch to a decimal-comma locale";
    Basket basket = sampleBasket();
    basket.weight = 1.5;
    const auto encoded = encodeDocument(basket);
    ASSERT_TRUE(encoded);
    EXPECT_NE(encoded->find("\"weight\": 1.5"), std::string::npos);
    EXPECT_EQ(encoded->find("1,5"), std::string::npos);
    // Decoding also runs while the locale object is alive, so reading is tested under the comma as
    // well as writing.
    const auto decoded = decodeDocument<Basket>(*encoded);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, basket);
}

TEST(Utf8, InvalidSequencesBecomeReplacementCharacters)
{
    struct Case { const char* name; std::string in; std::string out; };
    const std::string r = "\xEF\xBF\xBD";
    // One replacement stands for the longest start of a character that could still have become
    // valid. E2 82 at the end is such a start and gives one. After ED, the byte A0 is already
    // impossible, so each of the three surrogate bytes is replaced by itself; F4 90 80 80 gives
    // four in the same way.
    const Case cases[] = {
        {"ASCII", "abc", "abc"},
        {"valid multi-byte", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAC", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAC"},
        {"lone continuation", "a\x80z", "a" + r + "z"},
        {"invalid lead byte", "\xFF", r},
        {"overlong slash", "\xC0\xAF", r + r},
        {"surrogate", "\xED\xA0\x80", r + r + r},
        {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"truncated at the end", "ok\xE2\x82", "ok" + r},
        {"truncated before ASCII", "\xF0\x9F\x8Ex", r + "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(makeValidUtf8(c.in), c.out);
        // Text counts as valid exactly when the repair leaves it unchanged, so the table needs no
        // separate column for this.
        EXPECT_EQ(isValidUtf8(c.in), c.in == c.out);
    }
}

TEST(Utf8, RepairedTextAlwaysEncodes)
{
    Basket basket = sampleBasket();
    // C3 opens a two-byte character, but 28 is a plain "(" and cannot continue it. Only C3 is
    // replaced, and the bracket must survive.
    basket.label = makeValidUtf8("Clip \xC3\x28 take 2");
    const auto encoded = encodeDocument(basket);
    ASSERT_TRUE(encoded);
    const auto decoded = decodeDocument<Basket>(*encoded);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->label, "Clip \xEF\xBF\xBD( take 2");
}

} // namespace
