/*
 * Checks how speed keyframes become a plan of constant-speed spans, and how that plan converts
 * between output time and recording time. The table test goes through the cutting into spans, the
 * limits on speed and the rounding of lengths. The mapping test then asks finished plans for times
 * in both directions. Keyframes are given in recording seconds throughout, so a trimmed clip's
 * plan starts at its in point and not at 0.
 */
#include "Document/SpeedRampPlan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Takes pairs of recording time and speed. The easing is left at its default, as the expected
// spans depend only on the keyframes' times and speeds.
KeyframeTrack<double> ramp(std::vector<std::pair<double, double>> keys)
{
    std::vector<Keyframe<double>> frames;
    for (auto [time, speed] : keys)
        frames.push_back({ProjectTime{time}, speed, {}});
    return KeyframeTrack<double>(std::move(frames));
}

} // namespace

// Between two keyframes a span runs at the mean of their speeds, and the mean is limited to 0.1 to
// 8 after it is taken: 1 and 30 give 15.5, hence 8, where limiting first would give 4.5. The
// expected lengths are rounded to 1/600 s span by span. For "a movie shorter than 0.01 s", 0.005 s
// at 2x is 0.0025 s or 1.5 steps, which rounds to 2/600 s.
TEST(SpeedRampPlan, SpansAndLengths)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        std::string name;
        std::vector<std::pair<double, double>> keys;
        double start;   // the clip's part of the recording
        double end;
        std::vector<SpeedRampSpan> spans;
        // The sum of the spans' lengths after the change of speed. With keyframes at 3 s of 2x and
        // then 4x, 3 s become 1.5 and the remaining 7 s become 1.75, together 3.25.
        double outputDuration;
    } cases[] = {
        // Every span is measured on the original movie: three keyframes at 2x halve 10 s.
        {"three keyframes at twice the speed", {{0, 2}, {5, 2}, {10, 2}}, 0, 10, {{0, 5, 2}, {5, 10, 2}}, 5.0},
        {"speeds above the limit", {{0, 20}, {10, 30}}, 0, 10, {{0, 10, 8}}, 1.25},
        {"speeds below the limit", {{0, 0}, {1, 0.1}}, 0, 1, {{0, 1, 0.1}}, 10.0},
        {"a mean that is not a number", {{0, nan}, {2, 1}}, 0, 2, {{0, 2, 8}}, 0.25},
        {"normal speed keeps the length", {{0, 1}, {10, 1}}, 0, 10, {{0, 10, 1}}, 10.0},
        {"same time twice: the first speed before it, the last after", {{3, 2}, {3, 4}}, 0, 10, {{0, 3, 2}, {3, 10, 4}},
         3.25},
        {"stretches outside the keyframes at the nearest keyframe's speed", {{2, 0.5}, {4, 0.5}}, 0, 10,
         {{0, 2, 0.5}, {2, 4, 0.5}, {4, 10, 0.5}}, 20.0},
        {"keyframes past the end", {{5, 4}, {20, 4}}, 0, 10, {{0, 5, 4}, {5, 10, 4}}, 2.5},
        {"the speed after the last keyframe is limited too", {{0, 1}, {1, 30}}, 0, 3, {{0, 1, 8}, {1, 3, 8}}, 0.375},
        // The Speed panel's presets on a 10 s recording.
        {"Speed Up", {{0, 1}, {1, 2}}, 0, 10, {{0, 1, 1.5}, {1, 10, 2}}, 400.0 / 600 + 4.5},
        {"Slow Mo In", {{0, 1}, {1, 0.25}}, 0, 10, {{0, 1, 0.625}, {1, 10, 0.25}}, 1.6 + 36},
        {"Freeze", {{0, 1}, {4.5, 0.01}, {5.5, 1}}, 0, 10, {{0, 4.5, 0.505}, {4.5, 5.5, 0.505}, {5.5, 10, 1}},
         std::round(4.5 / 0.505 * 600) / 600 + std::round(1 / 0.505 * 600) / 600 + 4.5},
        {"a movie shorter than 0.01 s", {{0, 2}, {0.01, 2}}, 0, 0.005, {{0, 0.005, 2}}, std::round(0.0025 * 600) / 600},
        // Keyframes name recording times; a trimmed clip's plan covers only what it shows.
        {"trimmed: keyframes at recording times", {{2, 2}, {7, 2}, {12, 2}}, 2, 12, {{2, 7, 2}, {7, 12, 2}}, 5.0},
        {"trimmed: a span reaching back before the in point", {{0, 0.5}, {4, 0.5}}, 2, 10, {{2, 4, 0.5}, {4, 10, 0.5}},
         16.0},
        {"trimmed: a span inside the clip", {{4, 2}, {6, 2}}, 2, 8, {{2, 4, 2}, {4, 6, 2}, {6, 8, 2}}, 3.0},
        {"trimmed after the last keyframe: its speed throughout", {{0, 1}, {1, 2}}, 3, 9, {{3, 9, 2}}, 3.0},
        // In and out points off the 1/600 s grid: the plan starts and ends on them, not on the grid.
        {"an in point off the grid", {{0, 1}, {5, 2}}, 1 + 1.0 / 1200, 10, {{1 + 1.0 / 1200, 5, 1.5}, {5, 10, 2}},
         std::round((4 - 1.0 / 1200) / 1.5 * 600) / 600 + 2.5},
        {"an in point off the grid before the keyframes", {{2, 1}, {4, 1}}, 1.4999, 4, {{1.4999, 2, 1}, {2, 4, 1}},
         std::round(0.5001 * 600) / 600 + 2},
        {"an out point off the grid", {{0, 2}, {4, 2}}, 0, 3.9995, {{0, 3.9995, 2}}, 2.0},
    };
    for (const auto& c : cases) {
        const SpeedRampPlan plan = planSpeedRamp(ramp(c.keys), c.start, c.end);
        // Stops here on a wrong count, because the loop below indexes both lists with the same i.
        ASSERT_EQ(plan.spans.size(), c.spans.size()) << c.name;
        for (std::size_t i = 0; i < c.spans.size(); ++i) {
            EXPECT_NEAR(plan.spans[i].sourceStart, c.spans[i].sourceStart, 1e-9) << c.name << " #" << i;
            EXPECT_NEAR(plan.spans[i].sourceEnd, c.spans[i].sourceEnd, 1e-9) << c.name << " #" << i;
            EXPECT_DOUBLE_EQ(plan.spans[i].speed, c.spans[i].speed) << c.name << " #" << i;
        }
        EXPECT_NEAR(plan.outputDuration, c.outputDuration, 1e-9) << c.name;
    }
}

// A lone keyframe does not count as a constant speed: even one at 3x leaves the plan without
// spans, so callers must expect an empty plan.
TEST(SpeedRampPlan, FewerThanTwoKeyframesPlanNothing)
{
    EXPECT_TRUE(planSpeedRamp(ramp({}), 0, 10).spans.empty());
    EXPECT_TRUE(planSpeedRamp(ramp({{1, 3}}), 0, 10).spans.empty());
}

// Output time starts at 0 at the clip's in point. For the plan from 2 to 12 at 2x, output 2.5 is
// recording time 2 + 2.5 * 2 = 7. Times past the end stay at the out point.
TEST(SpeedRampPlan, MapsOutputTimeToRecordingTime)
{
    const SpeedRampPlan twice = planSpeedRamp(ramp({{2, 2}, {12, 2}}), 2, 12);
    const SpeedRampPlan slowMiddle = planSpeedRamp(ramp({{2, 0.5}, {4, 0.5}}), 0, 10);
    // Takes the in and out points and plays at normal speed: 1.5 to 4 lasts 2.5 s, and output 1 is
    // recording time 2.5.
    const SpeedRampPlan constant = constantSpeedPlan(1.5, 4);
    const struct {
        std::string name;
        // Refers to the plans above, which therefore have to be declared before the table and
        // outlive it.
        const SpeedRampPlan& plan;
        double output;
        double source;
    } cases[] = {
        {"2x from the in point: start", twice, 0, 2},
        {"2x from the in point: middle", twice, 2.5, 7},
        {"2x from the in point: last moment", twice, 5, 12},
        {"past the end stays at the out point", twice, 9, 12},
        {"before the keyframes: the first one's speed", slowMiddle, 1, 0.5},
        {"between the keyframes", slowMiddle, 5, 2.5},
        {"after the keyframes: the last one's speed", slowMiddle, 12, 6},
        {"constant speed from the in point", constant, 1, 2.5},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(c.plan.sourceTime(c.output), c.source, 1e-9) << c.name;
        // The way back cannot recover an output time past the end: 9 maps to the out point 12,
        // which maps back to 5, the plan's length. Hence the minimum.
        EXPECT_NEAR(c.plan.outputTime(c.source), std::min(c.output, c.plan.outputDuration), 1e-9) << c.name;
    }
    // Spans count from 0, so this is the one from 4 to 10. The two before it cover 2 s each at
    // half speed and take 4 s each, which makes 8.
    EXPECT_NEAR(slowMiddle.outputStart(2), 8, 1e-9);
    EXPECT_DOUBLE_EQ(slowMiddle.speedAt(9), 0.5);
    const SpeedRampPlan speedUp = planSpeedRamp(ramp({{0, 1}, {1, 2}}), 0, 10);
    // The first span holds the mean of 1 and 2; from the last keyframe on, the speed is that
    // keyframe's own 2.
    EXPECT_DOUBLE_EQ(speedUp.speedAt(0.5), 1.5);
    EXPECT_DOUBLE_EQ(speedUp.speedAt(9), 2);
    EXPECT_DOUBLE_EQ(speedUp.speedAt(12), 2) << "past the end: the last speed";
    EXPECT_NEAR(constant.outputDuration, 2.5, 1e-9);
}
