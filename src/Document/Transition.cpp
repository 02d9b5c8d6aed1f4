/*
 * Keeps the display texts of the transition kinds in one table and reads and writes transitions as
 * JSON. The three text functions go through info(), which uses the enumerator's value as the table
 * index. The views they return refer to string literals, so they stay valid for the whole run.
 */
#include "Document/Transition.h"

#include "Document/Codec/JsonCodec.h"
#include "Document/Codec/MathJson.h"
#include "Math/Hashing.h"

namespace {

struct KindInfo {
    std::string_view displayName;
    std::string_view symbolName;
    std::string_view category;
};

// In the order of the enumeration.
constexpr KindInfo kKinds[] = {
    {"None", "scissors", "Cut"},
    {"Cross Dissolve", "circle.lefthalf.filled", "Dissolve"},
    {"Fade to Black", "moon.fill", "Dissolve"},
    {"Fade to White", "sun.max.fill", "Dissolve"},
    {"Slide Left", "arrow.left", "Slide"},
    {"Slide Right", "arrow.right", "Slide"},
    {"Slide Up", "arrow.up", "Slide"},
    {"Slide Down", "arrow.down", "Slide"},
    {"Wipe Left", "arrow.left.to.line", "Wipe"},
    {"Wipe Right", "arrow.right.to.line", "Wipe"},
    {"Wipe Up", "arrow.up.to.line", "Wipe"},
    {"Wipe Down", "arrow.down.to.line", "Wipe"},
    {"Iris In", "circle.circle", "Iris"},
    {"Iris Out", "circle.circle.fill", "Iris"},
    {"Zoom In", "plus.magnifyingglass", "Zoom"},
    {"Zoom Out", "minus.magnifyingglass", "Zoom"},
};

// Catches a kind added to only one of the two lists. It compares counts, not order, so a swapped
// pair of rows would compile and show the wrong texts.
static_assert(std::size(kKinds) == RawValueNames<TransitionKind>::names.size());

// There is no range check, so `kind` must be a declared enumerator. For example, `slideLeft` has
// the value 4 and picks the fifth row, "Slide Left".
const KindInfo& info(TransitionKind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

} // namespace

std::string_view displayName(TransitionKind kind) { return info(kind).displayName; }
std::string_view symbolName(TransitionKind kind) { return info(kind).symbolName; }
std::string_view category(TransitionKind kind) { return info(kind).category; }

// value() clamps p to 0...1 itself, NaN counting as 1.
double Transition::easedProgress(double p) const { return easing.value(p); }

std::size_t hashValue(const Transition& transition)
{
    return hashFields(transition.kind, transition.duration, transition.easing);
}

Json toJson(const Transition& transition)
{
    JsonObjectWriter out;
    out.write("kind", transition.kind);
    out.write("duration", transition.duration);
    out.write("easing", transition.easing);
    return out.take();
}

DecodeResult fromJson(const Json& json, Transition& transition)
{
    JsonObjectReader in(json);
    // All three fields are required, even for the kind `none`, whose duration and easing must be
    // present too.
    in.required("kind", transition.kind);
    in.required("duration", transition.duration);
    in.required("easing", transition.easing);
    return in.finish();
}
