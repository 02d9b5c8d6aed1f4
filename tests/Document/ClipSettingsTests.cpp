/*
 * Pins the auto-zoom and audio settings: standard values, composition styles and their weights,
 * equality with hashing, and the JSON form. The decoding tests start from the encoded standard
 * object and spoil one member at a time, so the path in the error can be tied to that member.
 */
#include "Document/AudioConfig.h"
#include "Document/AutoZoomConfig.h"

#include "RoundTrip.h"

#include <gtest/gtest.h>

namespace {

using CompositionStyle = AutoZoomConfig::CompositionStyle;

TEST(AutoZoomConfig, StandardValues)
{
    const AutoZoomConfig& c = AutoZoomConfig::standard();
    // The values are given by position, so reordering the struct's fields breaks this line and the
    // other brace lists here.
    EXPECT_EQ(c, (AutoZoomConfig{true, 0.7, 1.8, EasingCurve::spring, 0.85, 0.7, 0.5, CompositionStyle::ruleOfThirds,
                                 0.45, 12}));
    EXPECT_EQ(AudioConfig::standard(), (AudioConfig{1.0, 1.0, true, true}));
}

TEST(AutoZoomConfig, CompositionStylesAndTheirWeights)
{
    struct Case { CompositionStyle style; const char* raw; const char* key; double weight; };
    const Case cases[] = {
        {CompositionStyle::centerOnCursor, "centerOnCursor", "compositionStyle.center", 0},
        {CompositionStyle::ruleOfThirds, "ruleOfThirds", "compositionStyle.ruleOfThirds", 0.5},
        {CompositionStyle::followWithLead, "followWithLead", "compositionStyle.followWithLead", 0.3},
    };
    const auto all = allCases<CompositionStyle>();
    // The loop uses one index for both lists. The assertion keeps cases[i] in range, and the rows
    // must follow the order in which allCases returns the styles.
    ASSERT_EQ(all.size(), std::size(cases));
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(all[i], c.style);
        EXPECT_EQ(rawValue(c.style), c.raw);
        EXPECT_EQ(displayNameKey(c.style), c.key);
        EXPECT_FALSE(displayName(c.style).empty());
        // A lookup that merely handed back its key would pass the check for empty text, so this
        // one asks for a real name.
        EXPECT_NE(displayName(c.style), c.key);
        AutoZoomConfig config = AutoZoomConfig::standard();
        config.composition = c.style;
        // Fixing the pull at 0.5 keeps the expected weights independent of the standard value.
        config.centerPull = 0.5;
        EXPECT_EQ(config.compositionWeight(), c.weight);
    }
    EXPECT_EQ(fromRawValue<CompositionStyle>("RuleOfThirds"), std::nullopt);
    EXPECT_EQ(fromRawValue<CompositionStyle>("center"), std::nullopt);
}

TEST(AutoZoomConfig, EqualityCoversTheEasingsControlPoints)
{
    AutoZoomConfig changed = AutoZoomConfig::standard();
    changed.easing.p2x = 0.36;
    EXPECT_NE(changed, AutoZoomConfig::standard());
    AutoZoomConfig signedZero = AutoZoomConfig::standard();
    signedZero.centerPull = 0.0;
    AutoZoomConfig negativeZero = signedZero;
    negativeZero.centerPull = -0.0;
    EXPECT_EQ(signedZero, negativeZero);
    // 0.0 and -0.0 compare equal although their bits differ. Equal values must have equal hashes,
    // so a hash over the raw bits of a double would fail here.
    EXPECT_EQ(hashValue(signedZero), hashValue(negativeZero));
}

TEST(ClipSettings, RoundTrip)
{
    expectRoundTrip(AutoZoomConfig::standard());
    // The last number is one above the smallest 64-bit integer. It would lose its final digits if
    // it passed through a double on the way.
    expectRoundTrip(AutoZoomConfig{false, -1, 0.5, EasingCurve::sharp, -0.85, 0, 1e6, CompositionStyle::followWithLead,
                                   2, -9223372036854775807});
    expectRoundTrip(AudioConfig::standard());
    expectRoundTrip(AudioConfig{2.5, 0, false, false});

    const auto text = encodeDocument(AutoZoomConfig::standard());
    ASSERT_TRUE(text);
    const Json json = Json::parse(*text);
    EXPECT_EQ(json.size(), 10u);
    // The count has to be written as an integer, since reading refuses a fractional one such as
    // 12.5.
    EXPECT_TRUE(json["maxZoomsPerMinute"].is_number_integer());
    EXPECT_EQ(json["composition"], "ruleOfThirds");
}

// Every key of a valid object, then the same object with one member changed.
struct SettingsCase {
    const char* name;
    const char* key;
    std::optional<std::string> value; // empty: the member is removed
};

// The values are JSON text, parsed before use: "12.5" becomes a number, while "\"1.8\"" becomes a
// string and so the wrong kind for zoomLevel.
const SettingsCase kAutoZoomCases[] = {
    {"missing clickSensitivity", "clickSensitivity", std::nullopt},
    {"display key as composition", "composition", "\"center\""},
    {"fractional maxZoomsPerMinute", "maxZoomsPerMinute", "12.5"},
    {"Boolean maxZoomsPerMinute", "maxZoomsPerMinute", "true"},
    {"string zoomLevel", "zoomLevel", "\"1.8\""},
    {"null easing", "easing", "null"},
};

TEST(ClipSettings, DecodeStrictly)
{
    for (const SettingsCase& c : kAutoZoomCases) {
        SCOPED_TRACE(c.name);
        Json json = toJson(AutoZoomConfig::standard());
        if (c.value)
            json[c.key] = Json::parse(*c.value);
        else
            json.erase(c.key);
        expectDecodeFails<AutoZoomConfig>(json.dump(), std::string("$.") + c.key);
    }
    Json audio = toJson(AudioConfig::standard());
    audio.erase("ducking");
    expectDecodeFails<AudioConfig>(audio.dump(), "$.ducking");
    // Puts the erased key back as a number. 1 must not pass for true, and the error has the same
    // path as for the missing key.
    audio["ducking"] = 1;
    expectDecodeFails<AudioConfig>(audio.dump(), "$.ducking");
}

} // namespace
