/*
 * Turns a linear level into decibels and, from these, a fill fraction and a colour.
 */
#include "UI/Live/AudioLevel.h"

#include "UI/Design/Brand.h"

#include <algorithm>
#include <cmath>

std::optional<double> levelDecibels(double level)
{
    if (level <= 0)
        return std::nullopt;
    return 20 * std::log10(level);
}

double levelFillFraction(double level)
{
    const std::optional<double> decibels = levelDecibels(level);
    if (!decibels)
        return 0;
    // Level 0.5 is about -6 dB, so (-6 + 60) / 60 gives 0.9; 0.0001 is -80 dB, raised to -60,
    // which gives 0.
    return (std::max(*decibels, -60.0) + 60) / 60;
}

QColor levelColor(double level)
{
    const std::optional<double> decibels = levelDecibels(level);
    if (!decibels)
        return Brand::success();
    if (*decibels > -3)
        return Brand::destructive();
    if (*decibels > -12)
        return Brand::warning();
    return Brand::success();
}
