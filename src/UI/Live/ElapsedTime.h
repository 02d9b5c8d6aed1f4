#pragma once

#include "Support/AppClock.h"

#include <string>

// The time from `from` to `to` in whole seconds (the fraction dropped, an interval that
// runs backwards counted as 0): "m:ss" below an hour, "h:mm:ss" from an hour on, hours
// unbounded.
std::string formatElapsed(AppClock::Date from, AppClock::Date to);
