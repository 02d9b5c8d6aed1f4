/*
 * Checks the scalar helpers at their edges.
 */
#include "Math/Numeric.h"

#include <gtest/gtest.h>

TEST(Numeric, ClampAndSmoothMin)
{
    EXPECT_EQ(clamp(5.0, 0.0, 1.0), 1.0);
    EXPECT_EQ(clamp(0.5, 1.0, 0.0), 0.0);  // lo above hi gives hi
    EXPECT_EQ(clamp(-3, 0, 10), 0);
    // Equal inputs dip below both; inputs far apart give the plain minimum.
    EXPECT_DOUBLE_EQ(smoothMin(1, 1, 1), 0.75);
    EXPECT_DOUBLE_EQ(smoothMin(0, 5, 1), 0.0);
    EXPECT_DOUBLE_EQ(lerp(2.0, 4.0, 1.5), 5.0);  // extrapolates
}
