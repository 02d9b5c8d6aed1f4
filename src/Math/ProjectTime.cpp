/*
 * Converts times held as double seconds to and from rational media time, and prints them as
 * minutes and seconds. Conversions to 64-bit integers are range-checked first, because casting a
 * double that does not fit is undefined behaviour; such a time becomes std::nullopt or dashes.
 * Ranges are converted and hashed through the single-time functions.
 */
#include "Math/ProjectTime.h"

#include "Math/Hashing.h"

#include <fmt/format.h>

#include <cmath>

namespace {

// 2^63: whole numbers below this convert to int64 without overflow.
constexpr double kInt64Limit = 9223372036854775808.0;

std::optional<std::int64_t> wholeSeconds(double t)
{
    const double whole = std::trunc(t);
    // Both callers pass t through nonNegative() first, so only the upper bound is tested; infinity
    // fails it.
    if (!(whole < kInt64Limit))
        return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

// Negative and NaN count as zero.
double nonNegative(double seconds) { return seconds >= 0 ? seconds : 0; }

} // namespace

ProjectTime ProjectTime::fromMediaTime(MediaTime time)
{
    return {static_cast<double>(time.value) / static_cast<double>(time.timescale)};
}

std::optional<MediaTime> ProjectTime::mediaTime() const
{
    const double units = std::round(seconds * kMediaTimescale);
    // NaN fails both comparisons and is refused along with the infinities. 1.5 s gives 900 units.
    if (!(units > -kInt64Limit && units < kInt64Limit))
        return std::nullopt;
    return MediaTime{static_cast<std::int64_t>(units), kMediaTimescale};
}

std::string ProjectTime::formatted() const
{
    const double t = nonNegative(seconds);
    const std::optional<std::int64_t> whole = wholeSeconds(t);
    if (!whole)
        return "--:--.---";
    // The fraction is below 1, so this stays within 0...999: 75.25 s gives 250 and prints as
    // 01:15.250.
    const auto milliseconds = static_cast<int>((t - std::floor(t)) * 1000);
    return fmt::format("{:02}:{:02}.{:03}", *whole / 60, *whole % 60, milliseconds);
}

std::string ProjectTime::formattedShort() const
{
    const std::optional<std::int64_t> whole = wholeSeconds(nonNegative(seconds));
    if (!whole)
        return "--:--";
    return fmt::format("{:02}:{:02}", *whole / 60, *whole % 60);
}

ProjectTime& ProjectTime::operator+=(ProjectTime other)
{
    seconds += other.seconds;
    return *this;
}

ProjectTime& ProjectTime::operator-=(ProjectTime other)
{
    seconds -= other.seconds;
    return *this;
}

TimeRange TimeRange::fromStartEnd(ProjectTime start, ProjectTime end) { return {start, end - start}; }

// A zero or negative duration contains nothing. A NaN t passes the first comparison and is kept
// out by the second.
bool TimeRange::contains(ProjectTime t) const { return start <= t && t < start + duration; }

std::optional<MediaTimeRange> TimeRange::mediaTimeRange() const
{
    // Start and duration are rounded separately, so their sum can differ by a unit from the
    // rounded end: 0.4 + 0.4 units gives 0 + 0, while 0.8 rounds to 1.
    const std::optional<MediaTime> from = start.mediaTime();
    const std::optional<MediaTime> length = duration.mediaTime();
    if (!from || !length)
        return std::nullopt;
    return MediaTimeRange{*from, *length};
}

std::size_t hashValue(ProjectTime time) { return hashValue(time.seconds); }
std::size_t hashValue(const TimeRange& range) { return hashFields(range.start, range.duration); }
