#pragma once

#include "Document/Codec/Json.h"
#include "Math/EasingCurve.h"
#include "Math/ProjectTime.h"
#include "Math/RawValue.h"

#include <cstddef>
#include <string_view>

enum class TransitionKind {
    none, crossDissolve, fade, fadeToWhite,
    slideLeft, slideRight, slideUp, slideDown,
    wipeLeft, wipeRight, wipeUp, wipeDown,
    irisIn, irisOut, zoomIn, zoomOut,
};

template <>
struct RawValueNames<TransitionKind> {
    static constexpr std::array<std::string_view, 16> names{
        "none",     "crossDissolve", "fade",   "fadeToWhite", "slideLeft", "slideRight", "slideUp", "slideDown",
        "wipeLeft", "wipeRight",     "wipeUp", "wipeDown",    "irisIn",    "irisOut",    "zoomIn",  "zoomOut"};
    static constexpr std::string_view typeName = "TransitionKind";
};

std::string_view displayName(TransitionKind kind); // fixed English; `fade` is "Fade to Black"
std::string_view symbolName(TransitionKind kind);  // symbol image name
std::string_view category(TransitionKind kind);    // "Cut", "Dissolve", "Slide", "Wipe", "Iris" or "Zoom"

// A clip's entry transition.
struct Transition {
    TransitionKind kind = TransitionKind::none;
    ProjectTime duration;
    EasingCurve easing;

    static const Transition none;

    // The easing of linear progress p, clamped to 0...1 (NaN counts as 1).
    double easedProgress(double p) const;

    friend bool operator==(const Transition&, const Transition&) = default;
};

inline constexpr Transition Transition::none{TransitionKind::none, ProjectTime{0}, EasingCurve::linear};

std::size_t hashValue(const Transition& transition);
Json toJson(const Transition& transition);
DecodeResult fromJson(const Json& json, Transition& transition);
