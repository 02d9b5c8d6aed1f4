/*
 * Pins down how a bag of keyframe tracks, keyed by animatable property, is evaluated, compared and
 * stored as JSON. The track helper builds the expected tracks in memory, and kTrackA and kTrackB
 * are the JSON texts of two such tracks, so decoded bags can be compared with built ones. The
 * table of properties fixes their order, stored names, neutral values and ranges. The other tests
 * cover the fallback value, independence from insertion order, and the array form in which
 * property names and tracks alternate.
 */
#include "Document/AnimationBag.h"

#include "RoundTrip.h"

#include <gtest/gtest.h>

namespace {

// Builds a track from (seconds, value) pairs, each with linear easing, so values in between can be
// worked out by hand.
KeyframeTrack<double> track(std::initializer_list<std::pair<double, double>> points)
{
    std::vector<Keyframe<double>> keyframes;
    for (const auto& [seconds, value] : points)
        keyframes.push_back({ProjectTime{seconds}, value, EasingCurve::linear});
    return KeyframeTrack<double>(std::move(keyframes));
}

// The same track as track({{0, 1}}). The four control points are present although the kind is
// linear, and the decoded easing has to equal EasingCurve::linear.
const char* const kTrackA = R"({"keyframes": [{"time": {"seconds": 0}, "value": 1,
    "easing": {"kind": "linear", "p1x": 0.65, "p1y": 0, "p2x": 0.35, "p2y": 1}}]})";
// The same track as track({{1, 2}}).
const char* const kTrackB = R"({"keyframes": [{"time": {"seconds": 1}, "value": 2,
    "easing": {"kind": "linear", "p1x": 0.65, "p1y": 0, "p2x": 0.35, "p2y": 1}}]})";

TEST(AnimatablePropertyID, DescribesEveryPropertyInOrder)
{
    struct Case { AnimatablePropertyID id; const char* raw; const char* name; double neutral; ClosedRange range; const char* icon; };
    const Case cases[] = {
        {AnimatablePropertyID::opacity, "opacity", "Opacity", 1, {0, 1}, "circle.lefthalf.filled"},
        {AnimatablePropertyID::positionX, "positionX", "Position X", 0, {-1, 1}, "arrow.left.and.right"},
        {AnimatablePropertyID::positionY, "positionY", "Position Y", 0, {-1, 1}, "arrow.up.and.down"},
        {AnimatablePropertyID::scale, "scale", "Scale", 1, {0.1, 10}, "arrow.up.left.and.arrow.down.right"},
        {AnimatablePropertyID::rotation, "rotation", "Rotation", 0, {-360, 360}, "arrow.triangle.2.circlepath"},
        {AnimatablePropertyID::exposure, "exposure", "Exposure", 0, {-2, 2}, "sun.max"},
        {AnimatablePropertyID::contrast, "contrast", "Contrast", 1, {0, 2}, "circle.righthalf.filled"},
        {AnimatablePropertyID::saturation, "saturation", "Saturation", 1, {0, 2}, "paintpalette"},
        {AnimatablePropertyID::blur, "blur", "Blur", 0, {0, 100}, "aqi.medium"},
    };
    const auto all = allCases<AnimatablePropertyID>();
    // Equal sizes are required before the loop, which uses one index for both lists; a property
    // added without a row here stops the test at this point.
    ASSERT_EQ(all.size(), std::size(cases));
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(all[i], c.id);
        EXPECT_EQ(rawValue(c.id), c.raw);
        // The raw name has to lead back to the same property, since it is the key that stored bags
        // use.
        EXPECT_EQ(fromRawValue<AnimatablePropertyID>(c.raw), c.id);
        EXPECT_EQ(displayName(c.id), c.name);
        EXPECT_EQ(defaultValue(c.id), c.neutral);
        EXPECT_EQ(range(c.id), c.range);
        EXPECT_EQ(icon(c.id), c.icon);
    }
}

TEST(AnimationBag, EvaluatesTracksOrFallsBack)
{
    // With no track for the property, the caller's last argument comes back.
    EXPECT_EQ(AnimationBag::empty().value(AnimatablePropertyID::opacity, ProjectTime{3}, 1), 1);
    EXPECT_TRUE(AnimationBag::empty().isEmpty());

    // A track without keyframes counts as no animation: the bag reports itself empty and the
    // fallback of 0.5 is returned.
    const AnimationBag hollow{{{AnimatablePropertyID::opacity, KeyframeTrack<double>{}}}};
    EXPECT_TRUE(hollow.isEmpty());
    EXPECT_EQ(hollow.value(AnimatablePropertyID::opacity, ProjectTime{1}, 0.5), 0.5);

    // A single keyframe holds its value at all the times tried, before, at and after its own
    // second. The fallback of 1 must not appear, while blur, which has no track, still gives its
    // fallback.
    const AnimationBag scaled{{{AnimatablePropertyID::scale, track({{1, 2}})}}};
    EXPECT_FALSE(scaled.isEmpty());
    for (double t : {0.0, 1.0, 7.0})
        EXPECT_EQ(scaled.value(AnimatablePropertyID::scale, ProjectTime{t}, 1), 2);
    EXPECT_EQ(scaled.value(AnimatablePropertyID::blur, ProjectTime{1}, 0), 0);

    const AnimationBag fading{{{AnimatablePropertyID::opacity, track({{0, 0}, {2, 1}})}}};
    // Linear from 0 to 1 over two seconds, so 0.5 s is a quarter of the way. The fallback of 1
    // plays no part.
    EXPECT_EQ(fading.value(AnimatablePropertyID::opacity, ProjectTime{0.5}, 1), 0.25);
}

TEST(AnimationBag, EqualityAndHashIgnoreInsertionOrder)
{
    AnimationBag first;
    first.tracks[AnimatablePropertyID::scale] = track({{0, 1}});
    first.tracks[AnimatablePropertyID::opacity] = track({{1, 0}});
    AnimationBag second;
    second.tracks[AnimatablePropertyID::opacity] = track({{1, 0}});
    second.tracks[AnimatablePropertyID::scale] = track({{0, 1}});
    EXPECT_EQ(first, second);
    // Equal bags must hash alike. After the change below only inequality is checked, as different
    // bags may share a hash.
    EXPECT_EQ(hashValue(first), hashValue(second));
    second.tracks[AnimatablePropertyID::scale] = track({{0, 2}});
    EXPECT_NE(first, second);
}

TEST(AnimationBag, ReadsTheFlatArrayOfPairs)
{
    struct Case { const char* name; std::string json; std::optional<AnimationBag> expected; };
    // Held as std::string so that the + in the table joins texts; two plain character pointers
    // cannot be added.
    const std::string a = kTrackA;
    const std::string b = kTrackB;
    // nullopt means that decoding must fail. A name without a track, an unknown name or one broken
    // track rejects the whole bag, while a repeated name is accepted and its later track replaces
    // the earlier one.
    const Case cases[] = {
        {"empty array", R"({"tracks": []})", AnimationBag{}},
        {"two pairs", "{\"tracks\": [\"opacity\", " + a + ", \"scale\", " + b + "]}",
         AnimationBag{{{AnimatablePropertyID::opacity, track({{0, 1}})}, {AnimatablePropertyID::scale, track({{1, 2}})}}}},
        {"pairs in the other order", "{\"tracks\": [\"scale\", " + b + ", \"opacity\", " + a + "]}",
         AnimationBag{{{AnimatablePropertyID::opacity, track({{0, 1}})}, {AnimatablePropertyID::scale, track({{1, 2}})}}}},
        {"repeated property keeps the later", "{\"tracks\": [\"scale\", " + a + ", \"scale\", " + b + "]}",
         AnimationBag{{{AnimatablePropertyID::scale, track({{1, 2}})}}}},
        {"odd length", R"({"tracks": ["opacity"]})", std::nullopt},
        {"unknown property", "{\"tracks\": [\"glow\", " + a + "]}", std::nullopt},
        {"object instead of array", "{\"tracks\": {\"opacity\": " + a + "}}", std::nullopt},
        {"missing tracks", "{}", std::nullopt},
        {"broken track", R"({"tracks": ["opacity", {"keyframes": 3}]})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decodeDocument<AnimationBag>(c.json);
        // Success or failure must agree before either optional is read below.
        ASSERT_EQ(decoded.has_value(), c.expected.has_value());
        if (decoded) {
            EXPECT_EQ(*decoded, *c.expected);
        }
    }
}

TEST(AnimationBag, RoundTripsAndWritesAnEmptyBagAsAnEmptyArray)
{
    EXPECT_EQ(toJson(AnimationBag::empty()), Json::parse(R"({"tracks": []})"));
    expectRoundTrip(AnimationBag::empty());
    AnimationBag bag;
    bag.tracks[AnimatablePropertyID::rotation] = track({{0, -360}, {1.5, 360}});
    // A track without keyframes adds nothing to evaluation, yet its entry has to survive being
    // written and read.
    bag.tracks[AnimatablePropertyID::blur] = KeyframeTrack<double>{};
    expectRoundTrip(bag);
}

} // namespace
