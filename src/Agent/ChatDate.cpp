/*
 * Converts between Date, a nanosecond count, and seconds since 2001 held in a double, and gives
 * the chat file its JSON form of that number. Both directions handle whole seconds apart from the
 * fraction, which keeps rounding out of the large part. Reading passes through the range check in
 * dateFromReferenceSeconds.
 */
#include "Agent/ChatDate.h"

#include "Document/Codec/JsonCodec.h"

#include <chrono>
#include <cmath>
#include <type_traits>

namespace {

using namespace std::chrono;

static_assert(std::is_same_v<Date::duration, nanoseconds>);

constexpr sys_seconds kReferenceDate{sys_days{year{2001} / January / 1}};
// About 250 years either side of 2001: the date, a nanosecond count from 1970, and its
// distance from 2001 all still fit 64 bits (they stop fitting past 8.2e9 s).
constexpr double kLimitSeconds = 8.0e9;

} // namespace

double secondsSinceReferenceDate(Date date)
{
    const nanoseconds since = date - kReferenceDate;
    // floor, unlike truncation, keeps the fraction at zero or above before 2001 too: -0.25 s
    // becomes -1 and 0.75.
    const seconds whole = floor<seconds>(since);
    const nanoseconds fraction = since - whole;
    return static_cast<double>(whole.count()) + static_cast<double>(fraction.count()) / 1e9;
}

std::optional<Date> dateFromReferenceSeconds(double secondsSince)
{
    // NaN compares false with the limit, so it needs the finite test.
    if (!std::isfinite(secondsSince) || std::fabs(secondsSince) > kLimitSeconds)
        return std::nullopt;
    const double whole = std::floor(secondsSince);
    const double fraction = secondsSince - whole; // exact
    return Date{kReferenceDate + seconds{static_cast<std::int64_t>(whole)}
                + nanoseconds{std::llround(fraction * 1e9)}};
}

Date currentChatDate() { return *dateFromReferenceSeconds(secondsSinceReferenceDate(system_clock::now())); }

Json toJson(const ChatDate& date) { return toJson(secondsSinceReferenceDate(date.value)); }

DecodeResult fromJson(const Json& json, ChatDate& date)
{
    double secondsSince = 0;
    if (auto read = fromJson(json, secondsSince); !read)
        return read;
    const std::optional<Date> found = dateFromReferenceSeconds(secondsSince);
    if (!found)
        return fail(CodecError{fmt::format("Date {} lies outside the supported range.", json.dump())});
    // Set last, so a failed read leaves the date as it was.
    date.value = *found;
    return {};
}
