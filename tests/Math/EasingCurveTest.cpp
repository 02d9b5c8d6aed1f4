/*
 * Checks easing curves and the maths around them: sample values from a table, properties that hold
 * for every preset, and how curves compare, hash and convert to names. The Bezier solver and the
 * numeric helpers are also tested directly, with inputs at their edges.
 */
#include "Math/EasingCurve.h"

#include "Math/Hashing.h"
#include "Math/Numeric.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct EasingCase {
    const char* name;
    EasingCurve curve;
    double t;
    double expected;
    double tolerance; // 0: exact
};

const EasingCase kEasingCases[] = {
    {"cinematic at 0.25", EasingCurve::cinematic, 0.25, 0.070797, 5e-7},
    {"cinematic at 0.5", EasingCurve::cinematic, 0.5, 0.5, 1e-9},
    {"cinematic at 0.75", EasingCurve::cinematic, 0.75, 0.929203, 5e-7},
    {"appleStandard at 0.5", EasingCurve::appleStandard, 0.5, 0.775561, 5e-7},
    {"sharp at 0.5", EasingCurve::sharp, 0.5, 0.5, 1e-9},
    {"spring at 0.1", EasingCurve::spring, 0.1, 1.25, 1e-12},
    {"spring at 0.075", EasingCurve::spring, 0.075, 1, 0},
    {"spring at 0.5", EasingCurve::spring, 0.5, 1.015625, 1e-12},
    {"easeInOut at 0.25", EasingCurve::easeInOut, 0.25, 0.125, 0},
    {"easeInOut at 0.75", EasingCurve::easeInOut, 0.75, 0.875, 0},
    {"smoothStep at 0.5", EasingCurve::smoothStep, 0.5, 0.5, 0},
    {"easeIn at 0.5", EasingCurve::easeIn, 0.5, 0.25, 0},
    {"easeOut at 0.5", EasingCurve::easeOut, 0.5, 0.75, 0},
    {"linear at 0.3", EasingCurve::linear, 0.3, 0.3, 0},
    {"above 1 clamps", EasingCurve::linear, 1.7, 1, 0},
    {"below 0 clamps", EasingCurve::linear, -0.2, 0, 0},
    {"NaN counts as 1", EasingCurve::easeIn, std::nan(""), 1, 0},
    {"cinematic ignores its own points", {EasingCurve::Kind::cinematic, 0, 1, 1, 0}, 0.25, 0.070797, 5e-7},
    {"bezier uses its own points", {EasingCurve::Kind::bezier, 0, 0, 1, 1}, 0.3, 0.3, 1e-6},
};

TEST(EasingCurve, MatchesTheReferenceValues)
{
    for (const EasingCase& c : kEasingCases) {
        SCOPED_TRACE(c.name);
        if (c.tolerance == 0)
            EXPECT_EQ(c.curve.value(c.t), c.expected);
        else
            EXPECT_NEAR(c.curve.value(c.t), c.expected, c.tolerance);
    }
}

TEST(EasingCurve, EveryKindRunsFromZeroToOne)
{
    for (const EasingCurve& curve : {EasingCurve::linear, EasingCurve::easeIn, EasingCurve::easeOut,
                                     EasingCurve::easeInOut, EasingCurve::cinematic, EasingCurve::smoothStep,
                                     EasingCurve::spring, EasingCurve::appleStandard, EasingCurve::sharp}) {
        SCOPED_TRACE(rawValue(curve.kind));
        EXPECT_NEAR(curve.value(0), 0, 1e-15);
        EXPECT_NEAR(curve.value(1), 1, 1e-15);
        // Compared exactly, because an input beyond the range must take the same path as the end
        // of the range itself.
        EXPECT_EQ(curve.value(2), curve.value(1));
        EXPECT_EQ(curve.value(-1), curve.value(0));
    }
}

TEST(EasingCurve, PresetsAndEquality)
{
    // The linear preset carries control points too. They do not affect its value but do count for
    // equality.
    EXPECT_EQ(EasingCurve::linear, (EasingCurve{EasingCurve::Kind::linear, 0.65, 0, 0.35, 1}));
    EXPECT_EQ(EasingCurve::appleStandard, (EasingCurve{EasingCurve::Kind::bezier, 0.4, 0, 0.2, 1}));
    EasingCurve moved = EasingCurve::spring;
    // Changing a point that spring does not use leaves its values alone, yet the curve is no
    // longer equal and hashes differently here.
    moved.p2y = 0.9;
    EXPECT_NE(moved, EasingCurve::spring);
    EXPECT_EQ(moved.value(0.5), EasingCurve::spring.value(0.5));
    EXPECT_NE(hashValue(moved), hashValue(EasingCurve::spring));

    EXPECT_EQ(fromRawValue<EasingCurve::Kind>("smoothStep"), EasingCurve::Kind::smoothStep);
    // The lookup depends on case, and an unknown name gives no value instead of a default.
    EXPECT_EQ(fromRawValue<EasingCurve::Kind>("SmoothStep"), std::nullopt);
    EXPECT_EQ(allCases<EasingCurve::Kind>().size(), 8u);
    EXPECT_EQ(rawValue(allCases<EasingCurve::Kind>().back()), "bezier");
}

TEST(Bezier, FallsBackToBisectionOnAFlatSlope)
{
    // x'(0) is 0 for these points, so Newton-Raphson gives up at once.
    const double y = Bezier::solve(0.1, 0, 0, 1, 1);
    // With control points (0, 0) and (1, 1) the x and y equations are the same, so the result must
    // equal the input.
    EXPECT_NEAR(y, 0.1, 1e-6);
    // x values outside 0...1 are solved as they are.
    EXPECT_TRUE(std::isfinite(Bezier::solve(0.5, 1.5, 0, -0.5, 1)));
}

TEST(Numeric, ClampLerpAndSmoothMin)
{
    EXPECT_EQ(clamp(5.0, 0.0, 1.0), 1.0);
    // With the bounds reversed the upper one wins: 0.5 is raised to 1 and then cut to 0.
    // std::clamp leaves this case undefined.
    EXPECT_EQ(clamp(0.5, 1.0, 0.0), 0.0);
    // Equal inputs land a quarter of the blending width below them, 1 - 1/4. Inputs further apart
    // than the width, as in the next check, give the plain minimum.
    EXPECT_EQ(smoothMin(1, 1, 1), 0.75);
    EXPECT_EQ(smoothMin(0, 5, 1), 0);
    // The factor is not limited to 1, so the line runs on: 2 + 2 * 1.5 = 5.
    EXPECT_EQ(lerp(2.0, 4.0, 1.5), 5.0);
    // Single precision narrows t before the arithmetic.
    const float t = static_cast<float>(0.1);
    EXPECT_EQ(lerp(1.0f, 3.0f, 0.1), 1.0f + 2.0f * t);
    // Works element by element: the third goes from 2 to 0 and gives 2 - 2 * 0.25 = 1.5, the
    // fourth from 3 to -3 and gives 3 - 6 * 0.25 = 1.5.
    EXPECT_EQ(lerp(std::array<float, 4>{0, 1, 2, 3}, std::array<float, 4>{4, 1, 0, -3}, 0.25f),
              (std::array<float, 4>{1, 1, 1.5f, 1.5f}));
}

} // namespace
