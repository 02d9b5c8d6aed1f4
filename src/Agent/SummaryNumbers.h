#pragma once

#include <string>

struct Clip;

// How the agent writes numbers in the texts the model reads (tool summaries and the
// project summary of the chat pane).

// The shortest decimal that reads back as the same double, with ".0" added when it has
// neither a point nor an exponent: 3 → "3.0", 12.25 → "12.25", 1e+20 stays.
std::string decimalText(double value);

// To a tenth, halves away from zero: 7.45 → 7.5, -0.25 → -0.3.
double roundedToTenth(double value);

// The clip's length on the timeline in seconds, to a tenth: "12.3".
std::string clipLengthText(const Clip& clip);
