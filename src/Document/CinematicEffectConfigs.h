#pragma once

// The settings records of the filmed looks a clip can switch on, and of two analysis
// engines. A renderer applies a clip effect only while `isEnabled` is true; otherwise the
// other fields are only carried. Nothing is clamped. Units: "fraction of the canvas width"
// is multiplied by the canvas width in pixels when drawn. Every `standard()` (the file
// format's "default") has `isEnabled` false and is built once, on first use.

#include "Document/Codec/Json.h"
#include "Document/RGBAColor.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Blur around a focus point that follows the cursor whenever the frame has one.
struct DepthOfFieldConfig {
    bool isEnabled = false;
    double focusRadius = 0; // fraction of the canvas width: the sharp disc
    double blurRadius = 0;  // pixels
    double falloff = 0;     // full blur at 2 * falloff * focusRadius from the focus point

    static const DepthOfFieldConfig& standard();
    friend bool operator==(const DepthOfFieldConfig&, const DepthOfFieldConfig&) = default;
};

// Colour fringing that grows with the zoom window's change between frames.
struct ChromaticAberrationConfig {
    bool isEnabled = false;
    double strength = 0;
    bool onlyDuringZoom = false;

    static const ChromaticAberrationConfig& standard();
    friend bool operator==(const ChromaticAberrationConfig&, const ChromaticAberrationConfig&) = default;
};

struct DynamicVignetteConfig {
    bool isEnabled = false;
    double intensity = 0; // opacity of black at the outer edge
    double radius = 0;    // fraction of the canvas width: clear centre; full darkness at 2.5 * radius
    bool followsCursor = false;

    static const DynamicVignetteConfig& standard();
    friend bool operator==(const DynamicVignetteConfig&, const DynamicVignetteConfig&) = default;
};

struct FilmLookConfig {
    bool isEnabled = false;
    double grainIntensity = 0;
    double grainSize = 0; // above 1 enlarges the grain
    double halation = 0;
    double colorShift = 0; // carried and written back; no drawing step reads it

    static const FilmLookConfig& standard();
    friend bool operator==(const FilmLookConfig&, const FilmLookConfig&) = default;
};

// Carried so that a project keeps it; no renderer draws it.
struct CursorTrailConfig {
    bool isEnabled = false;
    std::int64_t trailLength = 0;
    double trailWidth = 0;
    RGBAColor color;
    bool fadeOut = false;
    bool glow = false;

    static const CursorTrailConfig& standard();
    friend bool operator==(const CursorTrailConfig&, const CursorTrailConfig&) = default;
};

// Darkens the canvas outside a disc; not the cursor's own light disc.
struct SpotlightConfig {
    bool isEnabled = false;
    double radius = 0;     // fraction of the canvas width
    double dimOpacity = 0; // black laid over everything outside the disc
    double feather = 0;    // fraction of radius: lit to dimmed from radius * (1 - feather) to radius * (1 + feather)
    bool followsCursor = false;

    static const SpotlightConfig& standard();
    friend bool operator==(const SpotlightConfig&, const SpotlightConfig&) = default;
};

// Stored in no project.
struct SceneDetectionConfig {
    bool isEnabled = false;
    double sensitivity = 0;
    std::string transitionKind; // a transition's raw value, kept as written and never matched
    double transitionDuration = 0; // seconds

    static const SceneDetectionConfig& standard();
    friend bool operator==(const SceneDetectionConfig&, const SceneDetectionConfig&) = default;
};

// The settings argument of the saliency zoom; stored in no project.
struct ContentAwareZoomConfig {
    bool isEnabled = false;
    bool detectText = false;
    bool detectButtons = false;
    bool detectMenus = false;
    double zoomLevel = 0; // 2 = twice

    static const ContentAwareZoomConfig& standard();
    friend bool operator==(const ContentAwareZoomConfig&, const ContentAwareZoomConfig&) = default;
};

std::size_t hashValue(const DepthOfFieldConfig& config);
std::size_t hashValue(const ChromaticAberrationConfig& config);
std::size_t hashValue(const DynamicVignetteConfig& config);
std::size_t hashValue(const FilmLookConfig& config);
std::size_t hashValue(const CursorTrailConfig& config);
std::size_t hashValue(const SpotlightConfig& config);
std::size_t hashValue(const SceneDetectionConfig& config);
std::size_t hashValue(const ContentAwareZoomConfig& config);

// Strict decoders: every key is required.
Json toJson(const DepthOfFieldConfig& config);
DecodeResult fromJson(const Json& json, DepthOfFieldConfig& config);
Json toJson(const ChromaticAberrationConfig& config);
DecodeResult fromJson(const Json& json, ChromaticAberrationConfig& config);
Json toJson(const DynamicVignetteConfig& config);
DecodeResult fromJson(const Json& json, DynamicVignetteConfig& config);
Json toJson(const FilmLookConfig& config);
DecodeResult fromJson(const Json& json, FilmLookConfig& config);
Json toJson(const CursorTrailConfig& config);
DecodeResult fromJson(const Json& json, CursorTrailConfig& config);
Json toJson(const SpotlightConfig& config);
DecodeResult fromJson(const Json& json, SpotlightConfig& config);
Json toJson(const SceneDetectionConfig& config);
DecodeResult fromJson(const Json& json, SceneDetectionConfig& config);
Json toJson(const ContentAwareZoomConfig& config);
DecodeResult fromJson(const Json& json, ContentAwareZoomConfig& config);
