#pragma once

#include "Math/RawValue.h"

// How a clip shows its camera picture: `pip` is the bubble its CameraOverlay describes.
enum class CameraLayout { pip, fullscreen, hidden };

template <>
struct RawValueNames<CameraLayout> {
    static constexpr std::array<std::string_view, 3> names{"pip", "fullscreen", "hidden"};
    static constexpr std::string_view typeName = "CameraLayout";
};
