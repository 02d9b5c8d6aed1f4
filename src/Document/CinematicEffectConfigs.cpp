/*
 * Supplies the standard settings of eight effect and analysis records, and hashes, writes and
 * reads them. Each record type has one field list, a generic lambda that hands every key and
 * member to a callback, and the same list is passed to hashRecord, writeRecord and readRecord. The
 * record parameter is auto&, so a list accepts a const record as well as one being filled. A
 * member missing from its list would be neither hashed nor saved.
 */
#include "Document/CinematicEffectConfigs.h"

#include "Document/RecordFields.h"

// Each record's fields in declaration order: the order of hashing and the JSON keys.

namespace {

constexpr auto depthOfFieldFields = [](auto& c, auto&& field) {
    field("isEnabled", c.isEnabled);
    field("focusRadius", c.focusRadius);
    field("blurRadius", c.blurRadius);
    field("falloff", c.falloff);
};

constexpr auto chromaticAberrationFields = [](auto& c, auto&& field) {
    field("isEnabled", c.isEnabled);
    field("strength", c.strength);
    field("onlyDuringZoom", c.onlyDuringZoom);
};

constexpr auto dynamicVignetteFields = [](auto& c, auto&& field) {
    field("isEnabled", c.isEnabled);
    field("intensity", c.intensity);
    field("radius", c.radius);
    field("followsCursor", c.followsCursor);
};

// colorShift must stay in the list although no drawing step reads it, or saving a project would
// lose it.
constexpr auto filmLookFields = [](auto& c, auto&& field) {
    field("isEnabled", c.isEnabled);
    field("grainIntensity", c.grainIntensity);
    field("grainSize", c.grainSize);
    field("halation", c.halation);
    field("colorShift", c.colorShift);
};

constexpr auto cursorTrailFields = [](auto& c, auto&& field) {
    field("isEnabled", c.isEnabled);
    field("trailLength", c.trailLength);
    field("trailWidth", c.trailWidth);
    field("color", c.color);
    field("fadeOut", c.fadeOut);
    field("glow", c.glow);
};

constexpr auto spotlightFields = [](auto& c, auto&& field) {
    field("isEnabled", c.isEnabled);
    field("radius", c.radius);
    field("dimOpacity", c.dimOpacity);
    field("feather", c.feather);
    field("followsCursor", c.followsCursor);
};

// transitionKind passes through as a plain string, so a kind that no code knows is still written
// back unchanged.
constexpr auto sceneDetectionFields = [](auto& c, auto&& field) {
    field("isEnabled", c.isEnabled);
    field("sensitivity", c.sensitivity);
    field("transitionKind", c.transitionKind);
    field("transitionDuration", c.transitionDuration);
};

constexpr auto contentAwareZoomFields = [](auto& c, auto&& field) {
    field("isEnabled", c.isEnabled);
    field("detectText", c.detectText);
    field("detectButtons", c.detectButtons);
    field("detectMenus", c.detectMenus);
    field("zoomLevel", c.zoomLevel);
};

} // namespace

const DepthOfFieldConfig& DepthOfFieldConfig::standard()
{
    // In each standard() the values go by position. Swapping two members of the same type in a
    // struct would still compile here but exchange their values. With these numbers a canvas 1920
    // pixels wide has a sharp disc of radius 0.15 * 1920 = 288 pixels, and full blur from 2 * 1.5
    // * 288 = 864 pixels.
    static const DepthOfFieldConfig config{false, 0.15, 20.0, 1.5};
    return config;
}

const ChromaticAberrationConfig& ChromaticAberrationConfig::standard()
{
    static const ChromaticAberrationConfig config{false, 3.0, true};
    return config;
}

const DynamicVignetteConfig& DynamicVignetteConfig::standard()
{
    // The clear centre reaches 0.4 of the canvas width, and since 2.5 * 0.4 = 1, the full 0.6
    // darkness is reached one canvas width from the centre.
    static const DynamicVignetteConfig config{false, 0.6, 0.4, true};
    return config;
}

const FilmLookConfig& FilmLookConfig::standard()
{
    // The grain size of 2.0 is above 1, so the standard look enlarges its grain once switched on.
    static const FilmLookConfig config{false, 0.15, 2.0, 0.1, 0.05};
    return config;
}

const CursorTrailConfig& CursorTrailConfig::standard()
{
    static const CursorTrailConfig config{false, 15, 4.0, {0.7, 0.38, 1.0, 0.6}, true, true};
    return config;
}

const SpotlightConfig& SpotlightConfig::standard()
{
    // The edge runs from 0.15 * (1 - 0.3) = 0.105 to 0.15 * (1 + 0.3) = 0.195 of the canvas width;
    // on 1920 pixels that is about 202 to 374.
    static const SpotlightConfig config{false, 0.15, 0.6, 0.3, true};
    return config;
}

const SceneDetectionConfig& SceneDetectionConfig::standard()
{
    static const SceneDetectionConfig config{false, 0.5, "crossDissolve", 0.3};
    return config;
}

const ContentAwareZoomConfig& ContentAwareZoomConfig::standard()
{
    static const ContentAwareZoomConfig config{false, true, true, true, 2.0};
    return config;
}

// The hash covers isEnabled and the other fields alike, so two switched-off records with different
// settings count as different values, in line with their ==.
std::size_t hashValue(const DepthOfFieldConfig& c) { return hashRecord(c, depthOfFieldFields); }
std::size_t hashValue(const ChromaticAberrationConfig& c) { return hashRecord(c, chromaticAberrationFields); }
std::size_t hashValue(const DynamicVignetteConfig& c) { return hashRecord(c, dynamicVignetteFields); }
std::size_t hashValue(const FilmLookConfig& c) { return hashRecord(c, filmLookFields); }
std::size_t hashValue(const CursorTrailConfig& c) { return hashRecord(c, cursorTrailFields); }
std::size_t hashValue(const SpotlightConfig& c) { return hashRecord(c, spotlightFields); }
std::size_t hashValue(const SceneDetectionConfig& c) { return hashRecord(c, sceneDetectionFields); }
std::size_t hashValue(const ContentAwareZoomConfig& c) { return hashRecord(c, contentAwareZoomFields); }

// The keys come from the same list that the matching fromJson reads with, so the two cannot drift
// apart. Changing a key string changes both at once, and files written with the old key then lack
// a required one.
Json toJson(const DepthOfFieldConfig& c) { return writeRecord(c, depthOfFieldFields); }
Json toJson(const ChromaticAberrationConfig& c) { return writeRecord(c, chromaticAberrationFields); }
Json toJson(const DynamicVignetteConfig& c) { return writeRecord(c, dynamicVignetteFields); }
Json toJson(const FilmLookConfig& c) { return writeRecord(c, filmLookFields); }
Json toJson(const CursorTrailConfig& c) { return writeRecord(c, cursorTrailFields); }
Json toJson(const SpotlightConfig& c) { return writeRecord(c, spotlightFields); }
Json toJson(const SceneDetectionConfig& c) { return writeRecord(c, sceneDetectionFields); }
Json toJson(const ContentAwareZoomConfig& c) { return writeRecord(c, contentAwareZoomFields); }

// A switched-off record is read as strictly as any other: isEnabled being false does not excuse a
// missing key.
DecodeResult fromJson(const Json& json, DepthOfFieldConfig& c) { return readRecord(json, c, depthOfFieldFields); }
DecodeResult fromJson(const Json& json, ChromaticAberrationConfig& c)
{
    return readRecord(json, c, chromaticAberrationFields);
}
DecodeResult fromJson(const Json& json, DynamicVignetteConfig& c) { return readRecord(json, c, dynamicVignetteFields); }
DecodeResult fromJson(const Json& json, FilmLookConfig& c) { return readRecord(json, c, filmLookFields); }
DecodeResult fromJson(const Json& json, CursorTrailConfig& c) { return readRecord(json, c, cursorTrailFields); }
DecodeResult fromJson(const Json& json, SpotlightConfig& c) { return readRecord(json, c, spotlightFields); }
DecodeResult fromJson(const Json& json, SceneDetectionConfig& c) { return readRecord(json, c, sceneDetectionFields); }
DecodeResult fromJson(const Json& json, ContentAwareZoomConfig& c)
{
    return readRecord(json, c, contentAwareZoomFields);
}
