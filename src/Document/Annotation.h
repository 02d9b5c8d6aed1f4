#pragma once

#include "Document/Codec/Json.h"
#include "Document/RGBAColor.h"
#include "Document/Uuid.h"
#include "Math/NormalizedGeometry.h"
#include "Math/ProjectTime.h"
#include "Math/RawValue.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

// A drawn mark over a clip's canvas while its timeRange holds the clip's source time.
// Annotations come only from the project file; no editing surface makes them.
struct Annotation {
    enum class AnnotationKind { arrow, circle, rectangle, highlight, underline };
    // Stored and written back; every annotation is drawn alike whatever its animation.
    enum class AnnotationAnimation { none, fadeIn, drawIn, pulse };

    Uuid id;
    AnnotationKind kind = AnnotationKind::arrow;
    TimeRange timeRange;
    NormalizedPoint position;                   // centre of the mark, tail of an arrow
    std::optional<NormalizedPoint> endPosition; // head of an arrow; an arrow without one draws nothing
    RGBAColor color;
    double strokeWidth = 0; // canvas pixels
    double size = 0;        // fraction of the canvas width: half the extent of the mark
    AnnotationAnimation animation = AnnotationAnimation::none;

    friend bool operator==(const Annotation&, const Annotation&) = default;
};

template <>
struct RawValueNames<Annotation::AnnotationKind> {
    static constexpr std::array<std::string_view, 5> names{"arrow", "circle", "rectangle", "highlight", "underline"};
    static constexpr std::string_view typeName = "AnnotationKind";
};

template <>
struct RawValueNames<Annotation::AnnotationAnimation> {
    static constexpr std::array<std::string_view, 4> names{"none", "fadeIn", "drawIn", "pulse"};
    static constexpr std::string_view typeName = "AnnotationAnimation";
};

std::size_t hashValue(const Annotation& annotation);
// "endPosition" is left out when absent and read as absent when missing or null.
Json toJson(const Annotation& annotation);
DecodeResult fromJson(const Json& json, Annotation& annotation);
