#pragma once

#include "Document/ChromeStyle.h"
#include "Document/Codec/Json.h"
#include "Document/PerspectiveStyle.h"
#include "Document/RGBAColor.h"
#include "Document/ShadowStyle.h"

#include <cstddef>

// How the recorded picture sits on a clip's canvas. Stored as set; the renderer
// decides which canvas dimension the padding scales.
struct FrameStyle {
    double paddingFraction = 0; // empty margin around the recording, a fraction of the canvas
    double cornerRadius = 0;    // canvas pixels
    ShadowStyle shadow;
    ChromeStyle chrome;
    double innerBorderWidth = 0; // a thin line along the recording's inner edge
    RGBAColor innerBorderColor;
    PerspectiveStyle perspective;

    // Padding 0.08, corners 16, the premium shadow, no chrome, a 1-pixel border of
    // white at 8 % alpha, no tilt. Also the fallback of every absent key.
    static const FrameStyle& standard();

    friend bool operator==(const FrameStyle&, const FrameStyle&) = default;
};

std::size_t hashValue(const FrameStyle& frame);
Json toJson(const FrameStyle& frame);
// Lenient: an absent or null key takes its value from standard(); a nested shadow,
// chrome or colour is read strictly, a nested perspective leniently.
DecodeResult fromJson(const Json& json, FrameStyle& frame);
