#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The units in which the document's seconds become media time.
inline constexpr std::int32_t kMediaTimescale = 600;

// A rational media timestamp: value / timescale seconds.
struct MediaTime {
    std::int64_t value = 0;
    std::int32_t timescale = kMediaTimescale;
    friend bool operator==(const MediaTime&, const MediaTime&) = default;
};

struct MediaTimeRange {
    MediaTime start;
    MediaTime duration;
    friend bool operator==(const MediaTimeRange&, const MediaTimeRange&) = default;
};

// A point or length of time in seconds. Nothing is validated: negative, fractional
// and non-finite values are kept as they are.
struct ProjectTime {
    double seconds = 0;

    static const ProjectTime zero;

    // value / timescale, unchecked (a zero timescale gives an infinite or NaN time).
    static ProjectTime fromMediaTime(MediaTime time);
    // Rounded to the nearest 1/600 s; std::nullopt when `seconds` is not finite or
    // lies beyond what 64 bits of 1/600 s can count.
    std::optional<MediaTime> mediaTime() const;

    // "mm:ss.mmm": negative and NaN show as zero, milliseconds truncated, minutes
    // never folded into hours. A time too large for 64-bit whole seconds shows "--:--.---".
    std::string formatted() const;
    // "mm:ss": the whole seconds truncated toward zero, negative and NaN as zero.
    std::string formattedShort() const;

    ProjectTime& operator+=(ProjectTime other);
    ProjectTime& operator-=(ProjectTime other);
    friend ProjectTime operator+(ProjectTime a, ProjectTime b) { return a += b; }
    friend ProjectTime operator-(ProjectTime a, ProjectTime b) { return a -= b; }

    // IEEE comparisons of `seconds`: 0 equals -0 and NaN equals nothing. a <= b is
    // defined as !(b < a), so it holds whenever either side is NaN.
    friend bool operator==(ProjectTime a, ProjectTime b) { return a.seconds == b.seconds; }
    friend bool operator<(ProjectTime a, ProjectTime b) { return a.seconds < b.seconds; }
    friend bool operator>(ProjectTime a, ProjectTime b) { return b < a; }
    friend bool operator<=(ProjectTime a, ProjectTime b) { return !(b < a); }
    friend bool operator>=(ProjectTime a, ProjectTime b) { return !(a < b); }
};

inline constexpr ProjectTime ProjectTime::zero{0};

// A start and a duration; the duration may be zero or negative.
struct TimeRange {
    ProjectTime start;
    ProjectTime duration;

    static const TimeRange zero;

    // duration = end - start, with no reordering: an end before the start gives a
    // negative duration.
    static TimeRange fromStartEnd(ProjectTime start, ProjectTime end);

    ProjectTime end() const { return start + duration; }
    // Half-open: start <= t < start + duration.
    bool contains(ProjectTime t) const;
    // Both ends converted as ProjectTime::mediaTime() converts them.
    std::optional<MediaTimeRange> mediaTimeRange() const;

    friend bool operator==(const TimeRange&, const TimeRange&) = default;
};

inline constexpr TimeRange TimeRange::zero{};

std::size_t hashValue(ProjectTime time);
std::size_t hashValue(const TimeRange& range);
