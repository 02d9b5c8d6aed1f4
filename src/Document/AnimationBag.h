#pragma once

#include "Document/KeyframeTrack.h"
#include "Math/RawValue.h"

#include <map>
#include <string_view>

// The clip properties that can be animated with keyframes.
enum class AnimatablePropertyID { opacity, positionX, positionY, scale, rotation, exposure, contrast, saturation, blur };

template <>
struct RawValueNames<AnimatablePropertyID> {
    static constexpr std::array<std::string_view, 9> names{"opacity",  "positionX", "positionY",  "scale", "rotation",
                                                           "exposure", "contrast",  "saturation", "blur"};
    static constexpr std::string_view typeName = "AnimatablePropertyID";
};

// Both ends included. Nothing clamps a value to it; it guides the editors.
struct ClosedRange {
    double lowerBound = 0;
    double upperBound = 0;
    friend bool operator==(const ClosedRange&, const ClosedRange&) = default;
};

std::string_view displayName(AnimatablePropertyID property); // fixed English
double defaultValue(AnimatablePropertyID property);           // the value when not animated
ClosedRange range(AnimatablePropertyID property);
std::string_view icon(AnimatablePropertyID property);         // symbol image name

// A clip's animation tracks, at most one per property. The file holds them as the
// flat array ["opacity", track, "scale", track, ...].
struct AnimationBag {
    std::map<AnimatablePropertyID, KeyframeTrack<double>> tracks;

    static const AnimationBag& empty();

    // True when no track holds a keyframe.
    bool isEmpty() const;
    // The property's track at `at`, or `fallback` when it has no keyframes.
    double value(AnimatablePropertyID property, ProjectTime at, double fallback) const;

    friend bool operator==(const AnimationBag&, const AnimationBag&) = default;
};

std::size_t hashValue(const AnimationBag& bag);
Json toJson(const AnimationBag& bag);
DecodeResult fromJson(const Json& json, AnimationBag& bag);
