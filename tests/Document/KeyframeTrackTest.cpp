/*
 * Pins down how a keyframe track is built, edited, evaluated and stored as JSON. The two helpers
 * at the top build keyframes briefly and reduce a track to its times, so that a test can compare
 * order alone. Two ways into a track behave differently: the constructor sorts by time, while
 * decoding keeps the order of the JSON, and evaluation then works on whatever order is stored.
 * Times match exactly, with no tolerance, both when inserting and when removing.
 */
#include "Document/KeyframeTrack.h"
#include "Document/KeyframeTrackJson.h"
#include "Document/RGBAColor.h"

#include "RoundTrip.h"

#include <gtest/gtest.h>

namespace {

// Easing defaults to linear, so a test names a curve only where the curve matters to it.
Keyframe<double> at(double seconds, double value, EasingCurve easing = EasingCurve::linear)
{
    return {ProjectTime{seconds}, value, easing};
}

// Gives the times in stored order, without sorting, so that comparing the result also checks the
// order of the keyframes.
std::vector<double> times(const KeyframeTrack<double>& track)
{
    std::vector<double> result;
    for (const auto& k : track.keyframes())
        result.push_back(k.time.seconds);
    return result;
}

// One evaluation of a track running from 0 at 0 s to 10 at 2 s, where only the first keyframe's
// easing and the time asked for vary.
struct EvaluationCase {
    const char* name;
    EasingCurve firstEasing;
    double t;
    double expected;
};

// At t = 1 the progress is 1 / 2 = 0.5, so linear gives 5. easeIn turns 0.5 into 0.25 and gives
// 2.5, and spring turns it into 1.015625, which lands above the end value. Times outside the track
// hold the nearest end value instead of extrapolating.
const EvaluationCase kEvaluationCases[] = {
    {"linear midway", EasingCurve::linear, 1, 5},
    {"before the first", EasingCurve::linear, -1, 0},
    {"after the last", EasingCurve::linear, 5, 10},
    {"exactly the last", EasingCurve::linear, 2, 10},
    {"exactly the first", EasingCurve::linear, 0, 0},
    {"easeIn midway", EasingCurve::easeIn, 1, 2.5},
    {"spring overshoots", EasingCurve::spring, 1, 10.15625},
    {"NaN time gives the first", EasingCurve::linear, std::nan(""), 0},
};

TEST(KeyframeTrack, EvaluatesWithTheEarlierKeyframesEasing)
{
    for (const EvaluationCase& c : kEvaluationCases) {
        SCOPED_TRACE(c.name);
        // The last keyframe's easing must never matter.
        const KeyframeTrack<double> track({at(0, 0, c.firstEasing), at(2, 10, EasingCurve::spring)});
        // The fallback of -1 is no case's expected value, so a track that wrongly returned its
        // fallback would fail here.
        EXPECT_NEAR(track.value(ProjectTime{c.t}, -1), c.expected, 1e-12);
    }
}

TEST(KeyframeTrack, EmptyAndSingleTracks)
{
    // Only an empty track returns the fallback. A single keyframe gives its own value before, at
    // and after its time.
    EXPECT_EQ(KeyframeTrack<double>{}.value(ProjectTime{3}, 7), 7);
    EXPECT_TRUE(KeyframeTrack<double>{}.isEmpty());
    const KeyframeTrack<double> single({at(1, 4)});
    for (double t : {-5.0, 1.0, 9.0})
        EXPECT_EQ(single.value(ProjectTime{t}, 7), 4);
}

TEST(KeyframeTrack, InsertsInTimeOrderAndReplacesExactTimes)
{
    // Each case inserts into a fresh track with keyframes at 0 s and 2 s, and the expected list
    // has three entries unless an existing time was hit.
    struct Case { const char* name; double time; std::vector<double> expected; };
    const Case cases[] = {
        {"between", 1, {0, 1, 2}},
        {"before the first", -1, {-1, 0, 2}},
        {"after the last", 3, {0, 2, 3}},
        {"same time replaces", 2, {0, 2}},
        {"a hair later adds", 2.0000001, {0, 2, 2.0000001}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyframeTrack<double> track({at(0, 0), at(2, 10)});
        track.insert(at(c.time, 99, EasingCurve::easeIn));
        EXPECT_EQ(times(track), c.expected);
    }

    // Replacing must swap the whole keyframe, value and easing alike, so the second insert at 1 s
    // leaves three keyframes. A time only 1e-7 s later counts as a new one and makes four.
    KeyframeTrack<double> track({at(0, 0), at(2, 10)});
    track.insert(at(1, 5));
    track.insert(at(1, 6, EasingCurve::easeOut));
    EXPECT_EQ(track.count(), 3u);
    EXPECT_EQ(track.keyframes()[1], at(1, 6, EasingCurve::easeOut));
    track.insert(at(1.0000001, 7));
    EXPECT_EQ(track.count(), 4u);
}

TEST(KeyframeTrack, RemovesOnlyExactTimes)
{
    KeyframeTrack<double> track({at(0, 0), at(1, 1), at(2, 2)});
    // Removing a time that no keyframe holds exactly is a no-op, even when one lies 1e-7 s away.
    track.remove(ProjectTime{1.0000001});
    EXPECT_EQ(track.count(), 3u);
    track.remove(ProjectTime{1});
    EXPECT_EQ(times(track), (std::vector<double>{0, 2}));
    track.removeAll();
    EXPECT_TRUE(track.isEmpty());
}

TEST(KeyframeTrack, SortsStablyWhenBuilt)
{
    // Two keyframes share 1 s. Both are kept, unlike with insert, and the one given first (value
    // 1) must stay ahead of the other (value 10).
    const KeyframeTrack<double> track({at(3, 3), at(1, 1), at(2, 2), at(1, 10)});
    EXPECT_EQ(times(track), (std::vector<double>{1, 1, 2, 3}));
    EXPECT_EQ(track.keyframes()[0].value, 1);
    EXPECT_EQ(track.keyframes()[1].value, 10);
}

TEST(KeyframeTrack, KeepsAFilesOrderAndEvaluatesItLiterally)
{
    // The times run 0, 2, 1, which the constructor would have sorted. Decoding has to leave them
    // alone, or loading would change the document.
    const auto track = decodeDocument<KeyframeTrack<double>>(R"({"keyframes": [
        {"time": {"seconds": 0}, "value": 0, "easing": {"kind": "linear", "p1x": 0.65, "p1y": 0, "p2x": 0.35, "p2y": 1}},
        {"time": {"seconds": 2}, "value": 10, "easing": {"kind": "linear", "p1x": 0.65, "p1y": 0, "p2x": 0.35, "p2y": 1}},
        {"time": {"seconds": 1}, "value": 5, "easing": {"kind": "linear", "p1x": 0.65, "p1y": 0, "p2x": 0.35, "p2y": 1}}]})");
    ASSERT_TRUE(track) << track.error().description();
    EXPECT_EQ(times(*track), (std::vector<double>{0, 2, 1}));
    // The last keyframe (1 s) is not after 1.5 s, so its value is taken.
    EXPECT_EQ(track->value(ProjectTime{1.5}, -1), 5);
    // The neighbours are taken in stored order, 0 s and then 2 s, so the result is 10 * 0.5 / 2 =
    // 2.5. That is plain linear progress: the control points stored beside the "linear" kind do
    // not bend it.
    EXPECT_EQ(track->value(ProjectTime{0.5}, -1), 2.5);
}

TEST(KeyframeTrack, InterpolatesEveryLerpableType)
{
    // Rectangles blend field by field. Halfway from {0, 0, 1, 1} to {0.5, 0.5, 0, 0} is {0.25,
    // 0.25, 0.5, 0.5}.
    const KeyframeTrack<NormalizedRect> zoom(
        {{ProjectTime{0}, NormalizedRect::unit, EasingCurve::linear}, {ProjectTime{1}, {0.5, 0.5, 0, 0}, EasingCurve::linear}});
    EXPECT_EQ(zoom.value(ProjectTime{0.5}, NormalizedRect::unit), (NormalizedRect{0.25, 0.25, 0.5, 0.5}));
    const KeyframeTrack<RGBAColor> color(
        {{ProjectTime{0}, RGBAColor::black, EasingCurve::linear}, {ProjectTime{4}, RGBAColor::white, EasingCurve::linear}});
    // A quarter of the way from black to white, with alpha at 1 on both ends and so unchanged.
    EXPECT_EQ(color.value(ProjectTime{1}, RGBAColor::clear), (RGBAColor{0.25, 0.25, 0.25, 1}));
    const KeyframeTrack<float> level({{ProjectTime{0}, 1.0f, EasingCurve::linear}, {ProjectTime{1}, 3.0f, EasingCurve::linear}});
    EXPECT_EQ(level.value(ProjectTime{0.5}, 0.0f), 2.0f);
}

TEST(KeyframeTrack, RoundTripsAndWritesTheDocumentedShape)
{
    expectRoundTrip(KeyframeTrack<double>{});
    expectRoundTrip(KeyframeTrack<double>({at(0, 0, EasingCurve::cinematic), at(2.5, -1e9), at(1, 0.1)}));
    expectRoundTrip(KeyframeTrack<NormalizedPoint>({{ProjectTime{1}, NormalizedPoint::center, EasingCurve::sharp}}));
    // A red of 2 lies above the usual 0 to 1 range and must come back as it was, not clamped.
    expectRoundTrip(KeyframeTrack<RGBAColor>({{ProjectTime{1}, RGBAColor{2, 0, 0, 1}, EasingCurve::easeOut}}));
    expectRoundTrip(KeyframeTrack<float>({{ProjectTime{1}, 0.1f, EasingCurve::linear}}));

    EXPECT_EQ(toJson(at(1.5, 0.5)), Json::parse(R"({"easing": {"kind": "linear", "p1x": 0.65, "p1y": 0, "p2x": 0.35, "p2y": 1},
                                                   "time": {"seconds": 1.5}, "value": 0.5})"));
    // A keyframe without its easing is an error rather than a linear default, and the reported
    // path includes the index of the keyframe at fault.
    expectDecodeFails<KeyframeTrack<double>>(R"({"keyframes": [{"time": {"seconds": 1}, "value": 0.5}]})",
                                             "$.keyframes[0].easing");
    expectDecodeFails<KeyframeTrack<NormalizedRect>>(
        R"({"keyframes": [{"time": {"seconds": 1}, "value": 0.5, "easing": {"kind": "linear", "p1x": 0, "p1y": 0, "p2x": 1, "p2y": 1}}]})",
        "$.keyframes[0].value");
    expectDecodeFails<KeyframeTrack<double>>(R"({"frames": []})", "$.keyframes");
}

} // namespace
