/*
 * Checks how zoom marks set by hand, given in pixels, become a track of normalized zoom windows.
 * Each mark that is used adds four keyframes: full frame shortly before it, the zoomed window at
 * the mark, the same window at the end of the hold, and full frame after the zoom-out. An opening
 * full-frame keyframe stands at 0. The tests cover the placing of windows and times, input that
 * must give an empty track, and numbers that overflow.
 */
#include "Document/Recording/ManualZoomEvent.h"

#include "TestSupport/ZoomKeyframeExpectations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr NormalizedRect full = NormalizedRect::unit;
constexpr Size hd{1920, 1080};

using Expected = ExpectedZoomKeyframe;

// The defaults keep the arithmetic easy to follow: level 2 gives a window of half the frame, and
// no centre pull leaves it centred on the mark. Zooming is disabled on purpose, since marks set by
// hand must work regardless.
AutoZoomConfig config(double zoomLevel = 2, double centerPull = 0, double minHold = 1.0)
{
    AutoZoomConfig c;
    c.isEnabled = false;  // not read by the conversion
    c.zoomLevel = zoomLevel;
    c.easing = EasingCurve::cinematic;
    c.zoomInDuration = 1.0;
    c.minHoldDuration = minHold;
    c.zoomOutDuration = 0.8;
    c.centerPull = centerPull;
    c.maxZoomsPerMinute = 0;  // not read either
    return c;
}

TEST(ManualZoomMarks, BecomeZoomKeyframes)
{
    const NormalizedRect middle{0.25, 0.25, 0.5, 0.5};
    const NormalizedRect corner{0, 0, 0.5, 0.5};
    struct Case {
        const char* name;
        std::vector<ManualZoomEvent> marks;
        AutoZoomConfig config;
        std::vector<Expected> keyframes;
    };
    // The window's side is 1 / level and its origin is the mark's normalized position less half
    // that side, kept inside the frame: 960 / 1920 - 0.25 = 0.25, while 10 / 1920 - 0.25 is
    // negative and becomes 0. With half pull, 480 / 1920 = 0.25 moves halfway to 0.5, giving 0.375
    // - 0.25 = 0.125. In time, a mark at 5 s starts its zoom-in at 4.4, holds until 6 and is out
    // at 6.8. With the short hold, the second zoom-in starts at 6.9 - 0.6 = 6.3, before 6.8, and
    // the keyframes are listed in time order.
    const Case cases[] = {
        {"one mark in the middle", {{{5}, 960, 540}}, config(),
         {{0, full}, {4.4, full}, {5, middle}, {6, middle}, {6.8, full}}},
        {"a mark 0.5 s after the zoom-out is skipped, one 1 s after is used",
         {{{5}, 960, 540}, {{7.3}, 0, 0}, {{7.8}, 0, 0}}, config(),
         {{0, full}, {4.4, full}, {5, middle}, {6, middle}, {6.8, full}, {7.2, full}, {7.8, corner}, {8.8, corner},
          {9.6, full}}},
        {"top-left corner is clamped", {{{5}, 10, 10}}, config(),
         {{0, full}, {4.4, full}, {5, corner}, {6, corner}, {6.8, full}}},
        {"bottom-right corner is clamped", {{{5}, 1919, 1079}}, config(),
         {{0, full}, {4.4, full}, {5, {0.5, 0.5, 0.5, 0.5}}, {6, {0.5, 0.5, 0.5, 0.5}}, {6.8, full}}},
        {"full centre pull centres the window", {{{5}, 10, 10}}, config(2, 1),
         {{0, full}, {4.4, full}, {5, middle}, {6, middle}, {6.8, full}}},
        {"half centre pull", {{{5}, 480, 270}}, config(2, 0.5),
         {{0, full}, {4.4, full}, {5, {0.125, 0.125, 0.5, 0.5}}, {6, {0.125, 0.125, 0.5, 0.5}}, {6.8, full}}},
        {"zoom level 1 keeps the full frame", {{{5}, 100, 900}}, config(1),
         {{0, full}, {4.4, full}, {5, full}, {6, full}, {6.8, full}}},
        {"zoom level below 1: a larger window at the origin", {{{5}, 960, 540}}, config(0.5),
         {{0, full}, {4.4, full}, {5, {0, 0, 2, 2}}, {6, {0, 0, 2, 2}}, {6.8, full}}},
        {"an early mark replaces the opening keyframe", {{{0.3}, 960, 540}}, config(),
         {{0, full}, {0.3, middle}, {1.3, middle}, {2.1, full}}},
        {"short hold: the next zoom-in comes before the zoom-out", {{{5}, 960, 540}, {{6.9}, 960, 540}}, config(2, 0, 0.05),
         {{0, full}, {4.4, full}, {5, middle}, {6, middle}, {6.3, full}, {6.8, full}, {6.9, middle}, {7.9, middle},
          {8.7, full}}},
        {"marks after the clip's end still count", {{{50}, 960, 540}}, config(),
         {{0, full}, {49.4, full}, {50, middle}, {51, middle}, {51.8, full}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clip lasts 10 s in all cases, yet the mark at 50 s is converted in full: the
        // duration does not cut marks off.
        expectZoomKeyframes(zoomTrackFromMarks(c.marks, hd, c.config, ProjectTime{10}), c.keyframes, c.config.easing);
    }
}

TEST(ManualZoomMarks, UnusableInputGivesAnEmptyTrack)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    // A mark known to work, so that in each case that uses it the one odd size, level or duration
    // is what empties the track.
    const std::vector<ManualZoomEvent> one{{{5}, 960, 540}};
    struct Case {
        const char* name;
        std::vector<ManualZoomEvent> marks;
        Size size;
        double zoomLevel;
        double duration;
    };
    const Case cases[] = {
        {"no marks", {}, hd, 2, 10},
        {"zero duration", one, hd, 2, 0},
        {"negative duration", one, hd, 2, -1},
        {"NaN duration", one, hd, 2, nan},
        {"infinite duration", one, hd, 2, inf},
        {"zero width", one, {0, 1080}, 2, 10},
        {"zero height", one, {1920, 0}, 2, 10},
        {"infinite height", one, {1920, inf}, 2, 10},
        {"zoom level 0", one, hd, 0, 10},
        {"negative zoom level", one, hd, -2, 10},
        {"NaN zoom level", one, hd, nan, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(zoomTrackFromMarks(c.marks, c.size, config(c.zoomLevel), ProjectTime{c.duration}).isEmpty());
    }
}

TEST(ManualZoomMarks, KeyframesThatWouldNotBeFiniteAreLeftOut)
{
    constexpr double huge = std::numeric_limits<double>::max();
    AutoZoomConfig c = config();
    c.zoomOutDuration = huge;  // the zoom-out's end overflows to infinity
    // The first mark's hold ends near huge / 2, and adding a zoom-out of huge exceeds the largest
    // double. The second mark has a usable time but a NaN position, which would spoil the window
    // instead of the time.
    const std::vector<ManualZoomEvent> marks{{{huge / 2}, 960, 540}, {{5}, std::nan(""), 540}};
    const ZoomTrack track = zoomTrackFromMarks(marks, hd, c, ProjectTime{10});
    // Without this the loop below would pass on an empty track. Bad keyframes are dropped one by
    // one, and the rest of the track has to survive.
    ASSERT_FALSE(track.isEmpty());
    for (const Keyframe<NormalizedRect>& k : track.keyframes()) {
        EXPECT_TRUE(std::isfinite(k.time.seconds));
        EXPECT_TRUE(std::isfinite(k.value.x) && std::isfinite(k.value.y));
    }
}

} // namespace
