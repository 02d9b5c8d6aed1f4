#pragma once

#include <string>

// How a slider row prints its value.
enum class SliderUnit { percent, percentBoost, points, multiplier, seconds, raw };

// The readout of a slider row, always with a decimal point whatever the locale: "13%",
// "150%", "12 pt", "2×", "0.25×", "0.75 s", "1.0 s", "0.50". Whole numbers round halves
// away from zero; a value that is not finite, or whose rounded result does not fit in 64
// bits, is printed as its scaled value with no decimals ("1000000000000000000000%", "nan pt").
std::string formatValue(double value, SliderUnit unit);
