/*
 * Compares a zoom track with a list of expected keyframes, in order, with one easing that all of
 * them must share.
 */
#pragma once

#include "Document/Recording/ZoomKeyframes.h"

#include <gtest/gtest.h>

#include <vector>

struct ExpectedZoomKeyframe {
    double time;
    NormalizedRect window;
};

// Every keyframe's time and window (to 1e-12) and its easing.
inline void expectZoomKeyframes(const ZoomTrack& track, const std::vector<ExpectedZoomKeyframe>& expected,
                                const EasingCurve& easing)
{
    // Ends the helper on a count mismatch, so the loop never indexes past the track; the calling
    // test goes on.
    ASSERT_EQ(track.count(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "keyframe " << i);
        const Keyframe<NormalizedRect>& k = track.keyframes()[i];
        EXPECT_NEAR(k.time.seconds, expected[i].time, 1e-12);
        EXPECT_NEAR(k.value.x, expected[i].window.x, 1e-12);
        EXPECT_NEAR(k.value.y, expected[i].window.y, 1e-12);
        EXPECT_NEAR(k.value.width, expected[i].window.width, 1e-12);
        EXPECT_NEAR(k.value.height, expected[i].window.height, 1e-12);
        EXPECT_EQ(k.easing, easing);
    }
}
