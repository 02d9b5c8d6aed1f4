/*
 * Instantiates the track codecs for both value types; without a line here, its extern declaration
 * fails to link.
 */
#include "Document/KeyframeTrack.h"

#include "Document/KeyframeTrackJson.h"

template Json toJson(const KeyframeTrack<double>& track);
template DecodeResult fromJson(const Json& json, KeyframeTrack<double>& track);
template Json toJson(const KeyframeTrack<NormalizedRect>& track);
template DecodeResult fromJson(const Json& json, KeyframeTrack<NormalizedRect>& track);
