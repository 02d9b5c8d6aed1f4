#pragma once

#include "Document/Codec/Json.h"
#include "Math/ProjectTime.h"

#include <cstddef>

class JsonPull;

// One pointer position, in pixels of the recorded source frame (top-left origin, never
// clamped: a pointer outside the captured area gives negative or too large values), taken
// `time` seconds after the trackers started.
struct CursorSample {
    ProjectTime time;
    double x = 0;
    double y = 0;
    double pressure = 0;  // always 0 as recorded; kept in the file format

    bool operator==(const CursorSample&) const = default;
};

std::size_t hashValue(const CursorSample& sample);
Json toJson(const CursorSample& sample);
DecodeResult fromJson(const Json& json, CursorSample& sample);
// The same straight from the text, for a sample of the usual shape (see JsonPull.h).
bool pullValue(JsonPull& pull, CursorSample& sample);
