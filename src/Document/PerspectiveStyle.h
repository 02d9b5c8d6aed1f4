#pragma once

#include "Document/Codec/Json.h"

#include <cstddef>

// The 3D tilt of the framed recording. The tilts and the depth stay stored while the
// tilt is off, so switching it back on restores the same look.
struct PerspectiveStyle {
    bool isEnabled = false;
    double tiltX = 0; // forward or back; editors offer -1...1
    double tiltY = 0; // left or right; editors offer -1...1
    double depth = 0.35;

    // Off, upright, depth 0.35.
    static const PerspectiveStyle& standard();

    friend bool operator==(const PerspectiveStyle&, const PerspectiveStyle&) = default;
};

std::size_t hashValue(const PerspectiveStyle& perspective);
Json toJson(const PerspectiveStyle& perspective);
// Lenient: an absent or null key takes its value from standard().
DecodeResult fromJson(const Json& json, PerspectiveStyle& perspective);
