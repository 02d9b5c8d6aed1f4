/*
 * Checks the cursor style and its two nested parts, the click ripple and the spotlight. The
 * presets are compared with literal values first, because later tests use them as the expected
 * result. Reading follows two rules: the outer style fills absent or null keys from its standard
 * value, while a nested part that is present must be complete. A key that is present with a wrong
 * value is an error at either level.
 */
#include "Document/CursorStyle.h"

#include "RoundTrip.h"

#include <gtest/gtest.h>

namespace {

// The failure message reads the error only when decoding failed, since the streamed part runs only
// then. The check is not a fatal one because those need a function returning void; a default style
// is returned instead, so the caller can carry on.
CursorStyle decodedCursor(std::string_view text)
{
    const auto value = decodeDocument<CursorStyle>(text);
    EXPECT_TRUE(value) << text << ": " << value.error().description();
    return value ? *value : CursorStyle{};
}

TEST(CursorStyle, PresetsHoldTheDocumentedValues)
{
    struct RippleCase { const char* name; const ClickRippleStyle& preset; ClickRippleStyle expected; };
    // The two ripple presets differ in isEnabled alone, so switching the effect on keeps the usual
    // colour, radius and timing.
    const RippleCase ripples[] = {
        {"ripple standard", ClickRippleStyle::standard(), {true, {1, 1, 1, 0.85}, 80, 0.6, 4, true}},
        {"ripple none", ClickRippleStyle::none(), {false, {1, 1, 1, 0.85}, 80, 0.6, 4, true}},
    };
    for (const RippleCase& c : ripples) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.preset, c.expected);
    }
    struct SpotlightCase { const char* name; const SpotlightStyle& preset; SpotlightStyle expected; };
    // Unlike the ripples, these presets differ in radius as well as in isEnabled: 60 when off, 80
    // when on.
    const SpotlightCase spotlights[] = {
        {"spotlight none", SpotlightStyle::none(), {false, {1, 1, 1, 0.15}, 60, 0.6}},
        {"spotlight subtle", SpotlightStyle::subtle(), {true, {1, 1, 1, 0.15}, 80, 0.6}},
    };
    for (const SpotlightCase& c : spotlights) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.preset, c.expected);
    }
    EXPECT_EQ(CursorStyle::standard(), (CursorStyle{true, 1.4, 0.5, CursorShape::arrow, RGBAColor::white, true,
                                                    ClickRippleStyle::standard(), SpotlightStyle::none()}));
}

// Raw names go into the project file, so they are matched by exact case: iBeam is found and ibeam
// is not.
TEST(CursorShape, ListsTenCasesMatchedExactly)
{
    const auto cases = allCases<CursorShape>();
    ASSERT_EQ(cases.size(), 10u);
    EXPECT_EQ(rawValue(cases.front()), "arrow");
    EXPECT_EQ(rawValue(cases.back()), "wait");
    EXPECT_EQ(fromRawValue<CursorShape>("iBeam"), CursorShape::iBeam);
    EXPECT_EQ(fromRawValue<CursorShape>("ibeam"), std::nullopt);
    EXPECT_EQ(fromRawValue<CursorShape>("resizeDiagonal"), CursorShape::resizeDiagonal);
}

TEST(CursorStyle, RoundTripsWithEveryFieldChanged)
{
    expectRoundTrip(CursorStyle::standard());
    for (const CursorShape shape : allCases<CursorShape>()) {
        SCOPED_TRACE(rawValue(shape));
        // Values such as a scale of -2 or a radius of -1 must survive unchanged, since neither
        // writing nor reading limits them. The booleans are the opposite of the standard ones, so
        // a field that was dropped and filled in again would show up.
        expectRoundTrip(CursorStyle{false, -2, 1.5, shape, RGBAColor{0.1, 0.2, 0.3, 0.4}, false,
                                    ClickRippleStyle{false, RGBAColor::clear, -1, 0, 12.5, false},
                                    SpotlightStyle{true, RGBAColor::black, 0, 3}});
    }
}

TEST(CursorStyle, WritesAllEightKeys)
{
    const Json json = toJson(CursorStyle::standard());
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items())
        keys.push_back(key);
    // The expected list is alphabetical and not in field order. A new field has to be added here
    // in its sorted place.
    EXPECT_EQ(keys, (std::vector<std::string>{"clickRipple", "color", "isVisible", "rotationEnabled", "scale", "shape",
                                              "smoothing", "spotlight"}));
    EXPECT_EQ(json["shape"], "arrow");
    EXPECT_EQ(json["clickRipple"], Json::parse(R"({"color": {"a": 0.85, "b": 1, "g": 1, "r": 1}, "duration": 0.6,
                                                   "fadeOut": true, "isEnabled": true, "maxRadius": 80, "thickness": 4})"));
}

TEST(CursorStyle, AbsentOrNullKeysTakeTheStandardValue)
{
    EXPECT_EQ(decodedCursor("{}"), CursorStyle::standard());
    EXPECT_EQ(decodedCursor(R"({"isVisible": null, "scale": null, "smoothing": null, "shape": null, "color": null,
                                "rotationEnabled": null, "clickRipple": null, "spotlight": null})"),
              CursorStyle::standard());

    // A single key overrides its own field and leaves the others at the standard value.
    CursorStyle scaled = CursorStyle::standard();
    scaled.scale = 2;
    EXPECT_EQ(decodedCursor(R"({"scale": 2})"), scaled);

    CursorStyle lit = CursorStyle::standard();
    lit.spotlight = SpotlightStyle::subtle();
    lit.shape = CursorShape::resizeDiagonal;
    // The spotlight is written out in full because its own keys have no fallback; the outer keys
    // left out here do.
    EXPECT_EQ(decodedCursor(R"({"shape": "resizeDiagonal", "spotlight": {"isEnabled": true,
                                "color": {"r": 1, "g": 1, "b": 1, "a": 0.15}, "radius": 80, "falloff": 0.6}})"),
              lit);
}

TEST(CursorStyle, APresentWrongValueFails)
{
    struct Case { const char* name; const char* json; const char* path; };
    // A wrong value is never replaced by the default. In the ripple case isEnabled is present, so
    // the first missing key is color. A boolean given as the number 1 is refused rather than
    // converted.
    const Case cases[] = {
        {"unknown shape", R"({"shape": "pointer"})", "$.shape"},
        {"capitalised shape", R"({"shape": "Arrow"})", "$.shape"},
        {"ring lacking keys", R"({"clickRipple": {"isEnabled": false}})", "$.clickRipple.color"},
        {"spotlight lacking falloff", R"({"spotlight": {"isEnabled": true, "color": {"r": 1, "g": 1, "b": 1, "a": 1},
                                                        "radius": 80}})", "$.spotlight.falloff"},
        {"scale as text", R"({"scale": "2"})", "$.scale"},
        {"visibility as number", R"({"isVisible": 1})", "$.isVisible"},
        {"colour without alpha", R"({"color": {"r": 1, "g": 1, "b": 1}})", "$.color.a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectDecodeFails<CursorStyle>(c.json, c.path);
    }
}

TEST(CursorStyle, RingAndSpotlightReadStrictly)
{
    // Read on their own, the nested styles have no defaults: an empty object fails at the first
    // required key.
    expectDecodeFails<ClickRippleStyle>("{}", "$.isEnabled");
    expectDecodeFails<SpotlightStyle>("{}", "$.isEnabled");
    expectRoundTrip(ClickRippleStyle::none());
    expectRoundTrip(SpotlightStyle::subtle());
    // As these two presets differ only in isEnabled, the hash must take that flag into account.
    EXPECT_NE(hashValue(ClickRippleStyle::none()), hashValue(ClickRippleStyle::standard()));
}

} // namespace
