/*
 * Checks caption timing, caption styling and the JSON form of both. The timing cases go through
 * activeTexts, which asks a track for the captions shown at one moment and keeps their texts, so
 * content and order are compared together. The style test changes one field at a time and expects
 * equality and hash to notice. The decoding tests pin the path reported for bad input, and the
 * difference between a caption without a word list and one with an empty list.
 */
#include "Document/CaptionsTrack.h"

#include "RoundTrip.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

// Fixed ids make captions from separate calls comparable, and the first one matches the id spelled
// out in the JSON texts further down.
const Uuid kFirstId = *Uuid::fromString("00000000-0000-4000-8000-000000000001");
const Uuid kSecondId = *Uuid::fromString("00000000-0000-4000-8000-000000000002");
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Leaves the word list unset, so a caption has no word timings unless a test adds them.
Caption caption(const Uuid& id, double time, double duration, std::string text = "words")
{
    return Caption{id, {time}, {duration}, std::move(text), std::nullopt};
}

std::vector<std::string> activeTexts(const CaptionsTrack& track, double t)
{
    std::vector<std::string> texts;
    for (const Caption& shown : track.active({t}))
        texts.push_back(shown.text);
    return texts;
}

struct ActiveCase {
    const char* name;
    std::vector<Caption> captions;
    double t;
    std::vector<std::string> shown;
};

// A caption is shown from its start up to, but not including, its end: one at 2 lasting 3 s shows
// at 2 and 4.999 but not at 5. With a zero or negative duration no moment qualifies, and NaN in
// the start, the duration or the query must also show nothing. Overlapping captions keep the order
// of the list, not of their start times.
const ActiveCase kActiveCases[] = {
    {"exactly at the start", {caption(kFirstId, 2, 3, "a")}, 2, {"a"}},
    {"just before the end", {caption(kFirstId, 2, 3, "a")}, 4.999, {"a"}},
    {"exactly at the end", {caption(kFirstId, 2, 3, "a")}, 5, {}},
    {"just before the start", {caption(kFirstId, 2, 3, "a")}, 1.999, {}},
    {"zero duration", {caption(kFirstId, 2, 0, "a")}, 2, {}},
    {"negative duration", {caption(kFirstId, 2, -1, "a")}, 1.5, {}},
    {"NaN time", {caption(kFirstId, kNaN, 3, "a")}, 2, {}},
    {"NaN duration", {caption(kFirstId, 2, kNaN, "a")}, 2, {}},
    {"NaN query", {caption(kFirstId, 2, 3, "a")}, kNaN, {}},
    {"overlapping, in stored order", {caption(kFirstId, 3, 2, "later"), caption(kSecondId, 1, 5, "earlier")}, 4,
     {"later", "earlier"}},
    {"empty track", {}, 0, {}},
};

TEST(CaptionsTrack, FindsTheCaptionsShownAtATime)
{
    for (const ActiveCase& c : kActiveCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(activeTexts(CaptionsTrack{c.captions, CaptionsStyle::standard()}, c.t), c.shown);
    }
}

TEST(CaptionsTrack, EndTimesAreStartPlusDuration)
{
    EXPECT_EQ(caption(kFirstId, 2, 3).endTime(), ProjectTime{5});
    EXPECT_EQ((CaptionWord{{1.5}, {0.25}, "hi"}.endTime()), ProjectTime{1.75});
}

TEST(CaptionPosition, AnchorsAndRawValues)
{
    EXPECT_EQ(anchor(CaptionPosition::top), (NormalizedPoint{0.5, 0.1}));
    EXPECT_EQ(anchor(CaptionPosition::center), (NormalizedPoint{0.5, 0.5}));
    EXPECT_EQ(anchor(CaptionPosition::bottom), (NormalizedPoint{0.5, 0.88}));
    EXPECT_EQ(allCases<CaptionPosition>(),
              (std::array{CaptionPosition::top, CaptionPosition::center, CaptionPosition::bottom}));
    // Raw values match by exact case, and an unknown word gives no value instead of a default.
    EXPECT_EQ(fromRawValue<CaptionPosition>("bottom"), CaptionPosition::bottom);
    EXPECT_EQ(fromRawValue<CaptionPosition>("Bottom"), std::nullopt);
    EXPECT_EQ(fromRawValue<CaptionPosition>("middle"), std::nullopt);
}

TEST(CaptionsStyle, StandardStyleIsWrittenWithItsEightKeys)
{
    const auto text = encodeDocument(CaptionsStyle::standard());
    ASSERT_TRUE(text);
    // Both sides are parsed before comparing, so spacing and number spelling, such as 44 against
    // 44.0, do not matter.
    EXPECT_EQ(Json::parse(*text), Json::parse(R"({
        "fontSize": 44, "fontWeight": "semibold",
        "color": {"r": 1, "g": 1, "b": 1, "a": 1},
        "backgroundColor": {"r": 0, "g": 0, "b": 0, "a": 0.72},
        "position": "bottom", "maxWidthFraction": 0.82, "wordHighlight": true,
        "highlightColor": {"r": 1, "g": 0.84, "b": 0.2, "a": 1}})"));
    expectRoundTrip(CaptionsStyle::standard());
    // Compares addresses: standard() must return one shared object, not a new one per call.
    EXPECT_EQ(&CaptionsStyle::standard(), &CaptionsStyle::standard());
}

// The renderer keys drawn captions on the style: every field must reach both the hash
// and the equality.
TEST(CaptionsStyle, EveryFieldChangesHashAndEquality)
{
    using Change = void (*)(CaptionsStyle&);
    // Each change must write a value that differs from the standard one, such as 45 against 44, or
    // both checks in the loop would fail for the wrong reason.
    const std::pair<const char*, Change> changes[] = {
        {"fontSize", [](CaptionsStyle& s) { s.fontSize = 45; }},
        {"fontWeight", [](CaptionsStyle& s) { s.fontWeight = TextStyle::FontWeight::bold; }},
        {"color", [](CaptionsStyle& s) { s.color.g = 0.5; }},
        {"backgroundColor", [](CaptionsStyle& s) { s.backgroundColor.a = 0.5; }},
        {"position", [](CaptionsStyle& s) { s.position = CaptionPosition::top; }},
        {"maxWidthFraction", [](CaptionsStyle& s) { s.maxWidthFraction = 0.5; }},
        {"wordHighlight", [](CaptionsStyle& s) { s.wordHighlight = false; }},
        {"highlightColor", [](CaptionsStyle& s) { s.highlightColor.b = 1; }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        CaptionsStyle changed = CaptionsStyle::standard();
        change(changed);
        EXPECT_NE(changed, CaptionsStyle::standard());
        // A hash may collide in general, but a field left out of it would give equal values here.
        EXPECT_NE(hashValue(changed), hashValue(CaptionsStyle::standard()));
    }
}

TEST(CaptionsTrack, RoundTripsWithAndWithoutWordTimings)
{
    Caption withWords = caption(kFirstId, 1.5, 2, "Hello, world.");
    // The words fill the caption exactly: 1.5 to 2.0, then 2.0 to 3.5, where the caption itself
    // ends.
    withWords.words = std::vector<CaptionWord>{{{1.5}, {0.5}, "Hello,"}, {{2.0}, {1.5}, "world."}};
    Caption emptyWords = caption(kSecondId, -1, 0, "");
    emptyWords.words = std::vector<CaptionWord>{};
    CaptionsStyle style = CaptionsStyle::standard();
    style.position = CaptionPosition::center;
    // Negative zero compares equal to 0 but carries a sign, which makes it an edge case for
    // writing numbers.
    style.fontSize = -0.0;
    // Two of the captions share an id, so reading a track must not demand unique ids.
    expectRoundTrip(CaptionsTrack{{withWords, emptyWords, caption(kSecondId, 3, 1)}, style});
    expectRoundTrip(CaptionsTrack{{}, CaptionsStyle::standard()});
}

TEST(Caption, AbsentAndEmptyWordListsDiffer)
{
    const Caption without = caption(kFirstId, 1, 2);
    Caption empty = without;
    // An empty list is a different value from no list: it is written as an empty "words" array,
    // while the caption without one omits the key.
    empty.words = std::vector<CaptionWord>{};
    EXPECT_NE(without, empty);
    EXPECT_NE(hashValue(without), hashValue(empty));
    EXPECT_NE(without, caption(kSecondId, 1, 2));

    const auto written = encodeDocument(without);
    ASSERT_TRUE(written);
    EXPECT_FALSE(Json::parse(*written).contains("words"));
    const auto writtenEmpty = encodeDocument(empty);
    ASSERT_TRUE(writtenEmpty);
    EXPECT_EQ(Json::parse(*writtenEmpty)["words"], Json::array());

    // An explicit null counts as a missing key, so it gives the caption without a word list.
    const auto fromNull = decodeDocument<Caption>(
        R"({"id": "00000000-0000-4000-8000-000000000001", "time": {"seconds": 1}, "duration": {"seconds": 2},
            "text": "words", "words": null})");
    ASSERT_TRUE(fromNull) << fromNull.error().description();
    EXPECT_EQ(*fromNull, without);
}

TEST(CaptionsTrack, DecodesStrictly)
{
    const std::string style = *encodeDocument(CaptionsStyle::standard());
    const std::string id = R"("id": "00000000-0000-4000-8000-000000000001")";
    expectDecodeFails<Caption>("{" + id + R"(, "time": {"seconds": 1}, "duration": {"seconds": 2}})", "$.text");
    expectDecodeFails<Caption>("{" + id + R"(, "time": 1, "duration": {"seconds": 2}, "text": ""})", "$.time");
    expectDecodeFails<Caption>(R"({"id": "nope", "time": {"seconds": 1}, "duration": {"seconds": 2}, "text": ""})", "$.id");
    // Array elements appear in the path by index, so the missing duration of the first word is
    // found under $.words[0].
    expectDecodeFails<Caption>(
        "{" + id + R"(, "time": {"seconds": 1}, "duration": {"seconds": 2}, "text": "", "words": [{"start": {"seconds": 1}, "text": "a"}]})",
        "$.words[0].duration");
    // A brace list of pairs with string keys becomes a JSON object, so a member of the nested
    // style can be replaced in place.
    Json track = {{"captions", Json::array()}, {"style", Json::parse(style)}};
    track["style"]["position"] = "middle";
    expectDecodeFails<CaptionsTrack>(track.dump(), "$.style.position");
    expectDecodeFails<CaptionsTrack>(R"({"captions": []})", "$.style");
    Json bold = Json::parse(style);
    bold["fontWeight"] = "Bold";
    expectDecodeFails<CaptionsStyle>(bold.dump(), "$.fontWeight");
}

} // namespace
