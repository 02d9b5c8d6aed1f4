/*
 * Covers colours, gradients and shadow styles: parsing hex text, blending, comparison, the
 * built-in presets and the JSON form. Hex parsing runs from a table of texts and expected colours.
 * The record tests send values through writing and reading, compare the output with literal JSON,
 * and then check that a missing or mistyped field is reported with its full path.
 */
#include "Document/GradientFill.h"
#include "Document/RGBAColor.h"
#include "Document/ShadowStyle.h"

#include "RoundTrip.h"

#include <gtest/gtest.h>

namespace {

struct HexCase {
    const char* name;
    const char* text;
    std::optional<RGBAColor> expected;
};

// After one optional leading #, the text must have six or eight characters, counted as a reader
// sees them and not as bytes. The number is then read from the front and stops at the first
// character that is no hex digit. So 12345G gives 0x012345, which is 1, 35, 69, and a leading
// space leaves 0x0FFFFF, which is 15, 255, 255. With no digit to read, as in GGGGGG, there is no
// colour. The text ending in a combining mark has eight bytes but six characters, so it is read as
// FFFFFE without alpha.
const HexCase kHexCases[] = {
    {"with #", "#FF6B6B", RGBAColor{1, 107 / 255.0, 107 / 255.0, 1}},
    {"lower case without #", "ff6b6b", RGBAColor{1, 107 / 255.0, 107 / 255.0, 1}},
    {"eight digits", "#FF6B6B80", RGBAColor{1, 107 / 255.0, 107 / 255.0, 128 / 255.0}},
    {"clear white", "FFFFFF00", RGBAColor{1, 1, 1, 0}},
    {"three digits", "#FFF", std::nullopt},
    {"empty", "", std::nullopt},
    {"lone #", "#", std::nullopt},
    {"five digits", "#FFFFF", std::nullopt},
    {"second # counts", "##FFFFFF", std::nullopt},
    {"no hex digit", "GGGGGG", std::nullopt},
    {"digit run stops early", "12345G", RGBAColor{1 / 255.0, 35 / 255.0, 69 / 255.0, 1}},
    {"0x prefix", "0xFFFF", RGBAColor{0, 1, 1, 1}},
    {"leading space", " FFFFF", RGBAColor{15 / 255.0, 1, 1, 1}},
    {"0x without digits", "0xZZZZ", std::nullopt},
    {"accented letter is one character", "FFFFF\xC3\xA9", RGBAColor{15 / 255.0, 1, 1, 1}},
    {"combining mark joins its letter", "FFFFFe\xCC\x81", RGBAColor{1, 1, 254 / 255.0, 1}},
    {"seven bytes, seven characters", "FFFFFFF", std::nullopt},
};

TEST(RGBAColor, ParsesHexText)
{
    for (const HexCase& c : kHexCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RGBAColor::fromHex(c.text), c.expected);
    }
}

TEST(RGBAColor, LerpsEveryComponentWithoutClamping)
{
    EXPECT_EQ(lerp(RGBAColor::black, RGBAColor::white, 0.5), (RGBAColor{0.5, 0.5, 0.5, 1}));
    // A factor of 2 goes past the end colour: 0 + 2 * (1 - 0) = 2. Alpha stays 1 because both ends
    // have alpha 1.
    EXPECT_EQ(lerp(RGBAColor::black, RGBAColor::white, 2.0), (RGBAColor{2, 2, 2, 1}));
    EXPECT_EQ(lerp(RGBAColor::clear, RGBAColor::white, 0.25), (RGBAColor{0.25, 0.25, 0.25, 0.25}));
    EXPECT_EQ((RGBAColor{0.1, 0.2, 0.3, 0.4}.simd()), (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}));
}

TEST(RGBAColor, EqualityAndHashTreatNegativeZeroAsZero)
{
    const RGBAColor positive{0, 0.5, 1, 1};
    const RGBAColor negative{-0.0, 0.5, 1, 1};
    EXPECT_EQ(positive, negative);
    EXPECT_EQ(hashValue(positive), hashValue(negative));
    // The same four numbers in another order must hash differently, so the position of a component
    // has to count.
    EXPECT_NE(hashValue(positive), hashValue(RGBAColor{0.5, 0, 1, 1}));
}

TEST(PresetGradients, HoldTheEightNamedGradientsInOrder)
{
    const auto& presets = presetGradients();
    ASSERT_EQ(presets.size(), 8u);
    const char* names[] = {"Sunset", "Indigo", "Tarnwick", "Aurora", "Lowcountry", "Charcoal", "Mint", "Berry"};
    // Position matters here, since the checks below pick presets by index.
    for (std::size_t i = 0; i < presets.size(); ++i)
        EXPECT_EQ(presets[i].name, names[i]);
    const GradientFill& tarnwick = presets[2].gradient;
    EXPECT_EQ(tarnwick.angleDegrees, 135);
    ASSERT_EQ(tarnwick.stops.size(), 3u);
    EXPECT_EQ(tarnwick.stops[1].location, 0.5);
    EXPECT_EQ(tarnwick.stops[1].color, (RGBAColor{1, 107 / 255.0, 203 / 255.0, 1}));
    EXPECT_EQ(presets[1].gradient.angleDegrees, 180);
    EXPECT_EQ(presets[1].gradient.stops.size(), 2u);
    // Repeated calls must return the same object, so references to a preset stay usable between
    // calls.
    EXPECT_EQ(&presetGradients(), &presets);
}

TEST(ShadowStyle, PresetsDifferInStrengthNotColor)
{
    EXPECT_NE(ShadowStyle::none, ShadowStyle::premium);
    // Raising only the opacity turns the none preset into premium. The two therefore share colour,
    // radius and offsets, and a change between them alters nothing but strength.
    ShadowStyle visibleNone = ShadowStyle::none;
    visibleNone.opacity = ShadowStyle::premium.opacity;
    EXPECT_EQ(visibleNone, ShadowStyle::premium);
    for (const ShadowStyle& preset : {ShadowStyle::none, ShadowStyle::subtle, ShadowStyle::premium, ShadowStyle::dramatic})
        EXPECT_EQ(preset.color, RGBAColor::black);
    EXPECT_EQ(ShadowStyle::dramatic.radius, 100);
    EXPECT_EQ(ShadowStyle::subtle.offsetY, 8);
}

TEST(ColorRecords, RoundTripThroughTheProjectFile)
{
    expectRoundTrip(RGBAColor{2, -0.5, 1e-9, 0.08});
    expectRoundTrip(GradientFill{});
    // The stops are deliberately out of order by location, and the angle is negative. Both must
    // come back as given, without sorting or normalising.
    expectRoundTrip(GradientFill{{{1, RGBAColor::white}, {0, RGBAColor::black}, {0.5, RGBAColor::clear}}, -45});
    for (const PresetGradient& preset : presetGradients())
        expectRoundTrip(preset.gradient);
    for (const ShadowStyle& preset : {ShadowStyle::none, ShadowStyle::subtle, ShadowStyle::premium, ShadowStyle::dramatic})
        expectRoundTrip(preset);
}

TEST(ColorRecords, WriteTheirKeysAsNamed)
{
    const auto text = encodeDocument(ShadowStyle::subtle);
    ASSERT_TRUE(text);
    // Comparing parsed JSON rather than text keeps the test independent of spacing and key order.
    const Json json = Json::parse(*text);
    EXPECT_EQ(json, Json::parse(R"({"color": {"r": 0, "g": 0, "b": 0, "a": 1},
                                    "radius": 20, "offsetX": 0, "offsetY": 8, "opacity": 0.25})"));
    const auto gradient = encodeDocument(GradientFill{{{0.5, RGBAColor::white}}, 90});
    ASSERT_TRUE(gradient);
    EXPECT_EQ(Json::parse(*gradient),
              Json::parse(R"({"angleDegrees": 90, "stops": [{"location": 0.5, "color": {"r": 1, "g": 1, "b": 1, "a": 1}}]})"));
}

TEST(ColorRecords, DecodeStrictly)
{
    expectDecodeFails<RGBAColor>(R"({"r": 1, "g": 1, "b": 1})", "$.a");
    expectDecodeFails<RGBAColor>(R"({"r": 1, "g": "1", "b": 1, "a": 1})", "$.g");
    expectDecodeFails<GradientStop>(R"({"location": 0, "color": {"r": 1, "g": 1, "b": 1}})", "$.color.a");
    // The key angle is not accepted in place of angleDegrees, so the required key counts as
    // missing.
    expectDecodeFails<GradientFill>(R"({"stops": [], "angle": 90})", "$.angleDegrees");
    // The first stop is complete and the second lacks its location, so the path must carry the
    // zero-based index 1.
    expectDecodeFails<GradientFill>(
        R"({"stops": [{"location": 0, "color": {"r": 0, "g": 0, "b": 0, "a": 1}}, {"color": {"r": 0, "g": 0, "b": 0, "a": 1}}], "angleDegrees": 0})",
        "$.stops[1].location");
    expectDecodeFails<ShadowStyle>(R"({"color": {"r": 0, "g": 0, "b": 0, "a": 1}, "radius": 60, "offsetX": 0, "offsetY": 24})",
                                   "$.opacity");
    expectDecodeFails<ShadowStyle>(R"({"color": null, "radius": 60, "offsetX": 0, "offsetY": 24, "opacity": 1})", "$.color");

    // Strict reading concerns missing keys and wrong types. An unknown key is skipped, and a
    // component above 1 is kept as it is.
    const auto bright = decodeDocument<RGBAColor>(R"({"r": 2, "g": 0, "b": 0, "a": 1, "name": "red"})");
    ASSERT_TRUE(bright);
    EXPECT_EQ(bright->r, 2);
}

} // namespace
