/*
 * Formats the span between two instants as a clock-like string.
 */
#include "UI/Live/ElapsedTime.h"

#include <fmt/format.h>

#include <algorithm>

std::string formatElapsed(AppClock::Date from, AppClock::Date to)
{
    // duration_cast truncates towards zero, as the whole-second count wants.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(to - from).count();
    const auto counted = std::max<decltype(seconds)>(seconds, 0);
    // 3725 seconds give 1 hour, 2 minutes and 5 seconds, shown as 1:02:05; 125 seconds are shown
    // as 2:05.
    const auto hours = counted / 3600;
    const auto minutes = counted % 3600 / 60;
    const auto rest = counted % 60;
    if (seconds >= 3600)
        return fmt::format("{}:{:02}:{:02}", hours, minutes, rest);
    return fmt::format("{}:{:02}", minutes, rest);
}
