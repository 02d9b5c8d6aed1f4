#pragma once

#include "Document/Codec/Json.h"

#include <optional>

// The chat file's dates: JSON numbers of seconds since 2001-01-01 00:00:00 UTC, fraction
// included, as the shortest decimal that reads back to the same double.
//
// A double near today's dates resolves about a tenth of a microsecond, so a clock
// reading does not survive the file unchanged. Dates that the agent makes are therefore
// passed through the file form once (currentChatDate), and then survive any number of
// saves and loads; a date read from a file writes back to the same number.
struct ChatDate {
    Date value;
};

double secondsSinceReferenceDate(Date date);
// std::nullopt for a number outside the dates a Date can hold.
std::optional<Date> dateFromReferenceSeconds(double seconds);

// Now, as the file will read it back.
Date currentChatDate();

Json toJson(const ChatDate& date);
DecodeResult fromJson(const Json& json, ChatDate& date);
