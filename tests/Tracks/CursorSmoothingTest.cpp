#include "Tracks/CursorSmoothing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

CursorTrack stepTrack(int count, double interval)
{
    CursorTrack track;
    track.samples.push_back(CursorSample{{0}, 0, 0, 0});
    for (int i = 1; i < count; ++i)
        track.samples.push_back(CursorSample{{i * interval}, 100, 0, 0.25});
    return track;
}

TEST(CursorSmoothing, ReturnsTheInputWhenThereIsNothingToSmooth)
{
    const CursorTrack two = stepTrack(2, 1.0 / 120);
    const CursorTrack one{{CursorSample{{1}, 5, 6, 0}}};
    const struct {
        const char* name;
        const CursorTrack& track;
        double strength;
    } cases[] = {
        {"strength 0", two, 0},
        {"negative strength", two, -0.5},
        {"NaN strength", two, std::numeric_limits<double>::quiet_NaN()},
        {"one sample", one, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CursorSmoothing::smooth(c.track, c.strength).samples, c.track.samples);
    }
}

TEST(CursorSmoothing, StepResponseFollowsTheCriticallyDampedSpring)
{
    // Samples every 1/120 s, strength 0.5: ω = 34, the first x is 100·ω²h²/(1 + ωh)².
    const CursorTrack raw = stepTrack(240, 1.0 / 120);
    const CursorTrack smoothed = CursorSmoothing::smooth(raw, 0.5);
    ASSERT_EQ(smoothed.samples.size(), raw.samples.size());
    const double expected[] = {0, 4.8743, 12.4707, 21.3496};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(smoothed.samples[i].x, expected[i], 5e-4) << "sample " << i;

    for (std::size_t i = 1; i < raw.samples.size(); ++i) {
        EXPECT_EQ(smoothed.samples[i].time, raw.samples[i].time);
        EXPECT_EQ(smoothed.samples[i].pressure, 0.25);
        EXPECT_EQ(smoothed.samples[i].y, 0);
        EXPECT_GE(smoothed.samples[i].x, smoothed.samples[i - 1].x);
        EXPECT_LE(smoothed.samples[i].x, 100) << "no overshoot";
    }
    EXPECT_NEAR(smoothed.samples.back().x, 100, 0.01);
}

TEST(CursorSmoothing, StrengthSetsTheSpringRate)
{
    const double h = 1.0 / 60;
    const struct {
        double strength;
        double omega;
    } cases[] = {{0.001, 59.48}, {0.01, 59.48}, {0.5, 34}, {0.99, 8.52}, {1, 8}, {7, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strength);
        const CursorTrack smoothed = CursorSmoothing::smooth(stepTrack(2, h), c.strength);
        const double oh = c.omega * h;
        EXPECT_NEAR(smoothed.samples[1].x, 100 * oh * oh / ((1 + oh) * (1 + oh)), 1e-9);
    }
}

TEST(CursorSmoothing, GapsAndRestsKeepThePositions)
{
    const CursorTrack gap{{CursorSample{{0}, 0, 0, 0}, CursorSample{{0.2}, 50, 60, 0}, CursorSample{{0.21}, 50, 60, 0}}};
    const CursorTrack smoothedGap = CursorSmoothing::smooth(gap, 0.5);
    EXPECT_EQ(smoothedGap.samples[1], gap.samples[1]);
    EXPECT_EQ(smoothedGap.samples[2].x, 50) << "the spring restarts at rest on the new sample";

    CursorTrack resting;
    for (int i = 0; i < 100; ++i)
        resting.samples.push_back(CursorSample{{i / 60.0}, 321.5, -12.25, 0});
    EXPECT_EQ(CursorSmoothing::smooth(resting, 0.8).samples, resting.samples);
}

TEST(CursorSmoothing, SampleInterpolatesAndHoldsAtTheEnds)
{
    const CursorTrack track{{CursorSample{{1}, 0, 0, 0}, CursorSample{{2}, 10, 20, 0}, CursorSample{{2}, 30, 30, 0},
                             CursorSample{{3}, 40, 40, 0}}};
    const struct {
        double time;
        Point expected;
    } cases[] = {
        {0, {0, 0}}, {1, {0, 0}}, {1.5, {5, 10}}, {1.75, {7.5, 15}}, {2.5, {35, 35}}, {3, {40, 40}}, {9, {40, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        const std::optional<Point> p = CursorSmoothing::sample(track, ProjectTime{c.time});
        ASSERT_TRUE(p);
        EXPECT_DOUBLE_EQ(p->x, c.expected.x);
        EXPECT_DOUBLE_EQ(p->y, c.expected.y);
    }
    EXPECT_FALSE(CursorSmoothing::sample(CursorTrack{}, ProjectTime{1}));

    const CursorTrack same{{CursorSample{{1}, 0, 0, 0}, CursorSample{{1}, 8, 8, 0}, CursorSample{{2}, 10, 10, 0}}};
    EXPECT_EQ(CursorSmoothing::sample(same, ProjectTime{1.5})->x, 9);

    CursorTrack many;
    for (int i = 0; i <= 1000; ++i)
        many.samples.push_back(CursorSample{{i * 0.01}, i * 0.5, -i * 1.0, 0});
    EXPECT_NEAR(CursorSmoothing::sample(many, ProjectTime{3.337})->x, 166.85, 1e-9);
    EXPECT_NEAR(CursorSmoothing::sample(many, ProjectTime{3.337})->y, -333.7, 1e-9);
}

} // namespace
