/*
 * Takes the smaller of two values, lowered by up to k / 4 where they lie within k.
 */
#include "Math/Numeric.h"

#include <cmath>

double smoothMin(double a, double b, double k)
{
    const double h = std::max(k - std::fabs(a - b), 0.0) / k;
    return std::min(a, b) - h * h * k * 0.25;
}
