#pragma once

#include "Document/Codec/Json.h"
#include "Document/RGBAColor.h"
#include "Document/ShadowStyle.h"
#include "Math/NormalizedGeometry.h"
#include "Math/RawValue.h"

#include <cstddef>
#include <string>
#include <string_view>

// The camera bubble of a clip: settings only, stored as set.
struct CameraOverlay {
    enum class Shape { circle, square, roundedRect, hexagon };
    enum class BackgroundRemovalMode { off, blur, transparent };

    bool isEnabled = false;
    NormalizedPoint position;   // in unit canvas space
    double sizeFraction = 0;    // of the recording's shorter side as the frame draws it
    Shape shape = Shape::circle;
    double borderWidth = 0;
    RGBAColor borderColor;
    ShadowStyle shadow;
    std::string deviceUniqueID; // empty: no particular camera
    bool mirror = false;        // flipped left to right
    BackgroundRemovalMode backgroundRemoval = BackgroundRemovalMode::off;

    // Off, at (0.92, 0.92), 0.18 of the canvas, a circle with a 4-pixel white border
    // and the premium shadow, any camera, mirrored, background kept.
    static const CameraOverlay& standard();

    friend bool operator==(const CameraOverlay&, const CameraOverlay&) = default;
};

template <>
struct RawValueNames<CameraOverlay::Shape> {
    static constexpr std::array<std::string_view, 4> names{"circle", "square", "roundedRect", "hexagon"};
    static constexpr std::string_view typeName = "Shape";
};

template <>
struct RawValueNames<CameraOverlay::BackgroundRemovalMode> {
    static constexpr std::array<std::string_view, 3> names{"off", "blur", "transparent"};
    static constexpr std::string_view typeName = "BackgroundRemovalMode";
};

// The catalogue key ("cameraShape.circle" ...) and its text, for pickers.
std::string_view displayNameKey(CameraOverlay::Shape shape);
std::string_view displayName(CameraOverlay::Shape shape);

std::size_t hashValue(const CameraOverlay& camera);
Json toJson(const CameraOverlay& camera);
// Every key is required except "backgroundRemoval", which reads as `off` when absent
// or null, so camera looks written before it existed still open.
DecodeResult fromJson(const Json& json, CameraOverlay& camera);
