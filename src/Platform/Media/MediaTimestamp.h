#pragma once

#include <cmath>
#include <cstdint>

// A media time with its unit, as the container or codec gave it. Conversion to seconds
// happens in one place, seconds(), where a caller hands the time over.
struct MediaTimestamp {
    std::int64_t ticks = 0;
    std::int32_t ticksPerSecond = 1;

    double seconds() const { return static_cast<double>(ticks) / ticksPerSecond; }

    // Microsecond ticks: fine enough for any frame or sample boundary we seek to.
    static MediaTimestamp fromSeconds(double seconds)
    {
        return {static_cast<std::int64_t>(std::llround(seconds * 1e6)), 1000000};
    }

    friend bool operator==(const MediaTimestamp&, const MediaTimestamp&) = default;
};
