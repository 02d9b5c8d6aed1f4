#pragma once

// The JSON forms of keyframes and tracks, for code that encodes a track of a value type
// other than the document's own (see KeyframeTrack.cpp).

#include "Document/Codec/JsonCodec.h"
#include "Document/KeyframeTrack.h"

template <Lerpable T>
Json toJson(const Keyframe<T>& keyframe)
{
    JsonObjectWriter out;
    out.write("time", keyframe.time);
    out.write("value", keyframe.value);
    out.write("easing", keyframe.easing);
    return out.take();
}

template <Lerpable T>
DecodeResult fromJson(const Json& json, Keyframe<T>& keyframe)
{
    JsonObjectReader in(json);
    in.required("time", keyframe.time);
    in.required("value", keyframe.value);
    in.required("easing", keyframe.easing);
    return in.finish();
}

template <Lerpable T>
Json toJson(const KeyframeTrack<T>& track)
{
    JsonObjectWriter out;
    out.write("keyframes", track.keyframes());
    return out.take();
}

// Keeps the file's order: no re-sorting.
template <Lerpable T>
DecodeResult fromJson(const Json& json, KeyframeTrack<T>& track)
{
    JsonObjectReader in(json);
    in.required("keyframes", track.keyframes_);
    return in.finish();
}
