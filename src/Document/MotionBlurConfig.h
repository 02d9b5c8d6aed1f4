#pragma once

#include "Document/Codec/Json.h"

#include <cstddef>

// Strengths of the blur that a clip's cursor, zoom and pan movements leave; not clamped.
struct MotionBlurConfig {
    double cursorStrength = 0;
    double zoomStrength = 0;
    double panStrength = 0;

    static const MotionBlurConfig& standard(); // all 0: no motion blur
    static const MotionBlurConfig& corvane();  // the named look 0.4, 0.5, 0.3

    // Some strength above 0; negative strengths count as no blur.
    bool isEnabled() const;

    friend bool operator==(const MotionBlurConfig&, const MotionBlurConfig&) = default;
};

std::size_t hashValue(const MotionBlurConfig& config);
Json toJson(const MotionBlurConfig& config);
DecodeResult fromJson(const Json& json, MotionBlurConfig& config); // strict
