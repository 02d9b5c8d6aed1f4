/*
 * Describes the animatable properties from one constant table and reads, hashes and converts a bag
 * of tracks keyed by property. The free functions look up a row by the enumeration's value;
 * AnimationBag::value asks the property's track and uses the caller's fallback, not the table's
 * default, when there is nothing to ask.
 */
#include "Document/AnimationBag.h"

#include "Document/Codec/JsonCodec.h"

#include <algorithm>

namespace {

struct PropertyInfo {
    std::string_view displayName;
    double defaultValue;
    ClosedRange range;
    std::string_view icon;
};

// In the order of the enumeration.
constexpr PropertyInfo kProperties[] = {
    {"Opacity", 1, {0, 1}, "circle.lefthalf.filled"},
    {"Position X", 0, {-1, 1}, "arrow.left.and.right"},
    {"Position Y", 0, {-1, 1}, "arrow.up.and.down"},
    {"Scale", 1, {0.1, 10}, "arrow.up.left.and.arrow.down.right"},
    {"Rotation", 0, {-360, 360}, "arrow.triangle.2.circlepath"},
    {"Exposure", 0, {-2, 2}, "sun.max"},
    {"Contrast", 1, {0, 2}, "circle.righthalf.filled"},
    {"Saturation", 1, {0, 2}, "paintpalette"},
    {"Blur", 0, {0, 100}, "aqi.medium"},
};

// Catches a property added without a row, but not two rows in the wrong order.
static_assert(std::size(kProperties) == RawValueNames<AnimatablePropertyID>::names.size());

// The index is not checked, so property must be one of the enumeration's named values, counted
// from 0.
const PropertyInfo& info(AnimatablePropertyID property) { return kProperties[static_cast<std::size_t>(property)]; }

} // namespace

std::string_view displayName(AnimatablePropertyID property) { return info(property).displayName; }
double defaultValue(AnimatablePropertyID property) { return info(property).defaultValue; }
ClosedRange range(AnimatablePropertyID property) { return info(property).range; }
std::string_view icon(AnimatablePropertyID property) { return info(property).icon; }

const AnimationBag& AnimationBag::empty()
{
    // Built on the first call and shared by later ones, so the returned reference may be kept.
    static const AnimationBag bag;
    return bag;
}

bool AnimationBag::isEmpty() const
{
    // A bag with no tracks is empty, and so is one whose tracks are all empty.
    return std::all_of(tracks.begin(), tracks.end(), [](const auto& entry) { return entry.second.isEmpty(); });
}

double AnimationBag::value(AnimatablePropertyID property, ProjectTime at, double fallback) const
{
    const auto track = tracks.find(property);
    // A missing track and an empty one are treated alike.
    if (track == tracks.end() || track->second.isEmpty())
        return fallback;
    return track->second.value(at, fallback);
}

std::size_t hashValue(const AnimationBag& bag) { return hashValue(bag.tracks); }

Json toJson(const AnimationBag& bag)
{
    JsonObjectWriter out;
    out.write("tracks", bag.tracks);
    return out.take();
}

DecodeResult fromJson(const Json& json, AnimationBag& bag)
{
    JsonObjectReader in(json);
    // The key must stay the one toJson writes, or saved bags no longer read back.
    in.required("tracks", bag.tracks);
    return in.finish();
}
