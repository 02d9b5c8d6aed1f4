/*
 * Cuts an elapsed time into hours, minutes and seconds by integer division and formats it in a
 * long form with hundredths and a short form without. Both go through shownSeconds first, so the
 * integer cast never meets infinity or NaN.
 */
#include "UI/Recording/RecordingTimecode.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

double shownSeconds(double seconds) { return std::isfinite(seconds) && seconds > 0 ? seconds : 0; }

QString timecodeText(const std::string& value) { return QString::fromStdString(value); }

} // namespace

QString recordingTimecodeString(double seconds)
{
    const double t = shownSeconds(seconds);
    const auto whole = static_cast<std::int64_t>(t);
    // The small epsilon keeps 0.29 at 29 hundredths: (0.29 - 0) * 100 is 28.999… in doubles.
    const int hundredths = std::min(99, static_cast<int>((t - std::floor(t)) * 100 + 1e-9));
    return timecodeText(fmt::format("{:02}:{:02}:{:02}.{:02}", whole / 3600, (whole % 3600) / 60, whole % 60, hundredths));
}

QString hudTimecodeString(double seconds)
{
    const auto whole = static_cast<std::int64_t>(shownSeconds(seconds));
    const std::int64_t minutes = (whole % 3600) / 60;
    // The leading unit is not padded: 3599.9 gives "59:59" and 3600 gives "1:00:00".
    if (whole >= 3600)
        return timecodeText(fmt::format("{}:{:02}:{:02}", whole / 3600, minutes, whole % 60));
    return timecodeText(fmt::format("{}:{:02}", minutes, whole % 60));
}
