/*
 * Fixes how a time in seconds is printed, compared, converted to whole media units and combined
 * into ranges. The tables concentrate on the edges where floating point meets integers:
 * truncation, NaN, infinities and values too large for 64 bits. Ranges build on the same
 * conversion, so a time that cannot be converted also leaves its range without a media form.
 */
#include "Math/ProjectTime.h"

#include "Math/Hashing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

struct TextCase {
    double seconds;
    const char* formatted;
    const char* formattedShort;
};

// Milliseconds are cut off, not rounded: 0.9999 prints .999, and 1.001 prints .000 because its
// fraction as a double lies just under 0.001. Minutes run on past 59 without hours. Negative times
// and NaN print as zero, while values beyond a signed 64-bit integer print dashes; the last row is
// just below that limit.
const TextCase kTextCases[] = {
    {75.25, "01:15.250", "01:15"},
    {0.9999, "00:00.999", "00:00"},
    {61.5, "01:01.500", "01:01"},
    {1.001, "00:01.000", "00:01"},
    {-1, "00:00.000", "00:00"},
    {-5, "00:00.000", "00:00"},
    {59.999, "00:59.999", "00:59"},
    {3600, "60:00.000", "60:00"},
    {6000, "100:00.000", "100:00"},
    {-0.0, "00:00.000", "00:00"},
    {kNaN, "00:00.000", "00:00"},
    {-kInfinity, "00:00.000", "00:00"},
    {kInfinity, "--:--.---", "--:--"},
    {1e19, "--:--.---", "--:--"},
    {9.2233720368547e18, "153722867280911667:12.000", "153722867280911667:12"},
};

TEST(ProjectTime, FormatsMinutesSecondsAndMilliseconds)
{
    for (const TextCase& c : kTextCases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(ProjectTime{c.seconds}.formatted(), c.formatted);
        EXPECT_EQ(ProjectTime{c.seconds}.formattedShort(), c.formattedShort);
    }
}

TEST(ProjectTime, ComparesByIeeeRules)
{
    const ProjectTime nan{kNaN};
    EXPECT_EQ(ProjectTime{0}, ProjectTime{-0.0});
    // Values that compare equal must hash equal, although the two zeros differ in their bits.
    EXPECT_EQ(hashValue(ProjectTime{0}), hashValue(ProjectTime{-0.0}));
    EXPECT_FALSE(nan == nan);
    EXPECT_TRUE(ProjectTime{1} < ProjectTime{2});
    EXPECT_TRUE(ProjectTime{2} > ProjectTime{1});
    EXPECT_TRUE(ProjectTime{2} <= ProjectTime{2});
    EXPECT_FALSE(ProjectTime{3} <= ProjectTime{2});
    // <= and >= are the negations of > and <, so they hold against NaN.
    EXPECT_TRUE(nan <= ProjectTime{1});
    EXPECT_TRUE(nan >= ProjectTime{1});
    EXPECT_FALSE(nan < ProjectTime{1});

    // These values are exact in binary, so plain equality is enough.
    ProjectTime t{1.5};
    t += ProjectTime{1};
    t -= ProjectTime{0.25};
    EXPECT_EQ(t, ProjectTime{2.25});
    EXPECT_EQ(ProjectTime{1} - ProjectTime{3}, ProjectTime{-2});
}

TEST(ProjectTime, ConvertsToMediaTimeAtTimescale600)
{
    struct Case { double seconds; std::optional<std::int64_t> units; };
    // Units are rounded to the nearest: 0.0009 * 600 = 0.54 gives 1, while 0.0008 * 600 = 0.48
    // gives 0. 1e17 seconds would need 6e19 units, more than 64 bits hold.
    const Case cases[] = {
        {1, 600}, {2.5, 1500}, {-0.5, -300}, {1.0 / 3, 200}, {0.0009, 1}, {0.0008, 0},
        {kNaN, std::nullopt}, {kInfinity, std::nullopt}, {-kInfinity, std::nullopt}, {1e17, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        const std::optional<MediaTime> media = ProjectTime{c.seconds}.mediaTime();
        // Both sides must agree here before *c.units is read below.
        ASSERT_EQ(media.has_value(), c.units.has_value());
        if (media) {
            EXPECT_EQ(media->value, *c.units);
            EXPECT_EQ(media->timescale, 600);
        }
    }
    EXPECT_EQ(ProjectTime::fromMediaTime({1500, 600}), ProjectTime{2.5});
    // Reading back divides by the value's own timescale and does not go through 600.
    EXPECT_EQ(ProjectTime::fromMediaTime({1, 44100}).seconds, 1.0 / 44100);
}

TEST(TimeRange, ContainsItsStartButNotItsEnd)
{
    struct Case { TimeRange range; double t; bool contained; };
    // A time is inside when start <= t < end. With zero duration no time qualifies, and for the
    // range from 5 to 3 the time 4 fails although it lies between the two.
    const Case cases[] = {
        {{ProjectTime{1}, ProjectTime{2}}, 1, true},
        {{ProjectTime{1}, ProjectTime{2}}, 2.999, true},
        {{ProjectTime{1}, ProjectTime{2}}, 3, false},
        {{ProjectTime{1}, ProjectTime{2}}, 0.999, false},
        {{ProjectTime{1}, ProjectTime{0}}, 1, false},
        {TimeRange::fromStartEnd(ProjectTime{5}, ProjectTime{3}), 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(c.range.contains(ProjectTime{c.t}), c.contained);
    }
}

TEST(TimeRange, KeepsAnEndBeforeItsStart)
{
    // The ends are not swapped: the duration becomes 3 - 5 = -2, and end() still gives 3.
    const TimeRange backwards = TimeRange::fromStartEnd(ProjectTime{5}, ProjectTime{3});
    EXPECT_EQ(backwards.start, ProjectTime{5});
    EXPECT_EQ(backwards.duration, ProjectTime{-2});
    EXPECT_EQ(backwards.end(), ProjectTime{3});
    EXPECT_EQ(TimeRange::zero, (TimeRange{ProjectTime{0}, ProjectTime{0}}));

    const auto media = TimeRange{ProjectTime{10}, ProjectTime{2.5}}.mediaTimeRange();
    ASSERT_TRUE(media);
    EXPECT_EQ(*media, (MediaTimeRange{{6000, 600}, {1500, 600}}));
    EXPECT_FALSE((TimeRange{ProjectTime{0}, ProjectTime{kNaN}}.mediaTimeRange()));
}

} // namespace
