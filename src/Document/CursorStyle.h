#pragma once

#include "Document/Codec/Json.h"
#include "Document/RGBAColor.h"
#include "Math/RawValue.h"

#include <cstddef>

// The shape the editor draws for the recorded pointer; stored by its raw name.
enum class CursorShape { arrow, hand, iBeam, crosshair, openHand, closedHand, resizeH, resizeV, resizeDiagonal, wait };

template <>
struct RawValueNames<CursorShape> {
    static constexpr std::array<std::string_view, 10> names{
        "arrow", "hand", "iBeam", "crosshair", "openHand", "closedHand", "resizeH", "resizeV", "resizeDiagonal", "wait"};
    static constexpr std::string_view typeName = "CursorShape";
};

// The ring drawn at each click. Switching it off flips `isEnabled` only.
struct ClickRippleStyle {
    bool isEnabled = false;
    RGBAColor color;
    double maxRadius = 0; // canvas pixels, reached at the end of the ring's life
    double duration = 0;  // seconds
    double thickness = 0; // canvas pixels
    bool fadeOut = false;

    static const ClickRippleStyle& standard(); // on, white at 85 %, radius 80, 0.6 s, 4 px, fading
    static const ClickRippleStyle& none();     // the same ring switched off

    friend bool operator==(const ClickRippleStyle&, const ClickRippleStyle&) = default;
};

// A light disc around the cursor. Switching it off flips `isEnabled` only.
struct SpotlightStyle {
    bool isEnabled = false;
    RGBAColor color;
    double radius = 0;
    double falloff = 0;

    static const SpotlightStyle& none();   // off, white at 15 %, radius 60, falloff 0.6
    static const SpotlightStyle& subtle(); // on, radius 80, otherwise as none()

    friend bool operator==(const SpotlightStyle&, const SpotlightStyle&) = default;
};

// How the editor draws the recorded pointer in one clip.
struct CursorStyle {
    bool isVisible = false;
    double scale = 0;     // 1 is the base size
    double smoothing = 0; // 0 lightest ... 1 strongest
    CursorShape shape = CursorShape::arrow;
    RGBAColor color;
    bool rotationEnabled = false; // tilt along the motion
    ClickRippleStyle clickRipple;
    SpotlightStyle spotlight;

    // Visible, scale 1.4, smoothing 0.5, a white arrow that tilts, the standard ring,
    // no spotlight. Also the fallback of every absent key.
    static const CursorStyle& standard();

    friend bool operator==(const CursorStyle&, const CursorStyle&) = default;
};

std::size_t hashValue(const ClickRippleStyle& ripple);
std::size_t hashValue(const SpotlightStyle& spotlight);
std::size_t hashValue(const CursorStyle& cursor);
Json toJson(const ClickRippleStyle& ripple);
Json toJson(const SpotlightStyle& spotlight);
Json toJson(const CursorStyle& cursor);
// Strict: every key required.
DecodeResult fromJson(const Json& json, ClickRippleStyle& ripple);
DecodeResult fromJson(const Json& json, SpotlightStyle& spotlight);
// Lenient: an absent or null key takes its value from standard(); a present ring,
// spotlight or colour is read strictly.
DecodeResult fromJson(const Json& json, CursorStyle& cursor);
