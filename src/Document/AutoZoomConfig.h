#pragma once

#include "Document/Codec/Json.h"
#include "Math/EasingCurve.h"
#include "Math/RawValue.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// The parameters with which the automatic zoom generator turns a recording's clicks
// into zoom keyframes. Carried as set: nothing is validated or clamped.
struct AutoZoomConfig {
    // Where the zoom window sits relative to the cursor.
    enum class CompositionStyle { centerOnCursor, ruleOfThirds, followWithLead };

    bool isEnabled = false;
    double clickSensitivity = 0; // stored and written; nothing computes with it
    double zoomLevel = 0;        // the zoomed view shows 1/zoomLevel of the frame's width and height
    EasingCurve easing;          // of the zoom keyframes the generator inserts
    double zoomInDuration = 0;   // seconds; the move in starts 0.6 x this before the first click
    double minHoldDuration = 0;  // seconds between a zoom's end and the next one's start
    double zoomOutDuration = 0;  // seconds; the move out starts 0.4 s after the last click
    CompositionStyle composition = CompositionStyle::centerOnCursor;
    double centerPull = 0;       // 0...1: how far the window's centre is drawn to the frame's middle
    std::int64_t maxZoomsPerMinute = 0;

    static const AutoZoomConfig& standard();

    // The weight w in centre = (1 - w) x cursor + w x frame middle.
    double compositionWeight() const;

    friend bool operator==(const AutoZoomConfig&, const AutoZoomConfig&) = default;
};

template <>
struct RawValueNames<AutoZoomConfig::CompositionStyle> {
    static constexpr std::array<std::string_view, 3> names{"centerOnCursor", "ruleOfThirds", "followWithLead"};
    static constexpr std::string_view typeName = "CompositionStyle";
};

// The string-catalogue key of the style's name ("compositionStyle.center" ...) and its text.
std::string_view displayNameKey(AutoZoomConfig::CompositionStyle style);
std::string_view displayName(AutoZoomConfig::CompositionStyle style);

std::size_t hashValue(const AutoZoomConfig& config);
Json toJson(const AutoZoomConfig& config);
DecodeResult fromJson(const Json& json, AutoZoomConfig& config);
