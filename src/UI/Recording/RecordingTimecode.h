#pragma once

#include <QString>

// The elapsed time of a recording as the recording screen shows it: "HH:MM:SS.cc", hours
// not wrapped at 24 and widening past 99 ("100:00:00.00"). A negative, infinite or
// not-a-number time reads as 0.
QString recordingTimecodeString(double seconds);

// The same time as the recording panel shows it, whole seconds only: "m:ss" below an hour,
// "h:mm:ss" from then on.
QString hudTimecodeString(double seconds);
