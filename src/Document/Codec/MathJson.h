#pragma once

// The JSON forms of the Math value types (Math itself stays free of JSON). Strict:
// every key is required.

#include "Document/Codec/Json.h"

struct ProjectTime;
class JsonPull;
struct TimeRange;
struct NormalizedPoint;
struct NormalizedRect;
struct EasingCurve;

Json toJson(const ProjectTime& time);           // {"seconds": 1.5}
Json toJson(const TimeRange& range);            // {"duration": time, "start": time}
Json toJson(const NormalizedPoint& point);      // {"x", "y"}
Json toJson(const NormalizedRect& rect);        // {"x", "y", "width", "height"}
Json toJson(const EasingCurve& curve);          // {"kind", "p1x", "p1y", "p2x", "p2y"}

DecodeResult fromJson(const Json& json, ProjectTime& time);
// The same straight from the text (see JsonPull.h).
bool pullValue(JsonPull& pull, ProjectTime& time);
DecodeResult fromJson(const Json& json, TimeRange& range);
DecodeResult fromJson(const Json& json, NormalizedPoint& point);
DecodeResult fromJson(const Json& json, NormalizedRect& rect);
DecodeResult fromJson(const Json& json, EasingCurve& curve);
