#pragma once

#include "Document/Codec/Json.h"
#include "Document/Codec/MathJson.h"
#include "Math/EasingCurve.h"
#include "Math/Hashing.h"
#include "Math/NormalizedGeometry.h"
#include "Math/Numeric.h"
#include "Math/ProjectTime.h"

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <vector>

// A keyframe value type: compared, hashed, written to JSON and interpolated with
// lerp(a, b, t) = a + (b - a) * t for a double t that is never clamped. double, float,
// NormalizedPoint, NormalizedRect and RGBAColor qualify.
template <class T>
concept Lerpable = std::equality_comparable<T> && std::default_initializable<T>
                   && requires(const T& value, T& out, double t, const Json& json) {
                          { lerp(value, value, t) } -> std::same_as<T>;
                          { hashValue(value) } -> std::convertible_to<std::size_t>;
                          // Json may be incomplete here: name the call's type only.
                          requires std::same_as<decltype(toJson(value)), Json>;
                          { fromJson(json, out) } -> std::same_as<DecodeResult>;
                      };

template <Lerpable T>
struct Keyframe {
    ProjectTime time;
    T value{};
    EasingCurve easing; // for the segment to the next keyframe; unused on the last one

    friend bool operator==(const Keyframe&, const Keyframe&) = default;
};

template <Lerpable T>
class KeyframeTrack;
template <Lerpable T>
DecodeResult fromJson(const Json& json, KeyframeTrack<T>& track);

// Time-stamped values in ascending time, evaluated by easing between the two keyframes
// around a time. Only a file can hold a track out of time order: it is read as written.
template <Lerpable T>
class KeyframeTrack {
public:
    KeyframeTrack() = default;
    // Sorted by time; keyframes of equal time keep their given order.
    explicit KeyframeTrack(std::vector<Keyframe<T>> keyframes)
        : keyframes_(std::move(keyframes))
    {
        std::stable_sort(keyframes_.begin(), keyframes_.end(),
                         [](const Keyframe<T>& a, const Keyframe<T>& b) { return a.time < b.time; });
    }

    const std::vector<Keyframe<T>>& keyframes() const { return keyframes_; }
    std::size_t count() const { return keyframes_.size(); }
    bool isEmpty() const { return keyframes_.empty(); }

    // Replaces a keyframe at exactly the same time, else inserts in time order.
    void insert(const Keyframe<T>& keyframe)
    {
        const auto same = std::find_if(keyframes_.begin(), keyframes_.end(),
                                       [&](const Keyframe<T>& k) { return k.time == keyframe.time; });
        if (same != keyframes_.end()) {
            *same = keyframe;
            return;
        }
        const auto later = std::find_if(keyframes_.begin(), keyframes_.end(),
                                        [&](const Keyframe<T>& k) { return k.time > keyframe.time; });
        keyframes_.insert(later, keyframe);
    }

    // Removes every keyframe at exactly this time; no tolerance.
    void remove(ProjectTime at)
    {
        std::erase_if(keyframes_, [&](const Keyframe<T>& k) { return k.time == at; });
    }

    void removeAll() { keyframes_.clear(); }

    T value(ProjectTime at, const T& fallback) const
    {
        if (keyframes_.empty())
            return fallback;
        if (!(keyframes_.front().time < at)) // also a single keyframe, and a NaN time
            return keyframes_.front().value;
        if (!(keyframes_.back().time > at))
            return keyframes_.back().value;
        std::size_t lo = 0;
        std::size_t hi = keyframes_.size() - 1;
        while (hi - lo > 1) {
            const std::size_t mid = (lo + hi) / 2;
            if (keyframes_[mid].time > at)
                hi = mid;
            else
                lo = mid;
        }
        const Keyframe<T>& a = keyframes_[lo];
        const Keyframe<T>& b = keyframes_[hi];
        const double span = b.time.seconds - a.time.seconds;
        // Only a track out of time order (from a file) or NaN times give such a segment.
        if (span <= 0)
            return b.value;
        const double progress = (at.seconds - a.time.seconds) / span;
        return lerp(a.value, b.value, a.easing.value(progress));
    }

    friend bool operator==(const KeyframeTrack&, const KeyframeTrack&) = default;

private:
    friend DecodeResult fromJson<T>(const Json& json, KeyframeTrack<T>& track);

    std::vector<Keyframe<T>> keyframes_;
};

template <Lerpable T>
std::size_t hashValue(const Keyframe<T>& keyframe)
{
    return hashFields(keyframe.time, keyframe.value, keyframe.easing);
}

template <Lerpable T>
std::size_t hashValue(const KeyframeTrack<T>& track)
{
    return hashValue(track.keyframes());
}

// The JSON forms ({"keyframes": [{"time", "value", "easing"}, ...]}) are defined in
// KeyframeTrackJson.h, so that only code that encodes pays for the JSON library. The
// document's own track types are compiled once, in KeyframeTrack.cpp.
template <Lerpable T>
Json toJson(const Keyframe<T>& keyframe);
template <Lerpable T>
DecodeResult fromJson(const Json& json, Keyframe<T>& keyframe);
template <Lerpable T>
Json toJson(const KeyframeTrack<T>& track);

extern template Json toJson(const KeyframeTrack<double>& track);
extern template DecodeResult fromJson(const Json& json, KeyframeTrack<double>& track);
extern template Json toJson(const KeyframeTrack<NormalizedRect>& track);
extern template DecodeResult fromJson(const Json& json, KeyframeTrack<NormalizedRect>& track);
