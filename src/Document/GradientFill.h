#pragma once

#include "Document/Codec/Json.h"
#include "Document/RGBAColor.h"

#include <cstddef>
#include <string>
#include <vector>

struct GradientStop {
    double location = 0; // 0 at the gradient's start, 1 at its end
    RGBAColor color;

    friend bool operator==(const GradientStop&, const GradientStop&) = default;
};

// Stops stay as stored: neither sorted nor validated.
struct GradientFill {
    std::vector<GradientStop> stops;
    double angleDegrees = 0;

    friend bool operator==(const GradientFill&, const GradientFill&) = default;
};

struct PresetGradient {
    std::string name; // a display text, also the key other parts look an entry up by
    GradientFill gradient;
};

// The eight named gradients, "Sunset" first; built once, on first use.
const std::vector<PresetGradient>& presetGradients();

std::size_t hashValue(const GradientStop& stop);
std::size_t hashValue(const GradientFill& fill);
Json toJson(const GradientStop& stop);
DecodeResult fromJson(const Json& json, GradientStop& stop);
Json toJson(const GradientFill& fill);
DecodeResult fromJson(const Json& json, GradientFill& fill);
