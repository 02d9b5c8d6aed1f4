/*
 * Fixes the background's presets, its default and its JSON form, in which an object holds one
 * member named after the case. Tables pair JSON texts with the expected value, or with the path
 * and message of the expected error. Solid and gradient payloads sit under "_0", while the other
 * cases label theirs by name. The remaining tests check that values outside the usual ranges
 * survive a round trip, that changing a copy leaves the default alone, and that equality and hash
 * take in both case and payload.
 */
#include "Document/BackgroundStyle.h"

#include "RoundTrip.h"

#include <gtest/gtest.h>

namespace {

using Background = BackgroundStyle;

// The second stop is half transparent, so the round trip also covers an alpha other than 1.
const GradientFill kTwoStops{{{0, RGBAColor{1, 0, 0, 1}}, {1, RGBAColor{0, 0, 1, 0.5}}}, 135};

TEST(BackgroundStyle, PresetGradientsMatchTheirHexTexts)
{
    struct Preset { const char* name; double angle; std::vector<std::pair<double, const char*>> stops; };
    const Preset expected[] = {
        {"Sunset", 135, {{0, "#FF6B6B"}, {0.5, "#FFA630"}, {1, "#FFD93D"}}},
        {"Indigo", 180, {{0, "#1A1A2E"}, {1, "#16213E"}}},
        {"Tarnwick", 135, {{0, "#B362FF"}, {0.5, "#FF6BCB"}, {1, "#7B61FF"}}},
        {"Aurora", 135, {{0, "#0F2027"}, {0.5, "#203A43"}, {1, "#2C5364"}}},
        {"Lowcountry", 135, {{0, "#2BC0E4"}, {1, "#EAECC6"}}},
        {"Charcoal", 135, {{0, "#232526"}, {1, "#414345"}}},
        {"Mint", 135, {{0, "#11998E"}, {1, "#38EF7D"}}},
        {"Berry", 135, {{0, "#8E2DE2"}, {1, "#4A00E0"}}},
    };
    const auto& presets = Background::presetGradients();
    // List lengths are checked before indexing, here and again for the stops, because one index
    // walks both sides.
    ASSERT_EQ(presets.size(), std::size(expected));
    for (std::size_t i = 0; i < presets.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(presets[i].name, expected[i].name);
        EXPECT_EQ(presets[i].gradient.angleDegrees, expected[i].angle);
        ASSERT_EQ(presets[i].gradient.stops.size(), expected[i].stops.size());
        for (std::size_t s = 0; s < expected[i].stops.size(); ++s) {
            EXPECT_EQ(presets[i].gradient.stops[s].location, expected[i].stops[s].first);
            // The expected colour is parsed from its hex text, so both sides go through the same
            // conversion and can be compared exactly. Six hex digits carry no alpha, which
            // therefore has to come out as 1.
            EXPECT_EQ(presets[i].gradient.stops[s].color, *RGBAColor::fromHex(expected[i].stops[s].second));
            EXPECT_EQ(presets[i].gradient.stops[s].color.a, 1);
        }
    }
}

TEST(BackgroundStyle, StandardIsTheTarnwickGradientAndCopiesLeaveItAlone)
{
    // Index 2 is the third preset, Tarnwick; moving it in the list would break this test.
    EXPECT_EQ(Background::standard(), Background{Background::Gradient{Background::presetGradients()[2].gradient}});
    Background copy = Background::standard();
    // Writes into the copy's own stops. If they were shared with the default or the preset list,
    // the two checks after the inequality would fail.
    std::get<Background::Gradient>(copy.value).fill.stops[0].color = RGBAColor::black;
    EXPECT_NE(copy, Background::standard());
    EXPECT_EQ(Background::standard(), Background{Background::Gradient{Background::presetGradients()[2].gradient}});
    EXPECT_EQ(Background::presetGradients()[2].gradient.stops[0].color, *RGBAColor::fromHex("#B362FF"));

    // Channels are stored as fractions of 255: #B362FF has red 179 / 255 = 0.70196 and green 98 /
    // 255 = 0.38431.
    EXPECT_EQ(toJson(Background::standard()), Json::parse(R"({"gradient": {"_0": {"angleDegrees": 135, "stops": [
        {"color": {"a": 1, "b": 1, "g": 0.3843137254901961, "r": 0.7019607843137254}, "location": 0},
        {"color": {"a": 1, "b": 0.796078431372549, "g": 0.4196078431372549, "r": 1}, "location": 0.5},
        {"color": {"a": 1, "b": 1, "g": 0.3803921568627451, "r": 0.4823529411764706}, "location": 1}]}}})"));
}

TEST(BackgroundStyle, EveryCaseRoundTrips)
{
    expectRoundTrip(Background::standard());
    // A red of 2 and a green of -0.5 must come back unchanged: neither writing nor reading may
    // clamp them. The same goes for the negative angle and radius below.
    expectRoundTrip(Background{Background::Solid{RGBAColor{2, -0.5, 0.25, 0.75}}});
    expectRoundTrip(Background{Background::Gradient{GradientFill{{}, -30}}});
    expectRoundTrip(Background{Background::Gradient{kTwoStops}});
    expectRoundTrip(Background{Background::Wallpaper{"Dunes/Evening.heic"}});
    expectRoundTrip(Background{Background::Wallpaper{""}});
    // Seven bytes are not a multiple of three, so the Base64 text needs padding. The values
    // include 0 and 255, which plain text could not carry safely.
    expectRoundTrip(Background{Background::CustomImage{Bytes{0, 1, 2, 255, 254, '/', 'x'}}});
    expectRoundTrip(Background{Background::CustomImage{}});
    expectRoundTrip(Background{Background::BlurredExtension{-12.5}});
}

TEST(BackgroundStyle, ReadsTheOneCaseMember)
{
    struct Case { const char* name; const char* json; Background expected; };
    // "AAH/" is the Base64 of the bytes 0, 1 and 255. In the last case the unknown member "other"
    // is passed over and does not count as a second case.
    const Case cases[] = {
        {"solid white", R"({"solid": {"_0": {"r": 1, "g": 1, "b": 1, "a": 1}}})", Background{Background::Solid{RGBAColor::white}}},
        {"blurred", R"({"blurredExtension": {"blurRadius": 60}})", Background{Background::BlurredExtension{60}}},
        {"wallpaper", R"({"wallpaper": {"name": "../secret"}})", Background{Background::Wallpaper{"../secret"}}},
        {"empty bookmark", R"({"customImage": {"bookmark": ""}})", Background{Background::CustomImage{}}},
        {"bookmark bytes", R"({"customImage": {"bookmark": "AAH/"}})", Background{Background::CustomImage{{0, 1, 255}}}},
        {"extra member ignored", R"({"solid": {"_0": {"r": 0, "g": 0, "b": 0, "a": 1}}, "other": 1})",
         Background{Background::Solid{RGBAColor::black}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = decodeDocument<Background>(c.json);
        // A failed read prints its error and ends the test here, before the result is
        // dereferenced.
        ASSERT_TRUE(read) << read.error().description();
        EXPECT_EQ(*read, c.expected);
    }
    // Empty data is written as an empty string, not left out, so the member is there when it is
    // read back.
    EXPECT_EQ(toJson(Background{Background::CustomImage{}}), Json::parse(R"({"customImage": {"bookmark": ""}})"));
}

TEST(BackgroundStyle, RejectsAllButExactlyOneValidCase)
{
    constexpr const char* kOneKey = "Invalid number of keys found, expected one.";
    struct Case { const char* name; const char* json; const char* path; const char* message; };
    // Only names of known cases count towards the one that is needed, so "image" gives the same
    // error as an empty object. Faults inside a case are reported at the deepest member concerned,
    // for example "$.gradient._0.stops[0].color".
    const Case cases[] = {
        {"solid and gradient", R"({"solid": {"_0": {"r": 1, "g": 1, "b": 1, "a": 1}},
                                   "gradient": {"_0": {"stops": [], "angleDegrees": 0}}})", "$", kOneKey},
        {"empty object", "{}", "$", kOneKey},
        {"no case name", R"({"image": {"name": "x"}})", "$", kOneKey},
        {"wallpaper without name", R"({"wallpaper": {}})", "$.wallpaper.name", nullptr},
        {"colour without alpha", R"({"solid": {"_0": {"r": 1, "g": 1, "b": 1}}})", "$.solid._0.a", nullptr},
        {"labelled solid", R"({"solid": {"color": {"r": 1, "g": 1, "b": 1, "a": 1}}})", "$.solid._0", nullptr},
        {"stop without colour", R"({"gradient": {"_0": {"stops": [{"location": 0}], "angleDegrees": 0}}})",
         "$.gradient._0.stops[0].color", nullptr},
        {"bookmark not Base64", R"({"customImage": {"bookmark": "not base64!"}})", "$.customImage.bookmark", nullptr},
        {"radius as text", R"({"blurredExtension": {"blurRadius": "60"}})", "$.blurredExtension.blurRadius", nullptr},
        {"payload not an object", R"({"blurredExtension": 60})", "$.blurredExtension", nullptr},
        {"not an object", R"("solid")", "$", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = decodeDocument<Background>(c.json);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().path, c.path) << read.error().message;
        // A null message in the table means that only the path is fixed, not the wording.
        if (c.message) {
            EXPECT_EQ(read.error().message, c.message);
        }
    }
}

TEST(BackgroundStyle, EqualityAndHashCoverCaseAndPayload)
{
    GradientFill turned = kTwoStops;
    turned.angleDegrees = 180;
    EXPECT_NE(Background{Background::Gradient{kTwoStops}}, Background{Background::Gradient{turned}});
    // Hashes of different values may collide in general; this pair was chosen to show that the
    // angle takes part in the hash.
    EXPECT_NE(hashValue(Background{Background::Gradient{kTwoStops}}), hashValue(Background{Background::Gradient{turned}}));
    EXPECT_NE((Background{Background::Solid{RGBAColor::white}}),
              (Background{Background::Gradient{GradientFill{{{0, RGBAColor::white}}, 0}}}));
    // Two different cases with default or zero payloads must not hash alike, so the case itself
    // has to enter the hash.
    EXPECT_NE(hashValue(Background{Background::BlurredExtension{0}}), hashValue(Background{Background::Solid{}}));
    // -0.0 and 0 compare equal although their bits differ, so their hashes must agree too. Hashing
    // the raw bits of the double would break the next check.
    EXPECT_EQ(Background{Background::BlurredExtension{-0.0}}, Background{Background::BlurredExtension{0}});
    EXPECT_EQ(hashValue(Background{Background::BlurredExtension{-0.0}}), hashValue(Background{Background::BlurredExtension{0}}));
}

} // namespace
