/*
 * Checks the settings of the visual effects: that the defaults are switched off, that the JSON
 * holds exactly the field names, that decoding is strict about missing members and types, and that
 * equality and hash take fields into account. Defaults and JSON are checked for all the types
 * here, while decoding and hashing are sampled on some of them. Expected values are brace lists in
 * field order, so reordering the fields of a type changes what these tests mean.
 */
#include "Document/CinematicEffectConfigs.h"

#include "RoundTrip.h"

#include <gtest/gtest.h>

namespace {

TEST(CinematicEffectConfigs, DefaultsAreOffAndRoundTrip)
{
    // The leading false is isEnabled, so no effect runs until it is switched on. The rest follow
    // in field order: for depth of field, 0.15, 20 and 1.5 are focusRadius, blurRadius and
    // falloff.
    EXPECT_EQ(DepthOfFieldConfig::standard(), (DepthOfFieldConfig{false, 0.15, 20.0, 1.5}));
    EXPECT_EQ(ChromaticAberrationConfig::standard(), (ChromaticAberrationConfig{false, 3.0, true}));
    EXPECT_EQ(DynamicVignetteConfig::standard(), (DynamicVignetteConfig{false, 0.6, 0.4, true}));
    EXPECT_EQ(FilmLookConfig::standard(), (FilmLookConfig{false, 0.15, 2.0, 0.1, 0.05}));
    EXPECT_EQ(CursorTrailConfig::standard(), (CursorTrailConfig{false, 15, 4.0, {0.7, 0.38, 1.0, 0.6}, true, true}));
    EXPECT_EQ(SpotlightConfig::standard(), (SpotlightConfig{false, 0.15, 0.6, 0.3, true}));
    EXPECT_EQ(SceneDetectionConfig::standard(), (SceneDetectionConfig{false, 0.5, "crossDissolve", 0.3}));
    EXPECT_EQ(ContentAwareZoomConfig::standard(), (ContentAwareZoomConfig{false, true, true, true, 2.0}));

    expectRoundTrip(DepthOfFieldConfig::standard());
    expectRoundTrip(ChromaticAberrationConfig::standard());
    expectRoundTrip(DynamicVignetteConfig::standard());
    expectRoundTrip(FilmLookConfig::standard());
    expectRoundTrip(CursorTrailConfig::standard());
    expectRoundTrip(SpotlightConfig::standard());
    expectRoundTrip(SceneDetectionConfig::standard());
    expectRoundTrip(ContentAwareZoomConfig::standard());
}

TEST(CinematicEffectConfigs, WriteExactlyTheirFieldNames)
{
    struct Case {
        const char* name;
        Json written;
        const char* expected;
    };
    // Unusual numbers, such as a focus radius of -1 or a dim opacity of 1.5, are written as they
    // stand, without clamping. Whole objects are compared, so an extra key fails just as a missing
    // one does.
    const Case cases[] = {
        {"depth of field", toJson(DepthOfFieldConfig{true, -1, 0, 0.25}),
         R"({"isEnabled": true, "focusRadius": -1, "blurRadius": 0, "falloff": 0.25})"},
        {"chromatic aberration", toJson(ChromaticAberrationConfig::standard()),
         R"({"isEnabled": false, "strength": 3, "onlyDuringZoom": true})"},
        {"vignette", toJson(DynamicVignetteConfig::standard()),
         R"({"isEnabled": false, "intensity": 0.6, "radius": 0.4, "followsCursor": true})"},
        {"film look", toJson(FilmLookConfig::standard()),
         R"({"isEnabled": false, "grainIntensity": 0.15, "grainSize": 2, "halation": 0.1, "colorShift": 0.05})"},
        {"cursor trail", toJson(CursorTrailConfig::standard()),
         R"({"isEnabled": false, "trailLength": 15, "trailWidth": 4, "color": {"r": 0.7, "g": 0.38, "b": 1, "a": 0.6},
             "fadeOut": true, "glow": true})"},
        {"spotlight", toJson(SpotlightConfig{true, 2, 1.5, -0.3, false}),
         R"({"isEnabled": true, "radius": 2, "dimOpacity": 1.5, "feather": -0.3, "followsCursor": false})"},
        {"scene detection", toJson(SceneDetectionConfig{true, 0.9, "CrossDissolve", 1}),
         R"({"isEnabled": true, "sensitivity": 0.9, "transitionKind": "CrossDissolve", "transitionDuration": 1})"},
        {"saliency zoom", toJson(ContentAwareZoomConfig::standard()),
         R"({"isEnabled": false, "detectText": true, "detectButtons": true, "detectMenus": true, "zoomLevel": 2})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.written, Json::parse(c.expected));
    }
    // JSON comparison treats 15 and 15.0 as equal, so the loop above cannot tell how the length
    // was stored; this line requires an integer.
    EXPECT_TRUE(toJson(CursorTrailConfig::standard())["trailLength"].is_number_integer());
}

TEST(CinematicEffectConfigs, DecodeStrictly)
{
    expectDecodeFails<FilmLookConfig>(R"({"isEnabled": true, "grainIntensity": 0.15, "grainSize": 2, "halation": 0.1})",
                                      "$.colorShift");
    // A fraction in an integer field is an error and is not rounded: 15.5 is refused, while 30.0
    // further down is accepted as 30.
    expectDecodeFails<CursorTrailConfig>(
        R"({"isEnabled": true, "trailLength": 15.5, "trailWidth": 4, "color": {"r": 0, "g": 0, "b": 0, "a": 1},
            "fadeOut": true, "glow": true})",
        "$.trailLength");
    // The number 1 does not stand in for true.
    expectDecodeFails<SpotlightConfig>(
        R"({"isEnabled": 1, "radius": 0.15, "dimOpacity": 0.6, "feather": 0.3, "followsCursor": true})", "$.isEnabled");
    // The transition kind accepts differing spellings, but it has to be a string.
    expectDecodeFails<SceneDetectionConfig>(
        R"({"isEnabled": false, "sensitivity": 0.5, "transitionKind": 3, "transitionDuration": 0.3})", "$.transitionKind");
    expectDecodeFails<ChromaticAberrationConfig>(R"({"isEnabled": false, "strength": 3})", "$.onlyDuringZoom");

    // A key the type does not know is ignored, so a document with additional members still loads.
    const auto wholeTrail = decodeDocument<CursorTrailConfig>(
        R"({"isEnabled": true, "trailLength": 30.0, "trailWidth": 4, "color": {"r": 0, "g": 0, "b": 0, "a": 1},
            "fadeOut": false, "glow": true, "unknown": 1})");
    ASSERT_TRUE(wholeTrail) << wholeTrail.error().description();
    EXPECT_EQ(wholeTrail->trailLength, 30);
}

TEST(CinematicEffectConfigs, CompareAndHashEveryField)
{
    SceneDetectionConfig lower = SceneDetectionConfig::standard();
    SceneDetectionConfig upper = lower;
    // Differs from the default in the case of one letter. The text must be compared exactly, and
    // the round trip below shows that this spelling is accepted and kept.
    upper.transitionKind = "CrossDissolve";
    EXPECT_NE(lower, upper);
    EXPECT_NE(hashValue(lower), hashValue(upper));
    expectRoundTrip(upper);

    SpotlightConfig negativeZero = SpotlightConfig::standard();
    // -0.0 and 0 compare equal although their bits differ. Equal values must have equal hashes, or
    // a hash table could miss an entry, so hashing the raw bits alone would break this.
    negativeZero.feather = -0.0;
    SpotlightConfig positiveZero = negativeZero;
    positiveZero.feather = 0;
    EXPECT_EQ(negativeZero, positiveZero);
    EXPECT_EQ(hashValue(negativeZero), hashValue(positiveZero));

    CursorTrailConfig longer = CursorTrailConfig::standard();
    // One step in an integer field, and below it one flag, must be enough to change the hash.
    longer.trailLength = 16;
    EXPECT_NE(longer, CursorTrailConfig::standard());
    EXPECT_NE(hashValue(longer), hashValue(CursorTrailConfig::standard()));
    DepthOfFieldConfig enabled = DepthOfFieldConfig::standard();
    enabled.isEnabled = true;
    EXPECT_NE(hashValue(enabled), hashValue(DepthOfFieldConfig::standard()));
}

} // namespace
