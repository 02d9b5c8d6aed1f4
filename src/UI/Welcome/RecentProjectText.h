#pragma once

#include "Document/Codec/Json.h"

#include <QString>

// The texts of a recent-project card, pure so that any duration and any pair of dates can
// be checked.
namespace RecentProjectText {

// Whole minutes and seconds, "m:ss", minutes not wrapped into hours ("62:05"); the seconds
// are cut toward zero. Negative, NaN and infinite lengths read "0:00", as do lengths too
// long to count in whole seconds.
QString durationLabel(double seconds);

// How long ago `date` was, seen at `now`, in English with abbreviated units: "30 sec. ago",
// "5 min. ago", "2 hr. ago", "3 days ago", "2 wk. ago", "4 mo. ago", "1 yr. ago"; a date
// after `now` reads "in 5 min.". The largest unit of which at least one whole has passed.
QString relativeDate(Date date, Date now);

} // namespace RecentProjectText
