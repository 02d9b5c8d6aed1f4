/*
 * Formats doubles for summaries; a clip's length is rounded before it is printed, so 12.34 seconds
 * reads "12.3".
 */
#include "Agent/SummaryNumbers.h"

#include "Document/Clip.h"

#include <fmt/format.h>

#include <cmath>

std::string decimalText(double value)
{
    std::string text = fmt::format("{}", value);
    // Infinity and NaN have no point either, but must not become "inf.0".
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

double roundedToTenth(double value) { return std::round(value * 10) / 10; }

std::string clipLengthText(const Clip& clip) { return decimalText(roundedToTenth(clip.timelineDuration().seconds)); }
