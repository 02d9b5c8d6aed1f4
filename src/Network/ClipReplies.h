#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>

struct Clip;
struct Size;

using Json = nlohmann::json;

// Conventions of the automation replies: derived times to the nearest hundredth (halves
// away from zero), sizes as whole numbers truncated toward zero. A size component that is
// not finite or lies beyond 64 bits has no whole form and is reported as 0.
double roundedToHundredths(double seconds);
std::int64_t wholeNumber(double sizeComponent);
Json sizeObject(const Size& size);   // {"width": integer, "height": integer}

// The eleven keys every clip reply has: id, name, trackIndex, isAudioOnly, timelineStart,
// duration, speed, hasTransition, textOverlayCount, hasCaptions, hasAutoZoom.
Json clipSummary(const Clip& clip);
// The summary and the clip's sources, looks, overlays and audio mix.
Json clipDetail(const Clip& clip);
